#!/usr/bin/env bash
# Starts a PulseAudio daemon with a null sink as the default output, so that tests can
# record what the program really played from the sink's monitor with parec.
set -euo pipefail
command -v pulseaudio >/dev/null || exit 1
if ! pactl info >/dev/null 2>&1; then
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --load="module-null-sink sink_name=tambrel_null" \
        --load="module-native-protocol-unix" >/dev/null 2>&1 || true
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
pactl info >/dev/null 2>&1 || exit 1
pactl list short sinks | grep -q tambrel_null || pactl load-module module-null-sink sink_name=tambrel_null >/dev/null
pactl set-default-sink tambrel_null
