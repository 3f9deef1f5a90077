#!/usr/bin/env bash
# Sends one output of the show to "another machine's" speakers through PulseAudio's own RTP
# modules, here between two PulseAudio servers on this machine, and measures what the link
# adds: a click played on the near side is recorded on both sides at once.
#   scripts/network-output-trial.sh [settle seconds, default 180] [receiver latency ms, default 10]
# Needs pulseaudio, pulseaudio-utils, gstreamer1.0-plugins-base and -good (RTP's backend).
set -euo pipefail
settle=${1:-180}
latency=${2:-10}
work=$(mktemp -d)
trap 'for s in near far; do XDG_RUNTIME_DIR=$work/$s pactl exit 2>/dev/null || true; done; sleep 1; rm -rf "$work"' EXIT
start() { # server name, sink name, extra sink arguments
    mkdir -p "$work/$1"
    XDG_RUNTIME_DIR=$work/$1 pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
        --load="module-null-sink sink_name=$2 rate=48000 $3" --load=module-native-protocol-unix
}
near() { XDG_RUNTIME_DIR=$work/near "$@"; }
far() { XDG_RUNTIME_DIR=$work/far "$@"; }
start near show "channels=4 channel_map=front-left,front-right,aux0,aux1"
start far speakers ""
sleep 1
# The show's third channel (aux0, say the "Phone" output) as a source of its own, sent over
# RTP; the far side plays what it receives.
near pactl load-module module-remap-source source_name=phone master=show.monitor \
    channels=1 master_channel_map=aux0 channel_map=mono >/dev/null
near pactl load-module module-rtp-send source=phone destination_ip=127.0.0.1 port=46000 >/dev/null
far pactl load-module module-rtp-recv sap_address=127.0.0.1 latency_msec="$latency" \
    sink=speakers >/dev/null
/usr/bin/python3 - "$work/click.wav" <<'PY'
import sys, wave, struct, math
r = 48000
frames = []
for n in range(r // 2):
    s = 0.8 * math.sin(2 * math.pi * 1000 * n / r) if n < 480 else 0.0
    v = int(s * 32767)
    frames.append(struct.pack('<hhhh', 0, 0, v, 0))  # only the third channel sounds
w = wave.open(sys.argv[1], 'wb'); w.setnchannels(4); w.setsampwidth(2); w.setframerate(r)
w.writeframes(b''.join(frames)); w.close()
PY
echo "letting the receiver settle for $settle s" >&2
sleep "$settle"
for i in 1 2 3 4 5; do
    near parec -d show.monitor --rate=48000 --channels=4 \
        --channel-map=front-left,front-right,aux0,aux1 --format=s16le --latency-msec=5 >"$work/near$i.raw" &
    a=$!
    far parec -d speakers.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=5 >"$work/far$i.raw" &
    b=$!
    sleep 1
    near paplay -d show --channel-map=front-left,front-right,aux0,aux1 "$work/click.wav"
    sleep 1.5
    kill $a $b
    wait $a $b 2>/dev/null || true
done
/usr/bin/python3 - "$work" <<'PY'
import sys, struct
work = sys.argv[1]
def onset(path, channels, channel):
    data = open(path, 'rb').read()
    n = len(data) // (2 * channels)
    for i in range(n):
        v = struct.unpack_from('<h', data, 2 * (i * channels + channel))[0]
        if abs(v) > 3000: return i, n
    return None, n
for i in range(1, 6):
    a, na = onset(f'{work}/near{i}.raw', 4, 2)
    b, nb = onset(f'{work}/far{i}.raw', 1, 0)
    if a is None or b is None:
        print(f'run {i}: the click was not heard on the ' + ('near' if a is None else 'far') + ' side')
        continue
    # Both recordings end together: the click's distance from each end tells the delay.
    print(f'run {i}: the far side hears it {((na - a) - (nb - b)) / 48:.1f} ms later')
PY
