#!/usr/bin/env bash
# Stamp-to-speaker latency of the emulated card on each SDL driver, side by side in one run:
# disk, then pipewire, pulseaudio and alsa on a private PipeWire session whose default sink is
# a null sink (the figure is the latency to the hand-over to the server, plus one buffer; a
# real sink adds its own period). Key to exit, from the same benchmark, comes last.
# Needs the packages pipewire, pipewire-pulse and wireplumber (not part of the set-up), and
# dbus-daemon; without them only the disk driver is measured.
# Usage: bench/latency_drivers.sh [BUILD_DIR [SECONDS]]   (SECONDS of notes per driver, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-3}"
bench="$build/bench/key_stop_latency_bench"
[ -x "$bench" ] || { echo "vrc7opl: no benchmark at $bench (build it first)" >&2; exit 1; }

run() {
  SDL_AUDIODRIVER="$1" VRC7OPL_LATENCY_SECONDS="$seconds" "$bench" \
    --benchmark_filter=StampToSpeaker 2>/dev/null |
    sed -n "s/^BM_StampToSpeaker.*highest_ms=\([0-9.]*\) lowest_ms=\([0-9.]*\) mean_ms=\([0-9.]*\).*underruns=\([0-9]*\).*$/  $1: mean \3 ms, lowest \2, highest \1, underruns \4/p"
}

echo "stamp to speaker, $seconds s of notes per driver:"
run disk

session=""
cleanup() {
  [ -n "$session" ] || return 0
  kill $(jobs -p) 2>/dev/null || true
  [ -f "$session/dbus.pid" ] && kill "$(cat "$session/dbus.pid")" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
if command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
   command -v pipewire-pulse >/dev/null && command -v dbus-daemon >/dev/null; then
  session=$(mktemp -d)
  chmod 700 "$session"
  export XDG_RUNTIME_DIR="$session" DBUS_SESSION_BUS_ADDRESS="unix:path=$session/bus"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid > "$session/dbus.pid"
  pipewire > "$session/pipewire.log" 2>&1 &
  sleep 1
  wireplumber > "$session/wireplumber.log" 2>&1 &
  pipewire-pulse > "$session/pipewire-pulse.log" 2>&1 &
  sleep 2
  pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=null-sink
    media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' > /dev/null
  sleep 1
  for driver in pipewire pulseaudio alsa; do run "$driver"; done
else
  echo "  (pipewire, pulseaudio, alsa: install pipewire, pipewire-pulse and wireplumber to measure them)"
fi

echo "key to exit:"
"$bench" --benchmark_filter=KeyToExit 2>/dev/null |
  sed -n 's/^BM_KeyToExit.*max_ms=\([0-9.]*\) mean_ms=\([0-9.]*\).*$/  mean \2 ms, highest \1/p'
