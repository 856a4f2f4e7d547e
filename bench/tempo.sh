#!/usr/bin/env bash
# Measures the player's tempo and cost, on a dump and on two VGM songs.
#
# The dump: plays a 600-frame dump (one register write per frame) several times and prints, per
# run and output, the calibration count, the tempo error, the 99th percentile of
# |frame period - 1/60 s| and the CPU seconds per second of music past the start-up (user +
# system of the 600-frame run less those of a 1-frame run, whose start-up and calibration are
# the same), for the frame wait as it is and as it was side by side; then the medians over the
# runs. The waits: "due", the emulated outputs' one sleep to each due time; "naps", the real
# chips' sleep, naps and spin (VRC7OPL_FRAME_WAIT=naps), which the emulated outputs had too;
# "spin", all spin (VRC7OPL_SPIN_WAIT=1).
#   tempo error = (t(first write after the last frame mark) - t(first write after the first))
#                 / (599/60) - 1
# The VGM songs (bench/vgm_timing.py writes them): one write every 1/50 s, and writes apart by
# waits under, across and over a 1/60 s frame. Each is played into a log, with the machine
# quiet and with every core busy (the player allowed to raise its pacing thread's priority, and
# run as nobody, who is refused), and rendered with a port log; every write's time in the log
# is set against its due time in the song (the sum of the waits before it / 44,100 s):
# |deviation| p50, p99 and max, and the tempo error over the song.
# The NSF (examples/vrc7-tune.nsf, whose PLAY the reader calls at 60.0988 Hz): played into a
# log for VRC7OPL_TEMPO_SECONDS, with the machine quiet and busy; each melody note's time in
# the log is set against its due time by the tune's frame counter (bench/nsf_timing.py):
# |deviation| p50, p99 and max, and the tempo error against 60.0988 Hz (target <= 0.01 %).
# Usage: bench/tempo.sh [BUILD_DIR [RUNS [OUTPUTS [WAITS]]]]
#   OUTPUTS: which backends to time the dump on, side by side in one run (default
#   "none log audio wav"): none (its CPU only: there is no log to time), log, and audio or wav,
#   which play through the emulated card with a log of the same writes beside it. audio plays
#   on the driver SDL_AUDIODRIVER names, SDL's disk driver by default. Then, for audio and wav,
#   the emulator alone at the same pace, from card_bench.
#   WAITS: default "due naps".
#   (targets with "due": |median error| <= 0.01 %, p99 <= 0.3 ms, CPU <= 0.006 for none and
#   log, <= 0.040 for wav and <= 0.055 for audio with the default core)
#   VRC7OPL_CORE: the card's core for audio and wav, as the player takes it.
#   VRC7OPL_TEMPO_INPUTS: any of "dump", "vgm" and "nsf" (default all three); the VGM part
#   alone takes under 3 minutes, the NSF part under one.
#   VRC7OPL_TEMPO_SECONDS: each VGM song's length, and how long the NSF plays (default 20).
#   VRC7OPL_BUSY_LOOPS: how many busy loops make the machine busy (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
read -r -a outputs <<< "${3:-none log audio wav}"
read -r -a waits <<< "${4:-due naps}"
player="$build/vrc7opl"
# Without a sound card (a server, CI), SDL's disk driver paces the device as a card would.
audio_driver="${SDL_AUDIODRIVER:-disk}"
[ -x "$player" ] || { echo "vrc7opl: no player at $player (build it first)" >&2; exit 1; }

inputs="${VRC7OPL_TEMPO_INPUTS:-dump vgm nsf}"
seconds="${VRC7OPL_TEMPO_SECONDS:-20}"
busy_loops="${VRC7OPL_BUSY_LOOPS:-$(nproc)}"

work=$(mktemp -d)
busy_pids=()
start_busy() {
  for ((i = 0; i < busy_loops; ++i)); do
    sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}
stop_busy() {
  # Only the loops this script started, by their ids.
  [ ${#busy_pids[@]} -eq 0 ] || kill "${busy_pids[@]}" 2> /dev/null || true
  busy_pids=()
}
trap 'stop_busy; rm -rf "$work"' EXIT

if [[ " $inputs " == *" dump "* ]]; then
  frames=600
  startup=516   # mixer pair, 256-pair sweep, 0xBD pair
  per_write=4   # an F-number low write: 0xA0 and 0xB0 pairs
  {
    for ((i = 0; i < frames; ++i)); do
      printf 'frame\r\n9010: 10\r\n9030: %02X\r\n' $((i % 256))
    done
  } > "$work/tempo.txt"
  printf 'frame\r\n9010: 10\r\n9030: 00\r\n' > "$work/short.txt"

  printf '%-4s %-6s %-5s %10s %14s %16s %8s\n' run output wait count "tempo error" "p99 |dev| (us)" "CPU/s"
  declare -A errors p99s cpus
  for ((run = 1; run <= runs; ++run)); do
  for output in "${outputs[@]}"; do
  for wait in "${waits[@]}"; do
    log="$work/run$run.log"
    case "$output" in
      none) setting=none ;;
      log) setting="log:$log" ;;
      audio) setting="audio,log:$log" ;;
      wav) setting="wav:$work/run$run.wav,log:$log" ;;
      *) echo "vrc7opl: unknown output '$output' (none, log, audio or wav)" >&2; exit 2 ;;
    esac
    spin=0 frame_wait=
    case "$wait" in
      due) ;;
      naps) frame_wait=naps ;;
      spin) spin=1 ;;
      *) echo "vrc7opl: unknown wait '$wait' (due, naps or spin)" >&2; exit 2 ;;
    esac
    # CPU seconds of one run of the player on the dump $1.
    cpu_of() {
      SDL_AUDIODRIVER="$audio_driver" SDL_DISKAUDIOFILE="$work/disk.raw" \
      VRC7OPL_SPIN_WAIT=$spin VRC7OPL_FRAME_WAIT=$frame_wait VRC7OPL_OUTPUT="$setting" \
        /usr/bin/time -o "$work/cpu.txt" -f '%U %S' \
        "$player" "$1" < /dev/null > "$work/out.txt"
      awk '{ printf "%.4f", $1 + $2 }' "$work/cpu.txt"
    }
    short_cpu=$(cpu_of "$work/short.txt")
    long_cpu=$(cpu_of "$work/tempo.txt")
    cpu=$(awk -v frames="$frames" -v l="$long_cpu" -v s="$short_cpu" \
      'BEGIN { printf "%.4f", (l - s) / ((frames - 1) / 60) }')
    count=$(tr -d '\r' < "$work/out.txt" | sed -n "s/^Figuring out your CPU's speed\.\.\. It is: *\([0-9.E+]*\) *$/\1/p")
    if [ "$output" = none ]; then
      error=- p99=-
      cpus[$output $wait]+="$cpu "
      printf '%-4s %-6s %-5s %10s %14s %16s %8s\n' "$run" "$output" "$wait" "$count" - - "$cpu"
      continue
    fi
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
      if [ "$output" = none ]; then
        printf '%-6s %-5s %20s %22s %14.4f\n' "$output" "$wait" - - "$(median ${cpus[$output $wait]})"
        continue
      fi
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
fi

if [[ " $inputs " == *" vgm "* ]]; then
  [ -x "$build/vrc7opl-render" ] || { echo "vrc7opl: no renderer at $build/vrc7opl-render" >&2; exit 1; }
  # nobody must reach the player, the songs and the log: a copy of the player in a folder of
  # the work folder that all may use.
  chmod 755 "$work"
  shared="$work/shared"
  mkdir "$shared" && chmod 777 "$shared"
  cp "$player" "$shared/vrc7opl" && chmod 755 "$shared/vrc7opl"
  python3 bench/vgm_timing.py songs "$shared" "$seconds"
  chmod 644 "$shared"/*.vgm
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  "${as_nobody[@]}" true 2> /dev/null || as_nobody=(runuser -u nobody --)

  # The scheduling the player's threads have mid-song, as CLASS:PRIORITY (RR:1) or TS:NICE.
  scheduling() {
    ps -L -o cls=,rtprio=,ni= -p "$1" 2> /dev/null |
      awk '{ s = $1 ":" ($2 == "-" ? $3 : $2); if (!(s in seen)) { seen[s] = 1; out = out (out ? "," : "") s } }
           END { print out ? out : "?" }'
  }
  rows=()
  row() { rows+=("$(printf '%-10s %-7s %-5s %-8s %-9s %9s %9s %9s %12s' "$@")"); echo "${rows[-1]}"; }
  header=$(printf '%-10s %-7s %-5s %-8s %-9s %9s %9s %9s %12s' input host load priority scheduled \
    "p50 (ms)" "p99 (ms)" "max (ms)" "tempo error")
  echo
  echo "VGM songs of $seconds s: |deviation| of each write from its due time, aligned on the first"
  echo "$header"
  for song in fifty_hz sub_frame; do
    vgm="$shared/$song.vgm"
    for load in quiet busy; do
      [ "$load" = busy ] && start_busy
      priorities=(granted)
      [ "$load" = busy ] && priorities+=(refused)
      for priority in "${priorities[@]}"; do
        log="$shared/$song.$load.$priority.log"
        runner=()
        [ "$priority" = refused ] && runner=("${as_nobody[@]}")
        VRC7OPL_OUTPUT="log:$log" "${runner[@]}" "$shared/vrc7opl" "$vgm" < /dev/null > "$work/out.txt" &
        pid=$!
        sleep 2
        scheduled=$(scheduling "$pid")
        wait "$pid"
        read -r p50 p99 max tempo < <(python3 bench/vgm_timing.py measure "$vgm" "$log")
        row "$song" player "$load" "$priority" "$scheduled" "$p50" "$p99" "$max" "$tempo%"
      done
      stop_busy
    done
    # Music seconds: neither the load nor a priority changes them.
    "$build/vrc7opl-render" -q --port-log "$work/render.log" "$vgm" "$work/render.vgm"
    read -r p50 p99 max tempo < <(python3 bench/vgm_timing.py measure "$vgm" "$work/render.log")
    row "$song" render - - - "$p50" "$p99" "$max" "$tempo%"
  done
  echo
  echo "$header"
  printf '%s\n' "${rows[@]}"
fi

if [[ " $inputs " == *" nsf "* ]]; then
  nsf=examples/vrc7-tune.nsf
  echo
  echo "$nsf for $seconds s: |deviation| of each melody note from its due time by the frame"
  echo "counter (12 frames a step, 16,639 us a frame), aligned on the first"
  printf '%-5s %6s %9s %9s %9s %12s\n' load notes "p50 (ms)" "p99 (ms)" "max (ms)" "tempo error"
  for load in quiet busy; do
    [ "$load" = busy ] && start_busy
    log="$work/nsf.$load.log"
    # The song never ends by itself: VRC7OPL_SECONDS ends it where the player knows it, and a
    # stop a second later where it does not.
    status=0
    VRC7OPL_SECONDS="$seconds" VRC7OPL_OUTPUT="log:$log" timeout -s INT $((${seconds%.*} + 1)) \
      "$player" "$nsf" < /dev/null > "$work/out.txt" || status=$?
    stop_busy
    [ "$status" -eq 0 ] || [ "$status" -eq 124 ] ||
      { echo "vrc7opl: the player ended with $status on $nsf" >&2; cat "$work/out.txt" >&2; exit 1; }
    read -r notes p50 p99 max tempo < <(python3 bench/nsf_timing.py measure "$log")
    printf '%-5s %6s %9s %9s %9s %12s\n' "$load" "$notes" "$p50" "$p99" "$max" "$tempo%"
  done
fi
