// Soak run of the audio library: minutes of random commands on the "No sound" device with
// real files (some deleted or damaged under the channels), reporting crashes (the process
// dies), hangs (a watchdog), memory growth and lost end notifications.
//
//   bench_soak [seconds=180] [seed=1] [device=0]
// (device 1, the default output, runs the commands through the sound server's queue, where
// they are made in the audio already queued)
#include "audio_engine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tambrel::audio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Resident memory after handing freed memory back to the system, so that growth means
// memory still held.
long residentKb() {
    malloc_trim(0);
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool makeFile(const fs::path& path, const std::string& lavfi) {
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i '" + lavfi + "' '" + path.string() + "' </dev/null";
    return std::system(cmd.c_str()) == 0;
}

struct Ends {
    std::mutex mutex;
    std::map<Handle, int> count;
    void add(Handle h) {
        std::lock_guard lock(mutex);
        ++count[h];
    }
    int of(Handle h) {
        std::lock_guard lock(mutex);
        return count[h];
    }
};

void onEnd(Handle, Handle channel, uint32_t, void* user) {
    static_cast<Ends*>(user)->add(channel);
}
void onGlide(Handle, Handle, uint32_t, void*) {}

struct Tracked {
    Handle handle = 0;
    bool watched = false;        // played to its end with nothing in the way: an end is due
    int endsBefore = 0;          // end notifications seen when it was played
    Clock::time_point due;       // its end must have arrived by then
    Clock::time_point fadeUntil; // a fade to silence runs until then (it outlives a play)
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 180;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1u;
    const fs::path dir = fs::temp_directory_path() / ("tambrel-soak-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> sources = {
        "sine=frequency=440:duration=0.4", "sine=frequency=660:duration=1.5",
        "sine=frequency=330:duration=3", "anoisesrc=duration=2.5:amplitude=0.3"};
    const std::vector<std::string> kinds = {".wav", ".mp3", ".flac", ".ogg"};
    std::vector<fs::path> originals;
    for (size_t i = 0; i < sources.size(); ++i)
        for (const auto& k : kinds) {
            const fs::path p = dir / ("src" + std::to_string(i) + k);
            if (!makeFile(p, sources[i])) {
                std::fprintf(stderr, "soak: ffmpeg failed for %s\n", p.c_str());
                return 2;
            }
            originals.push_back(p);
        }

    AudioEngine engine;
    engine.setSetting(Setting::UpdatePeriodMs, 5);
    const int device = argc > 3 ? std::atoi(argv[3]) : 0;
    if (!engine.init(device) || !engine.start()) {
        std::fprintf(stderr, "soak: no output\n");
        return 2;
    }
    Ends ends;
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) {
        return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng));
    };
    std::vector<Tracked> channels;
    std::atomic<long> heartbeat{0};
    std::atomic<bool> done{false};
    long commands = 0, deletions = 0, lost = 0, checkedEnds = 0, maxStallMs = 0;

    // Watchdog: a command that has not returned within ten seconds is a hang.
    std::thread watchdog([&] {
        long last = -1;
        auto since = Clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long now = heartbeat.load();
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (Clock::now() - since > std::chrono::seconds(10)) {
                std::fprintf(stderr, "soak: HANG after %ld commands\n", now);
                std::_Exit(3);
            }
        }
    });

    // A channel played to its end with nothing in the way must have told so, within a
    // moment of stopping.
    const auto checkEnd = [&](Tracked& c) {
        if (!c.watched || engine.state(c.handle) != ChannelState::Stopped) return;
        c.watched = false;
        ++checkedEnds;
        for (int i = 0; i < 100 && ends.of(c.handle) <= c.endsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ends.of(c.handle) <= c.endsBefore) {
            ++lost;
            std::fprintf(stderr, "soak: end of channel %u never arrived\n", c.handle);
        }
    };

    const long rssStart = residentKb();
    long rssAfterWarmUp = -1;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (rssAfterWarmUp < 0 && Clock::now() - start > std::chrono::seconds(20))
            rssAfterWarmUp = residentKb();
        const auto t0 = Clock::now();
        const int op = int(pick(100));
        if (channels.size() < 4 || op < 8) {
            // A working copy of a source, so that it can be deleted or cut under the channel.
            const fs::path copy =
                dir / ("c" + std::to_string(commands) + originals[0].extension().string());
            const fs::path& from = originals[pick(originals.size())];
            const fs::path target =
                copy.parent_path() / (copy.stem().string() + from.extension().string());
            fs::copy_file(from, target, fs::copy_options::overwrite_existing);
            const Handle h = engine.createStream(target.string()).value();
            if (h) {
                engine.setSync(h, SyncType::End, &onEnd, &ends);
                engine.setSync(h, SyncType::GlideDone, &onGlide, nullptr);
                for (int b = 0; b < 5; ++b) {
                    const Handle eq = engine.addEffect(h, EffectType::PeakingEq, 1).value();
                    engine.setEqParameters(eq, {float(100 << b), 12, float(int(pick(31)) - 15)});
                }
                const Handle rv = engine.addEffect(h, EffectType::Reverb, 1).value();
                engine.setReverbParameters(rv, {0, -float(pick(97)), float(pick(3000)), 0.5f});
                channels.push_back(Tracked{h, false, 0, Clock::now(), Clock::now()});
            }
            if (pick(3) == 0) {
                ++deletions;
                if (pick(2) == 0)
                    fs::remove(target);
                else
                    fs::resize_file(target, fs::file_size(target) / 3);
            }
        } else {
            const size_t i = pick(channels.size());
            Tracked& c = channels[i];
            const Handle h = c.handle;
            checkEnd(c);
            if (op < 30) {
                engine.setLooping(h, pick(4) == 0);
                engine.play(h, true);
                if (!engine.looping(h) && Clock::now() > c.fadeUntil) {
                    c.watched = true;
                    c.endsBefore = ends.of(h);
                    const double len = engine.bytesToSeconds(h, engine.lengthBytes(h));
                    c.due = Clock::now() + std::chrono::milliseconds(long(len * 1000) + 1500);
                }
            } else if (op < 40) {
                engine.pause(h);
                c.watched = false;
            } else if (op < 48) {
                engine.play(h, false);
                c.watched = false;
            } else if (op < 56) {
                engine.stopChannel(h);
                c.watched = false;
            } else if (op < 66) {
                engine.setAttribute(h, Attribute::Volume, float(pick(101)) / 100.0f);
                engine.setAttribute(h, Attribute::Pan, float(int(pick(201)) - 100) / 100.0f);
            } else if (op < 74) {
                engine.glideAttribute(h, pick(2) ? Attribute::Volume : Attribute::Pan,
                                      float(pick(101)) / 100.0f, uint32_t(pick(2000)));
            } else if (op < 80) {
                const auto ms = uint32_t(pick(1000));
                engine.glideAttribute(h, Attribute::Volume, -1.0f, ms,
                                      pick(2) ? GlideCurve::Linear : GlideCurve::Logarithmic);
                // With room for a mixer that runs behind the clock (a sanitizer build).
                c.fadeUntil = Clock::now() + std::chrono::milliseconds(2 * ms + 2000);
                c.watched = false;
            } else if (op < 86) {
                engine.setMasterLevel(float(50 + pick(51)));
            } else if (op < 92) {
                engine.state(h);
                engine.positionBytes(h);
            } else {
                engine.freeChannel(h);
                channels.erase(channels.begin() + long(i));
            }
        }
        ++commands;
        ++heartbeat;
        for (Tracked& c : channels)
            if (c.watched && Clock::now() >= c.due) checkEnd(c);
        maxStallMs = std::max<long>(
            maxStallMs,
            long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(20)));
    }
    for (const Tracked& c : channels)
        engine.freeChannel(c.handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long rssEnd = residentKb();
    done = true;
    watchdog.join();
    engine.free();
    fs::remove_all(dir);
    std::printf("soak: %d s, seed %u: %ld commands, %ld files deleted or cut under a channel\n",
                seconds, seed, commands, deletions);
    std::printf("soak: ends checked %ld, lost %ld; slowest command %ld ms\n", checkedEnds, lost,
                maxStallMs);
    std::printf("soak: resident memory %ld kB at start, %ld kB after 20 s, %ld kB at the end\n",
                rssStart, rssAfterWarmUp, rssEnd);
    return lost == 0 ? 0 : 1;
}
