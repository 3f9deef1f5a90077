// Figures for the audio library (printed, never asserted):
//  (a) mixing cost of two channels with five EQ bands and the reverb each, offline;
//  (b) time to open a 60-minute MP3 (no header: exact length by counting packets) and WAV;
//  (c) GO latency: play() to the first sample of the channel mixed for the device;
//  (d) memory while a 60-minute WAV plays;
//  (e) the output limiter alone, on a sum three times full scale.
#include "audio_engine.h"
#include "limiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// posix_spawnp takes the environment as an argument; passing environ gives ffmpeg the bench's own,
// including the PATH it is looked up on.
extern char** environ;
using namespace tambrel::audio;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs ffmpeg with fixed leading options (no stdin, overwrite, errors only) followed by the given
// arguments. It returns true only on a normal exit with status 0; if the spawn fails it returns
// false without waiting.
bool ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers point into the strings of argv, so argv must outlive the spawn; the list ends
    // with a null pointer, as the exec family requires.
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Finds the VmRSS line of /proc/self/status. atol skips the spaces after "VmRSS:" and stops at "
// kB", so "VmRSS:   12345 kB" gives 12345 (kB). Returns 0 if the line or the file is absent.
long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Takes the vector by value, so sorting leaves the caller's copy alone. With an even count it
// gives the upper middle value: four values give index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "tambrel-bench";
    std::filesystem::create_directories(dir);
    const std::string tone = (dir / "tone.wav").string();
    const std::string longWav = (dir / "hour.wav").string();
    const std::string longMp3 = (dir / "hour.mp3").string();
    // The 20 s tone is made on every run. The hour files are made only when absent, so later runs
    // reuse them from the same temp folder.
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=20", tone});
    if (!std::filesystem::exists(longWav))
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3600", "-ac", "2", longWav});
    if (!std::filesystem::exists(longMp3))
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3600", "-ac", "2", "-c:a",
                "libmp3lame", "-b:a", "128k", "-write_xing", "0", longMp3});

    { // (a)
        AudioEngine engine;
        engine.init(kOfflineDevice);
        // Look-ahead is on, so the limiter's cost is part of the mixing figure.
        engine.setSetting(Setting::LimiterLookAhead, 1); // limited as on a device
        engine.start();
        for (int c = 0; c < 2; ++c) {
            const Handle h = engine.createStream(tone).value();
            for (int b = 0; b < 5; ++b)
                engine.setEqParameters(engine.addEffect(h, EffectType::PeakingEq, 1).value(),
                                       {float(80 << b), 12.0f, 6.0f});
            engine.setReverbParameters(engine.addEffect(h, EffectType::Reverb, 1).value(),
                                       {0, -6, 1500, 0.1f});
            engine.play(h, true);
        }
        // 10 s at 44100 frames per second; the stereo output is interleaved, so out holds twice as
        // many floats. The real-time factor is 10000 ms divided by took: 50 ms gives 200x.
        const int frames = 44100 * 10;
        std::vector<float> out(size_t(frames) * 2);
        const auto t0 = Clock::now();
        engine.render(out.data(), frames);
        const double took = ms(Clock::now() - t0);
        std::printf(
            "(a) mixing 2 channels x (5 EQ + reverb), 10 s offline: %.1f ms = %.0fx real time\n",
            took, 10000.0 / took);
    }
    { // (b)
        AudioEngine engine;
        engine.init(kOfflineDevice);
        // The MP3 runs first, then the WAV. Each is opened three times and the median is reported;
        // the length is printed only on the first open.
        for (const auto& [name, path] :
             {std::pair{"MP3 (no header)", longMp3}, std::pair{"WAV", longWav}}) {
            std::vector<double> times;
            for (int i = 0; i < 3; ++i) {
                const auto t0 = Clock::now();
                const Handle h = engine.createStream(path).value();
                times.push_back(ms(Clock::now() - t0));
                if (i == 0)
                    std::printf("    %s length: %.3f s\n", name,
                                engine.bytesToSeconds(h, engine.lengthBytes(h)));
                engine.freeChannel(h);
            }
            std::printf("(b) open a 60-minute %s with exact length: median %.1f ms\n", name,
                        median(times));
        }
    }
    { // (c) and (d)
        AudioEngine engine;
        engine.init(0);
        OutputInfo info;
        engine.getInfo(info);
        // The buffer is the update period plus the output's minimum buffer plus 500 ms. For
        // example, 10 + 20 + 500 gives 530 ms.
        engine.setSetting(Setting::BufferMs,
                          engine.getSetting(Setting::UpdatePeriodMs) + info.minBufferMs + 500);
        engine.start();
        std::vector<double> latencies;
        for (int i = 0; i < 50; ++i) {
            const Handle h =
                engine.createStream(tone).value(); // at its start, before the clock runs
            // The 3 to 9 ms sleep makes play() land at different points of the update period, so
            // the latencies spread over it.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 7));
            const auto t0 = Clock::now();
            engine.play(h, true);
            // Polls every 20 µs until the position leaves 0, that is, until a mix has consumed the
            // channel's first data.
            while (engine.positionBytes(h) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            latencies.push_back(ms(Clock::now() - t0));
            engine.freeChannel(h);
        }
        std::printf("(c) GO latency on \"No sound\" (period %d ms, buffer %d ms): median %.2f ms, "
                    "max %.2f ms\n",
                    engine.getSetting(Setting::UpdatePeriodMs),
                    engine.getSetting(Setting::BufferMs), median(latencies),
                    *std::max_element(latencies.begin(), latencies.end()));
        // Resident memory is read once before the open, then every 100 ms over 3 s of playing,
        // keeping the peak.
        const long before = rssKb();
        const Handle hour = engine.createStream(longWav).value();
        engine.play(hour, true);
        long peak = 0;
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            peak = std::max(peak, rssKb());
        }
        // The file size is divided by 1e6 (MB), while resident memory is kB divided by 1024.
        std::printf("(d) memory while a 60-minute WAV (%.0f MB) plays: resident %.1f MB before it "
                    "was opened, "
                    "%.1f MB at most while it played\n",
                    double(std::filesystem::file_size(longWav)) / 1e6, double(before) / 1024.0,
                    double(peak) / 1024.0);
    }
    { // (e)
        // 64 blocks of 512 stereo frames. Both channels hold the same sine of amplitude 3,
        // advancing 0.011 rad per sample.
        std::vector<float> loud(2 * 512 * 64), block(2 * 512);
        for (size_t i = 0; i < loud.size() / 2; ++i)
            loud[2 * i] = loud[2 * i + 1] = float(3 * std::sin(0.011 * double(i)));
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            // A new limiter for each run, so no state carries from one run to the next.
            tambrel::audio::Limiter limiter(44100);
            const auto t0 = Clock::now();
            // 441000 / 512 rounds down to 861 blocks. Block b copies 1024 floats starting at (b %
            // 64) * 1024, cycling through loud.
            for (size_t b = 0; b < 44100 * 10 / 512; ++b) {
                std::copy_n(loud.begin() + long(b % 64 * 1024), 1024, block.begin());
                limiter.process(block.data(), 512);
            }
            times.push_back(ms(Clock::now() - t0));
        }
        std::printf("(e) the output limiter alone, 10 s at three times full scale: %.2f ms "
                    "(median of 7)\n",
                    median(times));
    }
    return 0;
}
