#!/usr/bin/env bash
# The cost of vrc7opl beside that of adplay (AdPlug's own player) on the same song, with the
# same OPL core: vrc7opl plays examples/demo.txt, adplay the renderer's .dro of it (the same
# port writes at the same times). CPU seconds per second of music (user + system, the start-up
# included) of each, and the ratio vrc7opl / adplay.
#   live:    vrc7opl on the audio output, adplay on its SDL output, both on a PulseAudio
#            server's sink (SDL2's driver pulseaudio for vrc7opl, SDL 1.2's pulse for adplay),
#            which takes the samples in real time as a card does. SDL's disk driver does not
#            do for adplay: its SDL 1.2 output there makes far less than real time (10 s of
#            running wrote 0.7 to 3 s of sound), so it costs next to nothing. Without a server
#            (`pactl info` fails; `pulseaudio -n -L module-null-sink -L
#            module-native-protocol-unix` starts one with a null sink) the live rows are skipped.
#   offline: vrc7opl-render into a WAV file, adplay's disk writer into one, as fast as they go
# Usage: bench/adplay_side_by_side.sh [BUILD_DIR [CORES]]
#   CORES: default "nuked mame"; each of nuked, mame, ken, woody.
# Skips with a message (exit 0) where adplay is not installed (Debian's package adplay).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
read -r -a cores <<< "${2:-nuked mame}"
for program in vrc7opl vrc7opl-render; do
  [ -x "$build/$program" ] || { echo "vrc7opl: no $program in $build (build it first)" >&2; exit 1; }
done
if ! command -v adplay > /dev/null; then
  echo "adplay is not installed (Debian package adplay): nothing to compare; skipped"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song="$work/demo.dro"
"$build/vrc7opl-render" -q examples/demo.txt "$song"
music=$(awk -v f="$(grep -c '^frame' examples/demo.txt)" 'BEGIN { print f / 60 }')

# adplay's names of the same cores.
adplay_core() {
  case "$1" in
    nuked) echo nuked ;;
    mame) echo satoh ;;
    ken) echo ken ;;
    woody) echo woody ;;
    *) echo "vrc7opl: unknown core '$1' (nuked, mame, ken or woody)" >&2; exit 2 ;;
  esac
}

# CPU seconds per second of music of the command.
cpu_per_music() {
  /usr/bin/time -o "$work/cpu.txt" -f '%U %S' "$@" < /dev/null > /dev/null 2> "$work/err.txt" ||
    { echo "vrc7opl: failed: $* ($(tail -n 1 "$work/err.txt"))" >&2; exit 1; }
  awk -v m="$music" '{ printf "%.4f", ($1 + $2) / m }' "$work/cpu.txt"
}

printf '%-6s %-8s %12s %12s %8s\n' core run vrc7opl adplay ratio
for core in "${cores[@]}"; do
  theirs=$(adplay_core "$core")
  ours_live=- their_live=-
  if pactl info > /dev/null 2>&1; then
    ours_live=$(SDL_AUDIODRIVER=pulseaudio VRC7OPL_CORE="$core" VRC7OPL_OUTPUT=audio \
      cpu_per_music "$build/vrc7opl" examples/demo.txt)
    their_live=$(SDL_AUDIODRIVER=pulse cpu_per_music adplay -o -e "$theirs" -O sdl "$song")
  fi
  ours_file=$(cpu_per_music "$build/vrc7opl-render" -q -c "$core" examples/demo.txt "$work/ours.wav")
  their_file=$(cpu_per_music adplay -o -e "$theirs" -O disk -d "$work/theirs.wav" "$song")
  for row in "live $ours_live $their_live" "offline $ours_file $their_file"; do
    read -r run ours theirs_cpu <<< "$row"
    awk -v c="$core" -v r="$run" -v a="$ours" -v b="$theirs_cpu" 'BEGIN {
      if (a == "-") { printf "%-6s %-8s %12s %12s %8s\n", c, r, "-", "-", "no server"; exit }
      ratio = b > 0 ? sprintf("%.2f", a / b) : "-"
      printf "%-6s %-8s %12.4f %12.4f %8s\n", c, r, a, b, ratio }'
  done
done
