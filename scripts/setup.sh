#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Tambrel needs, and
# any further packages named as arguments (scripts/fuzz.sh: clang and libFuzzer).
# Idempotent: only missing packages are installed, and the package index is refreshed
# at most once, and only when something is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config clang-format clang-tidy
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libopenmpt-dev portaudio19-dev libasound2-dev libasound2-plugins libpulse-dev libjack-jackd2-dev
    liblo-dev librtmidi-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    ffmpeg pulseaudio pulseaudio-utils jackd2 xvfb xauth
    fonts-dejavu-core
    "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
