// The library under faults: files that go away or are damaged, sums past full scale, cuts
// and level jumps, glides of stopped channels, bursts of commands, and the reverb mix.
#include "fixtures.h"
#include "mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace tambrel::audio;

namespace {

// Notifications arrive on the engine's thread: a Calls must outlive the engine it listens to.
struct Calls {
    std::mutex mutex;
    std::vector<std::pair<SyncType, uint32_t>> seen;
    size_t count(SyncType type) {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(seen.begin(), seen.end(),
                                    [&](const auto& c) { return c.first == type; }));
    }
};

template <SyncType Type> void recordCall(Handle, Handle, uint32_t data, void* user) {
    auto* calls = static_cast<Calls*>(user);
    std::lock_guard lock(calls->mutex);
    calls->seen.emplace_back(Type, data);
}

// A 3 s tone on an offline engine, with a recorder of its notifications (declared before
// the engine, so that it outlives it).
struct ToneChannel {
    fixtures::TempDir dir;
    std::string path = dir.file("tone.wav");
    Calls calls;
    fixtures::OfflineEngine oe;
    Handle h = 0;
    ToneChannel() {
        fixtures::generate(path, "sine=frequency=440:duration=3");
        h = oe.engine.createStream(path);
    }
};

// Notifications travel through the notification thread: give it a moment.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

double largestStep(const std::vector<float>& out, int channel, size_t from = 1) {
    double step = 0;
    for (size_t i = std::max<size_t>(from, 1); i < out.size() / 2; ++i)
        step = std::max(step, double(std::fabs(out[2 * i + size_t(channel)] -
                                               out[2 * (i - 1) + size_t(channel)])));
    return step;
}

} // namespace

// A file deleted under a channel: the next pass that must read it again plays what the
// channel still holds, then ends as at its end; never a crash.
TEST(Faults, AFileThatGoesAwayEndsTheChannelInsteadOfCrashing) {
    for (const bool looping : {false, true}) {
        ToneChannel tone;
        auto& oe = tone.oe;
        auto& calls = tone.calls;
        const Handle h = tone.h;
        ASSERT_NE(h, 0u);
        oe.engine.setSync(h, SyncType::End, &recordCall<SyncType::End>, &calls);
        ASSERT_TRUE(oe.engine.setLooping(h, looping));
        ASSERT_TRUE(oe.engine.play(h, true));
        oe.render(44100 * 2); // past the first second held in memory
        std::filesystem::remove(tone.path);
        if (!looping) {
            ASSERT_TRUE(oe.engine.play(h, true)); // reopens the file
        }
        const auto out = oe.render(44100 * 8);
        EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped) << looping;
        EXPECT_EQ(AudioEngine::lastError(), kErrFileOpen) << looping;
        EXPECT_GT(fixtures::rms(out, 0, 0, 22050), 0.01) << looping; // what it still held
        EXPECT_EQ(fixtures::rms(out, 0, 44100 * 5), 0.0) << looping;
        settle();
        EXPECT_EQ(calls.count(SyncType::End), 1u) << looping;
        // Playing it again gives its first second once more, and ends again.
        ASSERT_TRUE(oe.engine.play(h, true));
        oe.render(44100 * 2);
        EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped) << looping;
    }
}

// Truncated or damaged in the middle: silence or the end, never a crash or a hang.
TEST(Faults, DamagedFilesPlayToAnEnd) {
    fixtures::TempDir dir;
    const std::string mp3 = dir.file("cut.mp3");
    fixtures::generate(mp3, "sine=frequency=440:duration=3");
    const std::string wav = dir.file("holes.wav");
    fixtures::generate(wav, "sine=frequency=440:duration=3");
    {
        std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100000);
        const std::vector<char> junk(20000, char(0x7f));
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    fixtures::OfflineEngine oe;
    const Handle cut = oe.engine.createStream(mp3);
    const Handle holes = oe.engine.createStream(wav);
    ASSERT_NE(cut, 0u);
    ASSERT_NE(holes, 0u);
    std::filesystem::resize_file(mp3, std::filesystem::file_size(mp3) / 2);
    ASSERT_TRUE(oe.engine.play(cut, true));
    ASSERT_TRUE(oe.engine.play(holes, true));
    oe.render(44100 * 4);
    EXPECT_EQ(oe.engine.state(cut), ChannelState::Stopped);
    EXPECT_EQ(oe.engine.state(holes), ChannelState::Stopped);
}

// Two full-level cues and a boosted band sum far past full scale; nothing leaves the
// mixer outside -1..+1.
TEST(Faults, TheMixNeverLeavesFullScale) {
    fixtures::TempDir dir;
    const std::string path = dir.file("full.wav");
    fixtures::generate(path, "aevalsrc=sin(2*PI*440*t):s=44100:d=1", {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    const Handle a = oe.engine.createStream(path);
    const Handle b = oe.engine.createStream(path);
    const Handle eq = oe.engine.addEffect(a, EffectType::PeakingEq, 1);
    ASSERT_TRUE(oe.engine.setEqParameters(eq, {440.0f, 12.0f, 15.0f}));
    ASSERT_TRUE(oe.engine.play(a, true));
    ASSERT_TRUE(oe.engine.play(b, true));
    const auto out = oe.render(30000);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_GE(*lo, -1.0f);
    EXPECT_LE(*hi, 1.0f);
    EXPECT_GT(*hi, 0.95f); // limited, not turned down
}

// Stop, pause, resume and a restart of a sounding full-scale sine step no further from one
// sample to the next than the sine itself does.
TEST(Faults, TransportCommandsDoNotClick) {
    fixtures::TempDir dir;
    const std::string path = dir.file("sine.wav");
    fixtures::generate(path, "aevalsrc=sin(2*PI*440*t):s=44100:d=3", {"-c:a", "pcm_f32le"});
    const double sineStep = 2 * 3.14159265358979 * 440 / 44100 * 1.0001;
    const std::pair<const char*, std::function<void(AudioEngine&, Handle)>> cases[] = {
        {"stop", [](AudioEngine& e, Handle h) { e.stopChannel(h); }},
        {"pause", [](AudioEngine& e, Handle h) { e.pause(h); }},
        {"restart", [](AudioEngine& e, Handle h) { e.play(h, true); }},
        {"pause and resume at once",
         [](AudioEngine& e, Handle h) {
             e.pause(h);
             e.play(h, false);
         }},
        {"zero-time fade",
         [](AudioEngine& e, Handle h) { e.glideAttribute(h, Attribute::Volume, -1.0f, 0); }}};
    for (const auto& [name, command] : cases) {
        fixtures::OfflineEngine oe;
        const Handle h = oe.engine.createStream(path);
        ASSERT_TRUE(oe.engine.play(h, true));
        auto out = oe.render(10007);
        command(oe.engine, h);
        const auto after = oe.render(3000);
        out.insert(out.end(), after.begin(), after.end());
        EXPECT_LE(largestStep(out, 0), sineStep) << name;
        EXPECT_LE(largestStep(out, 1), sineStep) << name;
    }
    // Resume after a pause.
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path);
    ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(10007);
    ASSERT_TRUE(oe.engine.pause(h));
    auto out = oe.render(2000);
    ASSERT_TRUE(oe.engine.play(h, false));
    const auto after = oe.render(3000);
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_LE(largestStep(out, 0), sineStep);
    EXPECT_GT(fixtures::rms(after, 0, 1000), 0.5);
}

// A direct level change is spread over the stop's ramp, and lands exactly on its value.
TEST(Faults, ALevelChangeMovesSmoothly) {
    fixtures::TempDir dir;
    const std::string path = dir.file("dc.wav");
    fixtures::generate(path, "aevalsrc=0.5|0.5:s=44100:d=2", {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path);
    ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(1000);
    ASSERT_TRUE(oe.engine.setAttribute(h, Attribute::Volume, 0.2f));
    const auto out = oe.render(2000);
    const long ramp = 44100L * Mixer::kRampMs / 1000;
    for (long k = 1; k < ramp; ++k)
        EXPECT_LE(out[size_t(2 * k)], out[size_t(2 * (k - 1))]) << k;
    EXPECT_GT(out[size_t(2 * (ramp - 2))], 0.1f + 1e-4f); // not there before the ramp's end
    EXPECT_NEAR(out[size_t(2 * ramp)], 0.1f, 1e-6);
    EXPECT_LE(largestStep(out, 0), 0.4 / double(ramp) * 1.01);
}

// A fade during a cross time: the cross's pan glide ends with the channel, so the fade is
// the one glide that reports its end.
TEST(Faults, AStoppedChannelsGlidesSendNothing) {
    ToneChannel tone;
    auto& oe = tone.oe;
    auto& calls = tone.calls;
    const Handle h = tone.h;
    oe.engine.setSync(h, SyncType::GlideDone, &recordCall<SyncType::GlideDone>, &calls);
    oe.engine.setSync(h, SyncType::End, &recordCall<SyncType::End>, &calls);
    ASSERT_TRUE(oe.engine.play(h, true));
    ASSERT_TRUE(oe.engine.glideAttribute(h, Attribute::Pan, 1.0f, 1000));
    ASSERT_TRUE(oe.engine.glideAttribute(h, Attribute::Volume, 0.5f, 1000));
    oe.render(4410);
    ASSERT_TRUE(oe.engine.glideAttribute(h, Attribute::Volume, -1.0f, 100));
    oe.render(44100 * 4);
    settle();
    {
        std::lock_guard lock(calls.mutex);
        ASSERT_EQ(calls.seen.size(), 1u);
        EXPECT_EQ(calls.seen[0].second, uint32_t(Attribute::Volume));
    }
    // A fade that outlasts the file's end: the end is reported, the fade never.
    calls.seen.clear();
    ASSERT_TRUE(oe.engine.setAttribute(h, Attribute::Volume, 1.0f));
    ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(44100 * 2);
    ASSERT_TRUE(oe.engine.glideAttribute(h, Attribute::Volume, -1.0f, 5000));
    oe.render(44100 * 6);
    settle();
    EXPECT_EQ(calls.count(SyncType::End), 1u);
    EXPECT_EQ(calls.count(SyncType::GlideDone), 0u);
}

// More commands at once than the queue holds: every one arrives, in order.
TEST(Faults, ABurstOfCommandsLosesNone) {
    fixtures::NoSoundEngine running(1);
    AudioEngine& engine = running.engine;
    const std::string& path = running.tone;
    const Handle h = engine.createStream(path);
    std::vector<Handle> spare;
    for (int i = 0; i < 20; ++i)
        spare.push_back(engine.createStream(path));
    for (int i = 0; i <= 20000; ++i)
        ASSERT_TRUE(engine.setAttribute(h, Attribute::Pan, float(i % 1000) / 1000.0f));
    for (Handle s : spare)
        ASSERT_TRUE(engine.freeChannel(s));
    ASSERT_TRUE(engine.setAttribute(h, Attribute::Volume, 0.25f));
    float volume = 0, pan = 0;
    for (int i = 0; i < 300 && volume != 0.25f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.getAttribute(h, Attribute::Volume, volume);
    }
    engine.getAttribute(h, Attribute::Pan, pan);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    EXPECT_TRUE(engine.free());
}

// The reverb is added to the direct sound: no mix setting mutes or lowers a cue.
TEST(Faults, ReverbKeepsTheDirectSoundAtFullLevel) {
    fixtures::TempDir dir;
    const std::string path = dir.file("burst.wav");
    // A tenth of a second of sine, then silence within the file.
    fixtures::generate(path, "aevalsrc=if(lt(t\\,0.1)\\,0.5*sin(2*PI*440*t)\\,0):s=44100:d=0.7",
                       {"-c:a", "pcm_f32le"});
    const auto play = [&](const ReverbParameters* params) {
        fixtures::OfflineEngine oe;
        const Handle h = oe.engine.createStream(path);
        if (params) {
            const Handle fx = oe.engine.addEffect(h, EffectType::Reverb, 1);
            EXPECT_TRUE(oe.engine.setReverbParameters(fx, *params));
        }
        oe.engine.play(h, true);
        return oe.render(30000);
    };
    const ReverbParameters noTime{0.0f, 0.0f, 0.0f, 0.001f};
    const ReverbParameters longTime{0.0f, 0.0f, 2000.0f, 0.5f};
    const auto dry = play(nullptr);
    const auto tight = play(&noTime);
    const auto wet = play(&longTime);
    for (size_t i = 0; i < dry.size(); ++i)
        ASSERT_NEAR(tight[i], dry[i], 1e-6) << i;
    // Before the first reflection the direct sound is untouched; after the burst a tail.
    for (size_t i = 0; i < 2 * 1300; ++i)
        ASSERT_EQ(wet[i], dry[i]) << i;
    EXPECT_EQ(fixtures::rms(dry, 0, 5000, 30000), 0.0);
    EXPECT_GT(fixtures::rms(wet, 0, 5000, 30000), 1e-3);
}
