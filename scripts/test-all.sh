#!/usr/bin/env bash
# Installs what the tests need, builds from nothing and runs every test: the normal build with
# the tests and benchmarks and a sweep of random stop signals, then its Debian package
# installed and removed again, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests that measure sound and key timing against the clock run after the others, one at a
# time, so that a busy machine's other tests do not stand in their light.
timing='^(AudioDevice|CardBus|CardPlayer|PlayerTerminal|SerialPty)\.'
run_tests() {
  ctest --output-on-failure -j"$(nproc)" -E "$timing"
  ctest --output-on-failure -R "$timing"
}

# What the tests need beyond the set-up: GoogleTest and Google Benchmark; groff for the man page
# check; an emulated PC for the port backend's test (QEMU, Debian's kernel, busybox, cpio);
# lintian, man and file (for dpkg-shlibdeps) for the package test; clang and its fuzzer runtime;
# sox for the spectrogram scripts; cc65 (ca65, ld65) for the 6502's test programs; libgme, whose
# render of the console's own sound the tests compare ours with.
scripts/install-packages.sh libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev groff-base \
  qemu-system-x86 linux-image-amd64 busybox-static cpio lintian man-db file \
  clang libclang-rt-dev sox cc65 libgme-dev

scripts/setup.sh build -DVRC7OPL_TESTS=ON -DVRC7OPL_BENCH=ON
(cd build && run_tests)
# Stop signals at random moments against the player and the renderer (about half a minute).
scripts/signal-sweep.py build 200
scripts/package-test.sh build

scripts/setup.sh build-asan -DVRC7OPL_SANITIZE=ON -DVRC7OPL_TESTS=ON -DVRC7OPL_BENCH=OFF
(cd build-asan && export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 && run_tests)

if command -v clang++ >/dev/null 2>&1; then
  scripts/setup.sh build-fuzz -DVRC7OPL_FUZZ=ON -DVRC7OPL_TESTS=OFF -DVRC7OPL_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++
  scripts/run-fuzzers.sh build-fuzz "${VRC7OPL_FUZZ_SECONDS:-60}"
fi
echo "all tests passed"
