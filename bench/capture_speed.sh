#!/usr/bin/env bash
# Speed of vrc7opl-render per output type, side by side in one run, on a 10-minute dump made
# of the example repeated: a WAV render runs the OPL core, a VGM, VGZ or DRO render only
# captures the writes. Prints each type's best wall time of RUNS, times real time, how many
# times faster than the WAV render it is, its peak memory and the file's size.
# Usage: bench/capture_speed.sh [BUILD_DIR [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
render="$build/vrc7opl-render"
[ -x "$render" ] || { echo "vrc7opl: build first (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=examples/demo.txt
long="$work/ten-minutes.txt"
. bench/ten_minute_dump.sh
ten_minute_dump "$demo" "$long"
music=$(awk -v f="$(grep -c '^frame' "$long")" 'BEGIN { printf "%.1f", f / 60 }')

printf '%-5s %10s %10s %12s %12s %10s %12s\n' type music_s wall_s x_real_time x_wav_speed peak_KB bytes
wav_wall=""
for type in wav vgm vgz dro; do
  best="" peak=""
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    kb=$( { /usr/bin/time -f '%M' "$render" -q "$long" "$work/out.$type"; } 2>&1 | tail -n 1)
    end=$(date +%s.%N)
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall peak=$kb
    fi
  done
  [ -n "$wav_wall" ] || wav_wall=$best
  awk -v t="$type" -v m="$music" -v w="$best" -v ww="$wav_wall" -v p="$peak" \
    -v b="$(stat -c %s "$work/out.$type")" \
    'BEGIN { printf "%-5s %10s %10.4f %12.0f %12.0f %10s %12s\n", t, m, w, m / w, ww / w, p, b }'
done
