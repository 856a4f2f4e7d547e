# Sourced by the benchmark scripts: ten_minute_dump DEMO OUT writes DEMO over and over into
# OUT until it holds at least 10 minutes (36,000 frames).
ten_minute_dump() {
  local frames repeats
  frames=$(grep -c '^frame' "$1")
  repeats=$(( (36000 + frames - 1) / frames ))
  for _ in $(seq "$repeats"); do cat "$1"; done > "$2"
}
