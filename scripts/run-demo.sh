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
# A fresh headless machine has no sound server: the demo then plays into the same silent
# null sink the tests use, and says so (with a server running, nothing is changed).
if ! pactl info >/dev/null 2>&1; then
    if bash scripts/start-pulse.sh; then
        echo "run-demo: no sound server answered, so one was started; its sound goes to a silent sink (tambrel_null)" >&2
    else
        echo "run-demo: no sound server answered and none could be started" >&2
    fi
fi
TAMBREL_CONFIG_DIR="$demo/config" exec ./build/app/tambrel "$show"
