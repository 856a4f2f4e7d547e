#!/usr/bin/env bash
# Runs every fuzzer in BUILD_DIR/fuzz for SECONDS on its seed corpus in fuzz/corpus/NAME.
# The inputs a fuzzer finds failing go to BUILD_DIR/fuzz/findings/NAME-crash-... (libFuzzer
# would leave them in the current folder, here the source tree), to be replayed with
# `BUILD_DIR/fuzz/NAME FILE`; its generated corpus is thrown away.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-60}"
findings="$build/fuzz/findings"
mkdir -p "$findings"
work=""
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
for fuzzer in "$build"/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${seconds}s" >&2
  "$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work" $seeds >&2
  rm -rf "$work"
done
