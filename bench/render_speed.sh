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

# The renderer's CPU (user and system, the whole process) per second of music on the 10-minute
# dump, beside its raw core's on the same writes (render_bench's BM_RawCore: the core alone,
# in memory), run in turn three times; the ratio of the medians is what the rest of the path
# costs: reading, translating, converting the rate, writing the file.
bench="$build/bench/render_bench"
if [ -x "$bench" ]; then
  echo
  printf '%-8s %16s %16s %8s\n' core render_cpu_per_s raw_cpu_per_s ratio
  long_music=$(awk -v f="$(grep -c '^frame' "$long")" 'BEGIN { print f / 60 }')
  for core in nuked mame ken woody; do
    case $core in nuked) arg=0 ;; mame) arg=1 ;; ken) arg=2 ;; woody) arg=3 ;; esac
    renders=() raws=()
    for _ in 1 2 3; do
      cpu=$( { /usr/bin/time -f '%U %S' "$render" -q -c "$core" "$long" "$work/out.wav" ; } 2>&1 | tail -n 1)
      renders+=("$(awk -v c="$cpu" -v m="$long_music" 'BEGIN { split(c, t, " "); print (t[1] + t[2]) / m }')")
      raws+=("$("$bench" --benchmark_filter="BM_RawCore/$arg/" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); at[$i] = i } }
                 /BM_RawCore/ { print $at["cpu_time"] / 1000 / $at["music_s"] }')")
    done
    printf '%s\n' "${renders[@]}" | sort -g | sed -n 2p >"$work/r"
    printf '%s\n' "${raws[@]}" | sort -g | sed -n 2p >"$work/w"
    awk -v c="$core" -v r="$(cat "$work/r")" -v w="$(cat "$work/w")" \
      'BEGIN { printf "%-8s %16.5f %16.5f %8.2f\n", c, r, w, r / w }'
  done
fi
