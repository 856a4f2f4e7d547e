#!/usr/bin/env bash
# Formats a man page as man would and fails on any warning groff gives (-ww: all of them), so
# that a page with an unknown macro, a bad escape or a broken table is caught before a user
# reads it.
set -euo pipefail
page="$1"
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  exit 1
fi
