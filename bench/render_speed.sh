#!/usr/bin/env bash
# Render speed of vrc7opl-render in times real time, for each OPL core side by side, on the
# example dump and on a 10-minute dump made of the example repeated; and the peak memory
# (maximum resident set) of both, which does not grow with the dump's length.
# Usage: bench/render_speed.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
render="$build/vrc7opl-render"
[ -x "$render" ] || { echo "vrc7opl: build first (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=examples/demo.txt
long="$work/ten-minutes.txt"
. bench/ten_minute_dump.sh
ten_minute_dump "$demo" "$long"

printf '%-8s %-12s %10s %10s %12s %10s\n' core dump music_s wall_s x_real_time peak_KB
for core in nuked mame ken woody; do
  for dump in "$demo" "$long"; do
    start=$(date +%s.%N)
    peak=$( { /usr/bin/time -f '%M' "$render" -q -c "$core" "$dump" "$work/out.wav" ; } 2>&1 | tail -n 1)
    end=$(date +%s.%N)
    music=$(awk -v f="$(grep -c '^frame' "$dump")" 'BEGIN { printf "%.1f", f / 60 }')
    awk -v c="$core" -v d="$(basename "$dump")" -v m="$music" -v s="$start" -v e="$end" -v p="$peak" \
      'BEGIN { w = e - s; printf "%-8s %-12s %10s %10.2f %12.1f %10s\n", c, d, m, w, m / w, p }'
  done
done
