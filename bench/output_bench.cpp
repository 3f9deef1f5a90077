// The output path as heard at the sound server: GO, Stop, level and EQ changes -> the sink,
// and gaps in a steady tone with and without a CPU load. Plays through the system default output
// and records the sink's monitor with parec (PulseAudio or PipeWire's PulseAudio service).
// Also the mixer's own cost per block, offline, for the same channel count.
//
//   bench_output [gos=30] [tone seconds=20] [output channels=2]
//   bench_output stops [count=20]   (only the stops a second after GO, on a cue played before)
//   TAMBREL_NO_PULSE=1 bench_output   (the PortAudio/ALSA way, for comparison)
//
// With output channels other than 2, the mix goes to that many channels (stereo pairs, and a
// mono output for an odd one out) and every cue plays to the last output; the recording takes
// that output's first channel. Play into a sink of as many channels (PULSE_SINK=name).
#include "audio_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tambrel::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

// The mix's channels, and the one of them that the cues are heard on (set by main()).
size_t gChannels = 2;
size_t gHeard = 0;

// The outputs for `channels` channels: stereo pairs, and a mono output for an odd one out (one
// channel: a mono output alone).
OutputLayout layoutOf(int channels) {
    OutputLayout layout;
    for (int c = 0; c + 1 < channels; c += 2)
        layout.push_back({"Out " + std::to_string(c / 2 + 1), 2});
    if (channels % 2 == 1) layout.push_back({"Mono", 1});
    return layout;
}

// The output every cue plays to: the last.
int cueOutput(const AudioEngine& engine) {
    return int(engine.outputLayout().size()) - 1;
}

Handle loadCue(AudioEngine& engine, const std::string& path) {
    const Handle h = engine.createStream(path).value();
    engine.setChannelOutput(h, cueOutput(engine));
    return h;
}

// parec on the default sink's monitor, 16-bit, every channel taken as it is, small fragments
// so that samples arrive within a few milliseconds of being played; the channel the cues are
// heard on is kept.
struct Recorder {
    FILE* pipe = nullptr;
    Recorder() {
        // PULSE_SINK=name plays into that sink (the server's other clients stay out of the
        // recording); its monitor is recorded.
        const char* sink = std::getenv("PULSE_SINK");
        const std::string source = sink ? std::string(sink) + ".monitor" : "@DEFAULT_MONITOR@";
        pipe = popen(("exec parec -d '" + source +
                      "' --format=s16le --channels=" + std::to_string(gChannels) +
                      " --no-remap --no-remix --rate=44100 --latency-msec=2 --raw")
                         .c_str(),
                     "r");
        // Returns once the recording runs.
        Clock::time_point at;
        for (int i = 0; i < 10; ++i)
            read(at);
    }
    ~Recorder() {
        if (pipe) pclose(pipe);
    }
    // Reads one chunk; returns the heard channel's samples and the time they arrived.
    std::vector<int16_t> read(Clock::time_point& at) {
        std::vector<int16_t> frames(64 * gChannels);
        const size_t n = fread(frames.data(), sizeof(int16_t) * gChannels, 64, pipe);
        at = Clock::now();
        std::vector<int16_t> chunk(n);
        for (size_t i = 0; i < n; ++i)
            chunk[i] = frames[i * gChannels + gHeard];
        return chunk;
    }
};

bool makeTone(const std::string& path, double seconds) {
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=" +
                            std::to_string(seconds) + "' -af volume=4 '" + path + "' </dev/null";
    return std::system(cmd.c_str()) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<pid_t> startLoad(int processes) {
    std::vector<pid_t> pids;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long x = 0;
            while (true)
                x = x * 2862933555777941757ul + 3037000493ul;
        }
        pids.push_back(pid);
    }
    return pids;
}

void stopLoad(const std::vector<pid_t>& pids) {
    for (pid_t p : pids)
        kill(p, SIGKILL);
    for (pid_t p : pids)
        waitpid(p, nullptr, 0);
}

// 10 ms windows of a steady tone that came out too quiet: drop-outs.
// With `goes` set, a silent cue is started every 150 ms meanwhile: GOs over a playing cue.
// With `commands` also set, every 150 ms in turn: a GO of the silent cue, a stop of it, and
// a level change of the tone (between full and 0.6, which is no gap).
struct Gaps {
    int gaps = 0;
    int underflows = 0; // of the sound server's queue meanwhile
};
int underflows(const AudioEngine& engine) {
    OutputInfo info;
    engine.getInfo(info);
    return info.underflows;
}
Gaps countGaps(AudioEngine& engine, const std::string& tone, double seconds,
               const std::string& goes = {}, bool commands = false) {
    const int underflowsBefore = underflows(engine);
    Recorder rec;
    Clock::time_point at;
    const Handle h = loadCue(engine, tone);
    engine.play(h, true);
    std::atomic<bool> recording{true};
    std::thread operatorThread([&] {
        Handle last = 0;
        for (int n = 0; !goes.empty() && recording; ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (commands && n % 3 == 1 && last) {
                engine.stopChannel(last);
                continue;
            }
            if (commands && n % 3 == 2) {
                engine.setAttribute(h, Attribute::Volume, n % 2 ? 0.6f : 1.0f);
                continue;
            }
            const Handle next = loadCue(engine, goes);
            engine.play(next, true);
            if (last) engine.freeChannel(last);
            last = next;
        }
        if (last) engine.freeChannel(last);
    });
    std::vector<int16_t> all;
    const size_t want = size_t(seconds * kRate);
    while (all.size() < want) {
        const auto chunk = rec.read(at);
        if (chunk.empty()) break;
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    recording = false;
    operatorThread.join();
    engine.freeChannel(h);
    // The tone's queued end must not reach the next recording, where it would count as
    // the start of a tone followed by a gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Skip to the tone's start, then judge every whole window before its end.
    size_t start = 0;
    while (start < all.size() && std::abs(all[start]) < 1000)
        ++start;
    int gaps = 0;
    const size_t window = kRate / 100;
    const size_t end = std::min(all.size(), start + size_t((seconds - 1.5) * kRate));
    for (size_t i = start; i + window <= end; i += window) {
        double sum = 0;
        for (size_t k = i; k < i + window; ++k)
            sum += double(all[k]) * all[k];
        if (std::sqrt(sum / double(window)) < 1000) ++gaps;
    }
    return {gaps, underflows(engine) - underflowsBefore};
}

void printGaps(const char* what, double seconds, Gaps counted) {
    std::printf("gaps of 10 ms in %.0f s %s: %d (the server's queue ran dry %d times)\n", seconds,
                what, counted.gaps, counted.underflows);
}

// GO -> sink: play() at a known time; the first loud sample of the recording, placed by
// the arrival time of its chunk. The click starts at zero, so a first loud sample far above
// the threshold means that its beginning was lost.
void measureGos(AudioEngine& engine, const std::string& click, int gos, const char* load) {
    std::vector<double> latencies;
    int cutStarts = 0;
    Recorder rec;
    Clock::time_point at;
    for (int go = 0; go < gos; ++go) {
        const Handle h = loadCue(engine, click);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + go * 7 % 50));
        const auto played = Clock::now();
        engine.play(h, true);
        double latency = -1;
        while (latency < 0) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            for (size_t k = 0; k < chunk.size(); ++k)
                if (std::abs(chunk[k]) > 1000) {
                    const double after = double(chunk.size() - k) / kRate;
                    latency = std::chrono::duration<double>(at - played).count() - after;
                    if (latency >= 0 && std::abs(chunk[k]) > 2500) ++cutStarts;
                    break;
                }
            if (std::chrono::duration<double>(at - played).count() > 1) break;
        }
        if (latency >= 0) latencies.push_back(latency * 1000);
        engine.freeChannel(h);
        // Let the click and its recording pass.
        const auto until = Clock::now() + std::chrono::milliseconds(400);
        while (Clock::now() < until)
            rec.read(at);
    }
    if (latencies.empty()) return;
    std::printf("GO -> sink, %s: median %.1f ms, max %.1f ms, first GO %.1f ms (%zu GOs), "
                "beginning lost in %d\n",
                load, median(latencies), *std::max_element(latencies.begin(), latencies.end()),
                latencies.front(), latencies.size(), cutStarts);
}

// Stop -> silence at the sink: a sounding tone is stopped at a known time; the start of the
// first silent chunk of the recording, placed by its arrival time. A stop after which the
// tone is heard again (within 300 ms of the silence) is counted as one that came back.
void measureStops(AudioEngine& engine, const std::string& tone, int stops, bool pause = false) {
    std::vector<double> latencies;
    int cameBack = 0;
    Recorder rec;
    Clock::time_point at;
    for (int n = 0; n < stops; ++n) {
        const Handle h = loadCue(engine, tone);
        engine.play(h, true);
        const auto until = Clock::now() + std::chrono::milliseconds(300 + n * 7 % 50);
        while (Clock::now() < until)
            rec.read(at);
        const auto stopped = Clock::now();
        if (pause)
            engine.pause(h);
        else
            engine.stopChannel(h);
        double latency = -1;
        while (latency < 0 && std::chrono::duration<double>(Clock::now() - stopped).count() < 1) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            const bool quiet = std::all_of(chunk.begin(), chunk.end(),
                                           [](int16_t v) { return std::abs(v) < 100; });
            if (quiet)
                latency = std::chrono::duration<double>(at - stopped).count() -
                          double(chunk.size()) / kRate;
        }
        if (latency >= 0) latencies.push_back(latency * 1000);
        const auto silentSince = Clock::now();
        bool back = false;
        while (std::chrono::duration<double>(Clock::now() - silentSince).count() < 0.3) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            back = back || std::any_of(chunk.begin(), chunk.end(),
                                       [](int16_t v) { return std::abs(v) > 1000; });
        }
        cameBack += back;
        engine.freeChannel(h);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (latencies.empty()) return;
    std::printf("%s -> silence at the sink: median %.1f ms, max %.1f ms (%zu stops), the "
                "sound came back after %d\n",
                pause ? "Pause" : "Stop", median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size(), cameBack);
}

// Stop as an operator makes it on a cue played before: the same channel started again and
// stopped about a second after GO, where the part decoded at loading ends. What is heard up
// to the stop ramp must be the tone unbroken: a run of silence (1 ms or more) that the tone
// follows, or a step no sine of this level makes from one sample to the next (the sound
// coming back from elsewhere), counts as a broken stop.
void measureStopsPastTheHead(AudioEngine& engine, const std::string& tone, int stops) {
    int broken = 0, counted = 0;
    Recorder rec;
    Clock::time_point at;
    const Handle h = loadCue(engine, tone);
    for (int n = 0; n < stops; ++n) {
        std::vector<int16_t> all;
        engine.play(h, true);
        const auto go = Clock::now();
        const auto stopAt = go + std::chrono::milliseconds(950 + n * 13 % 100);
        bool stopped = false;
        while (Clock::now() < stopAt + std::chrono::milliseconds(300)) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            all.insert(all.end(), chunk.begin(), chunk.end());
            if (!stopped && Clock::now() >= stopAt) {
                engine.stopChannel(h);
                stopped = true;
            }
        }
        size_t begin = 0, end = all.size();
        while (begin < end && std::abs(all[begin]) < 1000)
            ++begin;
        while (end > begin && std::abs(all[end - 1]) < 1000)
            --end;
        if (end - begin < size_t(kRate) / 2) continue; // the tone was not recorded whole
        ++counted;
        int peak = 0;
        for (size_t i = begin; i < end; ++i)
            peak = std::max(peak, std::abs(int(all[i])));
        // A 440 Hz sine moves at most 6.3 % of its peak from one sample to the next.
        bool bad = false;
        size_t quiet = 0;
        for (size_t i = begin + 1; i < end && !bad; ++i) {
            quiet = std::abs(all[i]) < 100 ? quiet + 1 : 0;
            bad = quiet >= size_t(kRate) / 1000 || std::abs(all[i] - all[i - 1]) > peak / 8;
        }
        broken += bad;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    engine.freeChannel(h);
    std::printf("Stop 1 s after GO of a cue played before: a hole or a return before the ramp "
                "in %d of %d stops\n",
                broken, counted);
}

// Level -> sink: a sounding tone is turned down to a tenth at a known time (Fade: faded out
// linearly over a second; EQ: cut by 30 dB by an EQ band at its pitch). Two figures, each to
// the first chunk of the recording whose peak is below a share of the tone's, placed by its
// arrival time: where the change begins to be heard (below 0.9; for Fade, which reaches that
// after 100 ms, those taken off) and, for Level and EQ, where most of its ramp is heard
// (below a third).
enum class Change { Level, Fade, Eq };
void measureLevels(AudioEngine& engine, const std::string& tone, int changes,
                   Change kind = Change::Level) {
    const bool fade = kind == Change::Fade;
    std::vector<double> onsets, thirds;
    Recorder rec;
    Clock::time_point at;
    for (int n = 0; n < changes; ++n) {
        const Handle h = loadCue(engine, tone);
        const Handle eq =
            kind == Change::Eq ? engine.addEffect(h, EffectType::PeakingEq, 1).value() : 0;
        engine.play(h, true);
        int16_t peak = 0;
        const auto until = Clock::now() + std::chrono::milliseconds(300 + n * 7 % 50);
        while (Clock::now() < until)
            for (int16_t v : rec.read(at))
                peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
        const auto changed = Clock::now();
        if (fade)
            engine.glideAttribute(h, Attribute::Volume, -1.0f, 1000);
        else if (eq != 0)
            engine.setEqParameters(eq, {440, 12, -30});
        else
            engine.setAttribute(h, Attribute::Volume, 0.1f);
        double onset = -1, third = fade ? 0 : -1;
        while ((onset < 0 || third < 0) &&
               std::chrono::duration<double>(Clock::now() - changed).count() < 1) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            const auto below = [&](double share) {
                return std::all_of(chunk.begin(), chunk.end(),
                                   [&](int16_t v) { return std::abs(v) < peak * share; });
            };
            const double start =
                std::chrono::duration<double>(at - changed).count() - double(chunk.size()) / kRate;
            if (onset < 0 && below(0.9)) onset = start - (fade ? 0.1 : 0.0);
            if (third < 0 && below(1.0 / 3)) third = start;
        }
        if (onset >= 0) onsets.push_back(onset * 1000);
        if (!fade && third >= 0) thirds.push_back(third * 1000);
        // A free is made at the end of what is queued: the tone (still at a tenth, or in its
        // fade) is heard for that long yet, and must not reach the next measurement.
        engine.freeChannel(h);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    if (onsets.empty()) return;
    std::printf("%s -> sink: begins median %.1f ms, max %.1f ms",
                fade                 ? "Fade start"
                : kind == Change::Eq ? "EQ"
                                     : "Level",
                median(onsets), *std::max_element(onsets.begin(), onsets.end()));
    if (!thirds.empty())
        std::printf("; down to a third median %.1f ms, max %.1f ms", median(thirds),
                    *std::max_element(thirds.begin(), thirds.end()));
    std::printf(" (%zu changes)\n", onsets.size());
}

// A start made on an end (the next playlist item): the two clicks should join with neither
// a gap nor an overlap. As in the program, the end is handed to another thread (here the
// benchmark's own), which starts the next click some milliseconds later with the end's
// frame. Reports the span from the first click's start to the second's end less the two
// clicks' lengths: above zero a gap, below an overlap.
void measureJoins(AudioEngine& engine, const std::string& click, int joins) {
    struct Ended {
        AudioEngine* engine;
        std::atomic<int64_t> frame{-2}; // -2: not ended yet
    };
    std::vector<double> joinsMs;
    Recorder rec;
    Clock::time_point at;
    for (int n = 0; n < joins; ++n) {
        const Handle first = loadCue(engine, click);
        const Handle next = loadCue(engine, click);
        Ended ended{&engine};
        engine.setSync(
            first, SyncType::End,
            [](Handle, Handle, uint32_t, void* user) {
                auto* e = static_cast<Ended*>(user);
                e->frame = e->engine->deliveringEndFrame();
            },
            &ended);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + n * 7 % 50));
        engine.play(first, true);
        std::vector<int16_t> all;
        bool started = false;
        while (all.size() < size_t(kRate)) {
            const auto chunk = rec.read(at);
            if (chunk.empty()) break;
            all.insert(all.end(), chunk.begin(), chunk.end());
            if (!started && ended.frame.load() != -2) {
                engine.play(next, true, ended.frame.load());
                started = true;
            }
        }
        engine.freeChannel(first);
        engine.freeChannel(next);
        size_t begin = 0, end = all.size();
        while (begin < all.size() && std::abs(all[begin]) < 1000)
            ++begin;
        while (end > begin && std::abs(all[end - 1]) < 1000)
            --end;
        if (end > begin) joinsMs.push_back((double(end - begin) / kRate - 2 * 0.3) * 1000);
    }
    if (joinsMs.empty()) return;
    std::sort(joinsMs.begin(), joinsMs.end());
    std::printf("a start made on an end: median %+.1f ms, range %+.1f .. %+.1f ms (%zu joins; "
                "+ gap, - overlap)\n",
                median(joinsMs), joinsMs.front(), joinsMs.back(), joinsMs.size());
}

// The mixer's own cost, offline with the device's limiting: `cues` channels of the tone
// playing, spread over the outputs, 10 s mixed in blocks of 512 frames (the output's 76 ms
// requests are about seven of them).
void measureMixing(const std::string& tone, int cues) {
    AudioEngine engine;
    engine.setOutputLayout(layoutOf(int(gChannels)));
    engine.init(kOfflineDevice, kRate);
    engine.setSetting(Setting::LimiterLookAhead, 1);
    engine.start();
    for (int c = 0; c < cues; ++c) {
        const Handle h = engine.createStream(tone).value();
        engine.setChannelOutput(h, c % int(engine.outputLayout().size()));
        engine.setAttribute(h, Attribute::Volume, 1.0f / float(cues));
        engine.play(h, true);
    }
    constexpr int kBlock = 512;
    std::vector<float> out(size_t(kBlock) * gChannels);
    std::vector<double> us;
    for (int done = 0; done < 10 * kRate; done += kBlock) {
        const auto from = Clock::now();
        engine.render(out.data(), kBlock);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
    }
    double total = 0;
    for (double u : us)
        total += u;
    const double mean = total / double(us.size());
    std::printf("mixer, %d cues over %zu output channels: median %.1f us per %d-frame block "
                "(mean %.1f us, %.0f x real time)\n",
                cues, gChannels, median(us), kBlock, mean, kBlock * 1e6 / kRate / mean);
    engine.free();
}

} // namespace

int main(int argc, char** argv) {
    const bool stopsOnly = argc > 1 && std::string(argv[1]) == "stops";
    const int gos = argc > 1 ? std::atoi(argv[1]) : 30;
    const double toneSeconds = argc > 2 && !stopsOnly ? std::atof(argv[2]) : 20;
    const OutputLayout layout = layoutOf(argc > 3 ? std::atoi(argv[3]) : 2);
    if (layout.empty() || ChannelCountOf(layout) > kMaxOutputChannels) return 2;
    gChannels = size_t(ChannelCountOf(layout));
    gHeard = size_t(FirstChannelOf(layout, int(layout.size()) - 1));
    char dirTemplate[] = "/tmp/tambrel-output-bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string click = dir + "/click.wav", tone = dir + "/tone.wav";
    const std::string silence = dir + "/silence.wav";
    if (!makeTone(click, 0.3) || !makeTone(tone, toneSeconds + 2)) return 2;
    if (std::system(
            ("ffmpeg -loglevel error -y -f lavfi -i anullsrc=d=0.3 '" + silence + "' </dev/null")
                .c_str()) != 0)
        return 2;

    if (!stopsOnly) measureMixing(tone, 8);
    AudioEngine engine;
    if (!engine.setOutputLayout(layout) || !engine.init(1, kRate) || !engine.start()) {
        std::fprintf(stderr, "bench_output: no default output\n");
        return 2;
    }
    OutputInfo info;
    engine.getInfo(info);
    std::printf("output: %s, reported latency %d ms, %zu channels, cues heard on channel %zu\n",
                std::getenv("TAMBREL_NO_PULSE") ? "PortAudio (ALSA)" : "default (sound server)",
                info.minBufferMs, gChannels, gHeard);

    if (stopsOnly) {
        measureStopsPastTheHead(engine, tone, argc > 2 ? std::atoi(argv[2]) : 20);
        engine.free();
        std::system(("rm -rf '" + dir + "'").c_str());
        return 0;
    }
    measureGos(engine, click, gos, "quiet machine");
    measureStops(engine, tone, std::max(1, gos / 3));
    measureStops(engine, tone, std::max(1, gos / 3), true);
    measureStopsPastTheHead(engine, tone, std::max(1, gos / 3));
    measureLevels(engine, tone, std::max(1, gos / 3));
    measureLevels(engine, tone, std::max(1, gos / 3), Change::Fade);
    measureLevels(engine, tone, std::max(1, gos / 3), Change::Eq);
    measureJoins(engine, click, std::max(1, gos / 3));
    printGaps("of tone, quiet machine", toneSeconds, countGaps(engine, tone, toneSeconds));
    printGaps("of tone with a GO every 150 ms, quiet machine", toneSeconds,
              countGaps(engine, tone, toneSeconds, silence));
    printGaps("of tone with a GO, a stop or a level change every 150 ms, quiet machine",
              toneSeconds, countGaps(engine, tone, toneSeconds, silence, true));
    const auto load = startLoad(4);
    measureGos(engine, click, gos, "4 busy processes");
    printGaps(("of tone, 4 busy processes on " +
               std::to_string(std::thread::hardware_concurrency()) + " cores")
                  .c_str(),
              toneSeconds, countGaps(engine, tone, toneSeconds));
    printGaps("of tone with a GO every 150 ms, 4 busy processes", toneSeconds,
              countGaps(engine, tone, toneSeconds, silence));
    printGaps("of tone with a GO, a stop or a level change every 150 ms, 4 busy processes",
              toneSeconds, countGaps(engine, tone, toneSeconds, silence, true));
    measureStops(engine, tone, std::max(1, gos / 3));
    stopLoad(load);
    engine.free();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
