#!/usr/bin/env bash
# Runs every fuzzer in BUILD_DIR/fuzz for SECONDS on its seed corpus in fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-60}"
shopt -s nullglob
for fuzzer in "$build"/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${seconds}s" >&2
  "$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$work" $seeds >&2
  rm -rf "$work"
done
