#!/usr/bin/env bash
# Coverage-guided fuzzing (libFuzzer, clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) of what comes from outside: cue files and their companions,
# playlists, OSC datagrams and TCP streams, the settings file and sound files. Builds fuzz/ in
# build-fuzz/ and runs each target for the given time on its seeds (fuzz/corpus/<target>/, the
# sound seeds made now with ffmpeg); fails on the first crash, hang, leak or runaway memory, and
# names the input kept.
#   scripts/fuzz.sh [seconds per target = 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(cue companion playlist osc_packet osc_stream settings sound)
fi

# The fuzz build's own compiler: clang and its libFuzzer runtime.
bash scripts/setup.sh clang libclang-rt-14-dev

dir=build-fuzz
mkdir -p "$dir"
log="$dir/build.log"
if ! { CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBREL_WERROR=ON -DTAMBREL_FUZZ=ON &&
    cmake --build "$dir" -j2 --target "${targets[@]/#/fuzz_}"; } >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: the build failed (all of it in $log)" >&2
    exit 1
fi

# Sound seeds, made rather than kept: a few tenths of a second in each common format.
seeds="$dir/seeds/sound"
if [[ " ${targets[*]} " == *" sound "* ]] && [ ! -s "$seeds/tone.flac" ]; then
    mkdir -p "$seeds"
    tone=(-hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.2")
    ffmpeg "${tone[@]}" -ar 8000 "$seeds/tone.wav"
    ffmpeg "${tone[@]}" -ar 22050 -ac 2 -c:a pcm_u8 "$seeds/stereo8.wav"
    ffmpeg "${tone[@]}" -ar 22050 -c:a libmp3lame -b:a 32k "$seeds/tone.mp3"
    ffmpeg "${tone[@]}" -ar 22050 -c:a libvorbis -q:a 0 "$seeds/tone.ogg"
    ffmpeg "${tone[@]}" -ar 8000 -c:a flac "$seeds/tone.flac"
fi

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
failed=0
for t in "${targets[@]}"; do
    corpus="$dir/corpus/$t" # what this machine's runs found, grown run after run
    out="$dir/runs/$t"
    mkdir -p "$corpus" "$out"
    args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$out/")
    # A sound file needs room for more than its headers.
    [ "$t" = sound ] && args+=(-max_len=16384)
    for d in fuzz/$t.dict fuzz/${t%%_*}.dict; do
        if [ -f "$d" ]; then
            args+=(-dict="$d")
            break
        fi
    done
    seedDirs=()
    [ -d "fuzz/corpus/$t" ] && seedDirs+=("fuzz/corpus/$t")
    [ "$t" = sound ] && seedDirs+=("$seeds")
    rm -f "$out"/crash-* "$out"/timeout-* "$out"/leak-* "$out"/oom-* "$out"/slow-unit-*
    if nice -n 10 "$dir/fuzz/fuzz_$t" "${args[@]}" "$corpus" "${seedDirs[@]}" >"$out/log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log")
        done=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/log" | tail -n 1)
        cov=$(grep -o 'cov: [0-9]*' <<<"$done" | cut -d' ' -f2)
        kept=$(grep -o 'corp: [0-9]*' <<<"$done" | cut -d' ' -f2)
        echo "fuzz: $t: ${runs:-?} runs in $seconds s, coverage ${cov:-?}, corpus ${kept:-?} inputs, nothing found"
    else
        failed=1
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$out/log" | head -n 5 || true
        grep -A 12 -m 1 -E '^ *#0 ' "$out/log" || true
        found=$(ls "$out"/crash-* "$out"/timeout-* "$out"/leak-* "$out"/oom-* 2>/dev/null | head -n 1 || true)
        echo "fuzz: $t FAILED; input: ${found:-none kept}; the whole report: $out/log" >&2
    fi
done
exit "$failed"
