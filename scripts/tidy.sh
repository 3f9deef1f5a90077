#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the program's own sources, with the compile
# commands of the build in `build/` (scripts/test.sh makes it). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
files=$(git ls-files 'audio/*.cpp' 'show/*.cpp' 'shell/*.cpp' 'editor/*.cpp' 'cue/*.cpp' \
    'util/*.cpp' 'ui/*.cpp' 'about/*.cpp' 'app/*.cpp' 'remote/*.cpp' 'tools/*.cpp')
run-clang-tidy -quiet -p "$BUILD" -j "$(nproc)" $files
