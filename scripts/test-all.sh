#!/usr/bin/env bash
# Builds from nothing and runs every test: the normal build, then its Debian package installed
# and removed again, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests that measure sound and key timing against the clock run after the others, one at a
# time, so that a busy machine's other tests do not stand in their light.
timing='^(AudioDevice|CardBus|CardPlayer|PlayerTerminal)\.'
run_tests() {
  ctest --output-on-failure -j"$(nproc)" -E "$timing"
  ctest --output-on-failure -R "$timing"
}

scripts/setup.sh build
(cd build && run_tests)
scripts/package-test.sh build

scripts/setup.sh build-asan -DVRC7OPL_SANITIZE=ON -DVRC7OPL_BENCH=OFF
(cd build-asan && export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 && run_tests)

if command -v clang++ >/dev/null 2>&1; then
  scripts/setup.sh build-fuzz -DVRC7OPL_FUZZ=ON -DVRC7OPL_TESTS=OFF -DVRC7OPL_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++
  scripts/run-fuzzers.sh build-fuzz "${VRC7OPL_FUZZ_SECONDS:-60}"
fi
echo "all tests passed"
