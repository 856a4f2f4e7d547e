#!/usr/bin/env bash
# Checks that every folder of src/ includes only its own headers and those of the folders below
# it, so that the libraries' arrows point one way. Prints each include that points elsewhere.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [platform]=""
  [formats]="platform"
  [input]="formats hardware platform"
  [hardware]="platform"
  [card]="formats hardware platform"
  [outputs]="card formats hardware platform"
  [translate]="hardware platform"
  [player]="input translate outputs formats hardware platform"
)
status=0
for folder in */; do
  folder=${folder%/}
  if [[ ! -v allowed[$folder] ]]; then
    echo "src/$folder: a folder that has no place in the layers" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    used=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    [[ "$used" == "$folder" ]] && continue
    if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
      echo "src/$file:$line: $folder may not include $used: $text" >&2
      status=1
    fi
  done < <(grep -rn -E '^#include "[^/"]+/' "$folder" || true)
done
exit $status
