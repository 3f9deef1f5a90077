#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
#   scripts/test.sh            normal build in build/
#   scripts/test.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh tsan       ThreadSanitizer build of everything below the windows (engine,
#                              cue files, show controller, control surfaces) in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-release}"

bash scripts/setup.sh
bash scripts/start-pulse.sh || echo "test: no PulseAudio null sink; the sound output test will be skipped"

case "$mode" in
release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DTAMBREL_SANITIZE=ON) ;;
tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBREL_TSAN=ON -DTAMBREL_NO_WINDOWS=ON) ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# Also for the build: the manual is made by running our own (instrumented) tool.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
cmake -S . -B "$dir" -G Ninja -DTAMBREL_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
