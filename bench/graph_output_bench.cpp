// The graph output's GO and Stop latencies: a JACK server of the bench's own on the dummy
// driver (48 kHz), the engine as a client of it (Setting::SoundServerGraph), and a client
// of the bench's that watches our left port in its process callback. Times are the
// server's frame clock: play()/stopChannel() at the frame the server is at then, the sound
// at the frame of the cycle that carries it; to that the ports' latency to the physical
// outputs adds what the listener waits further.
//
//   bench_graph_output [gos=30] [period frames=256]
#include "audio_engine.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tambrel::audio;

namespace {

constexpr int kRate = 48000;
// Absolute sample level counted as sound. The test files are made with volume=4, so they sit well
// above it.
constexpr float kLoud = 0.03f;

// The frames of the last and the first loud sample seen on the watched port.
struct Watcher {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    // -1 means no loud sample yet. These are atomics because the JACK process thread writes them
    // and main reads them.
    std::atomic<int64_t> firstLoud{-1};
    std::atomic<int64_t> lastLoud{-1};

    // jack_last_frame_time is the frame at which this cycle began, so sample i lies at frame at +
    // i. firstLoud is written once until main resets it to -1; lastLoud follows every loud sample.
    static int process(jack_nframes_t frames, void* user) {
        auto* self = static_cast<Watcher*>(user);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port, frames));
        const int64_t at = jack_last_frame_time(self->client);
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (std::fabs(in[i]) < kLoud) continue;
            if (self->firstLoud.load(std::memory_order_relaxed) < 0)
                self->firstLoud.store(at + i, std::memory_order_relaxed);
            self->lastLoud.store(at + i, std::memory_order_relaxed);
        }
        return 0;
    }
    bool open() {
        // JackNoStartServer joins only the server named by JACK_DEFAULT_SERVER and fails rather
        // than starting one. The callback is set before activation, and the engine's port is
        // connected after it.
        client = jack_client_open("bench", JackNoStartServer, nullptr);
        if (!client) return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        return port && jack_set_process_callback(client, &Watcher::process, this) == 0 &&
               jack_activate(client) == 0 &&
               jack_connect(client, "Tambrel:Mains L", jack_port_name(port)) == 0;
    }
    ~Watcher() {
        if (client) jack_client_close(client);
    }
    // Estimates the current frame on the same clock the callback uses, so play and stop times
    // compare directly with firstLoud and lastLoud.
    int64_t now() const { return jack_frame_time(client); }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& ms, double portMs) {
    if (ms.empty()) return;
    std::printf("%s: at our port median %.1f ms, max %.1f ms (%zu); at the physical output "
                "%.1f ms later\n",
                what, median(ms), *std::max_element(ms.begin(), ms.end()), ms.size(), portMs);
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int main(int argc, char** argv) {
    const int gos = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string period = argc > 2 ? argv[2] : "256";
    // A server name unique to this process; the environment variable routes both the engine and
    // the watcher to this server.
    const std::string name = "tambrel-bench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // The child silences its output and execs jackd on the dummy driver; if exec fails it exits
    // with 127.
    const pid_t server = fork();
    if (server == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p",
               period.c_str(), nullptr);
        _exit(127);
    }
    // jack_wait waits up to 10 s for the server to come up.
    const std::string wait = "jack_wait -s " + name + " -w -t 10 >/dev/null 2>&1";
    char dirTemplate[] = "/tmp/tambrel-graph-bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string click = dir + "/click.wav", tone = dir + "/tone.wav";
    const auto make = [](const std::string& path, double seconds) {
        return std::system(("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=" +
                            std::to_string(seconds) + "' -af volume=4 -ar 48000 '" + path +
                            "' </dev/null")
                               .c_str()) == 0;
    };
    // The status stays 2 unless every setup step in the condition succeeds, tried in order.
    int status = 2;
    AudioEngine engine;
    engine.setSetting(Setting::SoundServerGraph, 1);
    auto watcher = std::make_unique<Watcher>();
    OutputInfo info;
    if (std::system(wait.c_str()) != 0 || !make(click, 0.3) || !make(tone, 5) ||
        !engine.init(1, kRate) || !engine.start() || !engine.getInfo(info) || info.way != "graph" ||
        !watcher->open()) {
        std::fprintf(stderr, "bench_graph_output: no graph output\n");
    } else {
        std::printf("output: %s, period %s frames, reported latency %d ms\n", info.way.c_str(),
                    period.c_str(), info.minBufferMs);
        const double portMs = info.minBufferMs;
        std::vector<double> goMs, stopMs;
        for (int n = 0; n < gos; ++n) {
            const Handle h = engine.createStream(click).value();
            // n * 7 % 50 gives a wait of 100 to 149 ms, so play() falls at varying points in the
            // period.
            sleepMs(100 + n * 7 % 50);
            // The previous click (0.3 s) ended within the 400 ms wait, so the next loud sample
            // belongs to this click.
            watcher->firstLoud = -1;
            const int64_t played = watcher->now();
            engine.play(h, true);
            sleepMs(400);
            // A GO is kept only when the sound falls at or after the frame read before play().
            if (watcher->firstLoud >= played)
                goMs.push_back(double(watcher->firstLoud - played) * 1000 / kRate);
            engine.freeChannel(h);
        }
        // A third of the GO count, at least one. The 5 s tone is still sounding when it is
        // stopped.
        for (int n = 0; n < std::max(1, gos / 3); ++n) {
            const Handle h = engine.createStream(tone).value();
            engine.play(h, true);
            sleepMs(300 + n * 7 % 50);
            const int64_t stopped = watcher->now();
            engine.stopChannel(h);
            sleepMs(300);
            if (watcher->lastLoud >= stopped)
                stopMs.push_back(double(watcher->lastLoud - stopped) * 1000 / kRate);
            engine.freeChannel(h);
        }
        report("GO -> sound", goMs, portMs);
        report("Stop -> silence (the end of the 5 ms ramp)", stopMs, portMs);
        status = 0;
    }
    // The watcher is closed and the engine freed before the server is terminated and reaped.
    watcher.reset();
    engine.free();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
