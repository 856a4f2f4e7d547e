#!/usr/bin/env bash
# Measures the player's tempo and cost: plays a 600-frame dump (one register write per frame)
# several times and prints, per run and output, the calibration count, the tempo error, the
# 99th percentile of |frame period - 1/60 s| and the CPU seconds per second of music (user +
# system, the start-up's calibration included), for the frame wait as it is (sleep) and as it
# was (spin, VRC7OPL_SPIN_WAIT=1) side by side; then the medians over the runs.
#   tempo error = (t(first write after the last frame mark) - t(first write after the first))
#                 / (599/60) - 1
# Usage: bench/tempo.sh [BUILD_DIR [RUNS [OUTPUTS]]]
#   OUTPUTS: which backends to time, side by side in one run (default "log audio wav"): log, and
#   audio or wav, which play through the emulated card with a log of the same writes beside it.
#   audio plays on the driver SDL_AUDIODRIVER names, SDL's disk driver by default.
#   Then, for audio and wav, the emulator alone at the same pace, from card_bench.
#   (targets: |median error| <= 0.01 %, p99 <= 0.1 ms, CPU <= 0.02 for log, <= 0.06 with the
#   card)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
read -r -a outputs <<< "${3:-log audio wav}"
waits=(sleep spin)
player="$build/vrc7opl"
# Without a sound card (a server, CI), SDL's disk driver paces the device as a card would.
audio_driver="${SDL_AUDIODRIVER:-disk}"
[ -x "$player" ] || { echo "vrc7opl: no player at $player (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames=600
startup=516   # mixer pair, 256-pair sweep, 0xBD pair
per_write=4   # an F-number low write: 0xA0 and 0xB0 pairs
{
  for ((i = 0; i < frames; ++i)); do
    printf 'frame\r\n9010: 10\r\n9030: %02X\r\n' $((i % 256))
  done
} > "$work/tempo.txt"

printf '%-4s %-6s %-5s %10s %14s %16s %8s\n' run output wait count "tempo error" "p99 |dev| (us)" "CPU/s"
declare -A errors p99s cpus
for ((run = 1; run <= runs; ++run)); do
for output in "${outputs[@]}"; do
for wait in "${waits[@]}"; do
  log="$work/run$run.log"
  case "$output" in
    log) setting="log:$log" ;;
    audio) setting="audio,log:$log" ;;
    wav) setting="wav:$work/run$run.wav,log:$log" ;;
    *) echo "vrc7opl: unknown output '$output' (log, audio or wav)" >&2; exit 2 ;;
  esac
  spin=0; [ "$wait" = spin ] && spin=1
  SDL_AUDIODRIVER="$audio_driver" SDL_DISKAUDIOFILE="$work/disk.raw" \
  VRC7OPL_SPIN_WAIT=$spin VRC7OPL_OUTPUT="$setting" /usr/bin/time -o "$work/cpu.txt" -f '%U %S' \
    "$player" "$work/tempo.txt" < /dev/null > "$work/out.txt"
  cpu=$(awk -v frames="$frames" '{ printf "%.4f", ($1 + $2) / (frames / 60) }' "$work/cpu.txt")
  count=$(tr -d '\r' < "$work/out.txt" | sed -n "s/^Figuring out your CPU's speed\.\.\. It is: *\([0-9.E+]*\) *$/\1/p")
  lines=$(wc -l < "$log")
  expected=$((startup + frames * per_write + 512))
  [ "$lines" -eq "$expected" ] || { echo "vrc7opl: $lines log lines, expected $expected" >&2; exit 1; }
  # Time of the first port write after each frame mark.
  awk -v start="$startup" -v per="$per_write" -v frames="$frames" \
    'NR > start && NR <= start + frames * per && (NR - start - 1) % per == 0 { print $1 }' \
    "$log" > "$work/times.txt"
  error=$(awk -v frames="$frames" 'NR == 1 { first = $1 } { last = $1 }
    END { printf "%+.5f", ((last - first) / ((frames - 1) / 60) - 1) * 100 }' "$work/times.txt")
  p99=$(awk 'NR > 1 { d = $1 - prev - 1 / 60; if (d < 0) d = -d; printf "%.3f\n", d * 1e6 }
             { prev = $1 }' "$work/times.txt" | sort -g |
        awk '{ v[NR] = $1 } END { i = int(NR * 0.99 + 0.999999); if (i > NR) i = NR; print v[i] }')
  errors[$output $wait]+="$error "
  p99s[$output $wait]+="$p99 "
  cpus[$output $wait]+="$cpu "
  printf '%-4s %-6s %-5s %10s %13s%% %16s %8s\n' "$run" "$output" "$wait" "$count" "$error" "$p99" "$cpu"
done
done
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
printf '%-6s %-5s %20s %22s %14s\n' output wait "median tempo error" "median p99 |dev| (us)" "median CPU/s"
for output in "${outputs[@]}"; do
  for wait in "${waits[@]}"; do
    # |error|: the target is on the size of the error, whatever its sign.
    e=$(median $(printf '%s\n' ${errors[$output $wait]} | tr -d '+-'))
    printf '%-6s %-5s %19.5f%% %22.3f %14.4f\n' "$output" "$wait" "$e" \
      "$(median ${p99s[$output $wait]})" "$(median ${cpus[$output $wait]})"
  done
done
# The floor under the card's outputs: the emulator alone, paced as the card paces it (the
# device's 2 ms passes, a file's 250 ms) and in one run.
if [[ " ${outputs[*]} " =~ " audio " || " ${outputs[*]} " =~ " wav " ]] && [ -x "$build/bench/card_bench" ]; then
  echo
  echo "the emulator alone, CPU per second of music:"
  "$build/bench/card_bench" --benchmark_filter=CoreAtPace 2>/dev/null |
    sed -n 's/^BM_CoreAtPace.*cpu_per_music_second=\([0-9.]*\) \(.*\)$/  \2: \1/p'
fi
