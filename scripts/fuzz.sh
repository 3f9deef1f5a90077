#!/usr/bin/env bash
# Runs the mutation fuzzer on every target for a fixed time, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Not part of CI.
#   scripts/fuzz.sh [seconds per target = 120] [seed = 1]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
seed="${2:-1}"
bash scripts/setup.sh
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)" --target tambrel-fuzz
mkdir -p build-asan/fuzz-runs
cd build-asan/fuzz-runs
for target in record playlist settings sound remote; do
    ../fuzz/tambrel-fuzz "$target" "$seconds" "$seed"
done
