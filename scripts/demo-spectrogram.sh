#!/usr/bin/env bash
# Renders the example dump with vrc7opl-render and draws its spectrogram into
# docs/demo-spectrogram.png with sox (the picture in the README).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/vrc7opl-render" -q examples/demo.txt "$work/demo.wav"
sox "$work/demo.wav" -n remix - rate 16k spectrogram -x 900 -y 257 -z 90 \
  -t "vrc7opl-render examples/demo.txt" -c "" -o docs/demo-spectrogram.png
echo "docs/demo-spectrogram.png"
