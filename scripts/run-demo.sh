#!/usr/bin/env bash
# Installs what is missing, builds Tambrel, makes a small demo show and starts Tambrel on it.
# The demo keeps its own settings in build/demo/config, never the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
demo="$PWD/build/demo"
show="$(./build/app/tambrel-make-demo "$demo/show")"
mkdir -p "$demo/config/Tambrel"
conf="$demo/config/Tambrel/Tambrel.conf"
[ -f "$conf" ] || printf '[General]\nSettings%%3AAutoOpen=true\n' >"$conf"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: Tambrel needs a display (for example: xvfb-run -a bash scripts/run-demo.sh)" >&2
    exit 1
fi
TAMBREL_CONFIG_DIR="$demo/config" exec ./build/app/tambrel "$show"
