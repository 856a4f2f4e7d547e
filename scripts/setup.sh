#!/usr/bin/env bash
# Installs what building and playing need (Debian), then configures and builds the programs
# into build/. The tests and benchmarks, and what they need, come with scripts/test-all.sh.
# Usage: scripts/setup.sh [BUILD_DIR [extra cmake args...]]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh build-essential cmake pkg-config \
  libadplug-dev libsdl2-dev zlib1g-dev

build="${1:-build}"
shift || true
# A new build folder gets only the programs; one configured already keeps what it builds, so
# that the set-up after the test command does not take the tests away. Extra args decide last.
programs_only=()
[ -f "$build/CMakeCache.txt" ] || programs_only=(-DVRC7OPL_TESTS=OFF -DVRC7OPL_BENCH=OFF)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${programs_only[@]}" "$@" >&2
cmake --build "$build" -j"$(nproc)" >&2
