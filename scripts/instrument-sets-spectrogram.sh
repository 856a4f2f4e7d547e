#!/usr/bin/env bash
# Renders examples/rom-instruments.txt with vrc7opl-render in both instrument sets and draws
# each one's spectrogram with sox into docs/rom-instruments-SET.png (the pictures in the README).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for set in original chip; do
  "$build/vrc7opl-render" -q --instruments "$set" examples/rom-instruments.txt "$work/$set.wav"
  sox "$work/$set.wav" -n remix - rate 16k spectrogram -x 600 -y 257 -z 90 \
    -t "examples/rom-instruments.txt, --instruments $set" -c "" \
    -o "docs/rom-instruments-$set.png"
  echo "docs/rom-instruments-$set.png"
done
