// Plays a tone through the default output into a PulseAudio null sink and records the
// sink's monitor with parec: proof that sound really leaves the program.
#include "fixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace tambrel::audio;

namespace {
long fileSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return f ? long(f.tellg()) : 0;
}
} // namespace

TEST(SoundOutput, ToneReachesThePulseAudioSink) {
    if (fixtures::run({"pactl", "info"}) != 0) GTEST_SKIP() << "no PulseAudio server";
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    const std::string raw = dir.file("recorded.raw");
    fixtures::generate(wav, "sine=frequency=1000:duration=3,volume=4"); // lavfi sines peak at 1/8

    const std::vector<std::string> argv = {"parec",
                                           "--device=tambrel_null.monitor",
                                           "--format=float32le",
                                           "--rate=44100",
                                           "--channels=2",
                                           "--latency-msec=20",
                                           raw};
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t recorder = 0;
    ASSERT_EQ(posix_spawnp(&recorder, "parec", nullptr, nullptr, args.data(), environ), 0);
    // The tone starts once the recorder really records (a loaded machine may start it late).
    for (int i = 0; i < 500 && fileSize(raw) < 4410 * 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    {
        AudioEngine engine;
        const Status initialised = engine.init(1);
        ASSERT_TRUE(initialised) << initialised.error();
        ASSERT_TRUE(engine.start());
        const Handle h = engine.createStream(wav).value();
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(engine.play(h, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        engine.stop();
        engine.free();
    }
    kill(recorder, SIGINT);
    int status = 0;
    waitpid(recorder, &status, 0);

    std::vector<float> pcm;
    {
        std::ifstream f(raw, std::ios::binary);
        f.seekg(0, std::ios::end);
        const auto bytes = size_t(f.tellg());
        pcm.resize(bytes / sizeof(float));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(pcm.data()), long(pcm.size() * sizeof(float)));
    }
    ASSERT_GT(pcm.size(), size_t(44100)) << "nothing recorded";
    // The loudest second of the recording holds the tone.
    size_t best = 0;
    double bestRms = 0;
    for (size_t from = 0; from + 44100 <= pcm.size() / 2; from += 4410) {
        const double r = fixtures::rms(pcm, 0, from, from + 44100);
        if (r > bestRms) bestRms = r, best = from;
    }
    EXPECT_NEAR(fixtures::toDb(bestRms), fixtures::toDb(0.5 / std::sqrt(2.0)), 1.5);
    // The pitch from tenths of that second, the middle value: a slowed (sanitizer) build may
    // drop a few milliseconds once, which says nothing about the pitch.
    std::vector<double> pitches;
    for (size_t from = best; from + 4410 <= best + 44100; from += 4410)
        pitches.push_back(fixtures::frequency(pcm, 0, 44100, from, from + 4410));
    std::sort(pitches.begin(), pitches.end());
    EXPECT_NEAR(pitches[pitches.size() / 2], 1000.0, 5.0);
}

// Where a channel is as heard runs behind where the mixer is by what the sound server holds,
// reaches the file's end only after the mixer has stopped the channel, and stands where a
// pause made the sound stop.
TEST(SoundOutput, TheHeardPositionFollowsTheSink) {
    if (fixtures::run({"pactl", "info"}) != 0) GTEST_SKIP() << "no PulseAudio server";
    fixtures::TempDir dir;
    const std::string shortTone = dir.file("short.wav"), longTone = dir.file("long.wav");
    fixtures::generate(shortTone, "sine=frequency=440:duration=1");
    fixtures::generate(longTone, "sine=frequency=440:duration=5");
    AudioEngine engine;
    const Status initialised = engine.init(1);
    ASSERT_TRUE(initialised) << initialised.error();
    ASSERT_TRUE(engine.start());
    // The sink may have been suspended: it is measured once it really plays.
    for (int i = 0; i < 400 && engine.heardFrame() <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const Handle h = engine.createStream(shortTone).value();
    ASSERT_NE(h, 0u);
    const int64_t length = engine.lengthBytes(h);
    ASSERT_TRUE(engine.play(h, true));
    int64_t lastHeard = 0, mostBehind = 0;
    bool stoppedWhileHeard = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.stillSounds(h) && std::chrono::steady_clock::now() < until) {
        const int64_t heard = engine.heardPositionBytes(h);
        const int64_t mixed = engine.positionBytes(h);
        EXPECT_LE(heard, mixed);
        EXPECT_GE(heard, lastHeard - 8 * 44) << "the heard position went back by over 1 ms";
        lastHeard = std::max(lastHeard, heard);
        mostBehind = std::max(mostBehind, mixed - heard);
        stoppedWhileHeard |= engine.state(h) == ChannelState::Stopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(engine.stillSounds(h));
    EXPECT_EQ(engine.heardPositionBytes(h), length);
    EXPECT_TRUE(stoppedWhileHeard) << "the mixer's stop came no earlier than the sound's end";
    EXPECT_GT(mostBehind, 8 * 4410) << "never 0.1 s behind the mixer";

    const Handle paused = engine.createStream(longTone).value();
    ASSERT_TRUE(engine.play(paused, true));
    while (engine.heardPositionBytes(paused) < 8 * 22050)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(engine.pause(paused));
    while (engine.stillSounds(paused) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(engine.stillSounds(paused));
    EXPECT_EQ(engine.heardPositionBytes(paused), engine.positionBytes(paused));
    engine.free();
}
