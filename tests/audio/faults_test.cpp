// The library under faults: files that go away or are damaged, sums past full scale, cuts
// and level jumps, glides of stopped channels, bursts of commands, and the reverb mix.
#include "fixtures.h"
#include "limiter.h"
#include "mixer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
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
        h = oe.engine.createStream(path).value();
    }
};

// Notifications travel through the notification thread: give it a moment.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// -0.3 dBFS: no sample of the output goes above it.
const float kCeiling = float(std::pow(10.0, -0.3 / 20));

// A float WAV of stereo frames as given (any bit pattern, NaN and infinity included).
void writeFloatWav(const std::string& path, const std::vector<float>& stereo) {
    const auto u32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const auto bytes = uint32_t(stereo.size() * sizeof(float));
    std::string w = "RIFF";
    u32(w, 36 + bytes);
    w += "WAVEfmt ";
    u32(w, 16);
    u32(w, 3 | (2u << 16)); // IEEE float, two channels
    u32(w, 44100);
    u32(w, 44100 * 8);
    u32(w, 8 | (32u << 16)); // block align 8, 32 bits
    w += "data";
    u32(w, bytes);
    std::string data(bytes, '\0');
    std::memcpy(data.data(), stereo.data(), bytes);
    std::ofstream(path, std::ios::binary) << w << data;
}

// Amplitude of the `hz` component of the left side over [from, to).
double amplitudeAt(const std::vector<float>& stereo, double hz, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * 3.14159265358979 * hz * double(i) / 44100;
        re += stereo[2 * i] * std::cos(w);
        im += stereo[2 * i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

double meanOf(const std::vector<float>& stereo, size_t from) {
    double sum = 0;
    for (size_t i = 2 * from; i < stereo.size(); ++i)
        sum += stereo[i];
    return sum / double(stereo.size() - 2 * from);
}

bool allFinite(const std::vector<float>& out) {
    return std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); });
}

// The longest run of equal samples above half scale on either side: a flat top.
size_t longestFlatRun(const std::vector<float>& out) {
    size_t longest = 0;
    for (size_t side = 0; side < 2; ++side) {
        size_t run = 1;
        for (size_t i = 2 + side; i < out.size(); i += 2) {
            run = out[i] == out[i - 2] && std::fabs(out[i]) > 0.5f ? run + 1 : 1;
            longest = std::max(longest, run);
        }
    }
    return longest;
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
        EXPECT_EQ(oe.engine.channelError(h), ErrFileOpen) << looping;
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
    const Handle cut = oe.engine.createStream(mp3).value();
    const Handle holes = oe.engine.createStream(wav).value();
    ASSERT_NE(cut, 0u);
    ASSERT_NE(holes, 0u);
    std::filesystem::resize_file(mp3, std::filesystem::file_size(mp3) / 2);
    ASSERT_TRUE(oe.engine.play(cut, true));
    ASSERT_TRUE(oe.engine.play(holes, true));
    oe.render(44100 * 4);
    EXPECT_EQ(oe.engine.state(cut), ChannelState::Stopped);
    EXPECT_EQ(oe.engine.state(holes), ChannelState::Stopped);
}

// A file that yields less than its exact length says (damaged past a point, cut short behind
// its header's back, its data lost in the middle) ends where its sound does and says why,
// rather than playing the silence of what it lost; a file that simply ends, or whose
// container's length follows what it holds, plays to its end without a word.
TEST(Faults, ACutShortOrDamagedFileEndsWhereItsSoundDoesAndSaysWhy) {
    enum class Damage { None, CutAt, JunkFrom, ZeroesBetween };
    const struct {
        const char* file;
        std::vector<std::string> codec;
        Damage damage;
        double from, to; // of the file's bytes
        bool said;
    } cases[] = {
        {"whole.flac", {}, Damage::None, 0, 0, false},
        {"whole.opus", {"-c:a", "libopus"}, Damage::None, 0, 0, false},
        {"cut.wav", {}, Damage::CutAt, 0.5, 0, false}, // the length follows the file
        {"cut.aiff", {}, Damage::CutAt, 0.5, 0, true},
        {"cut-in-first-second.aiff", {}, Damage::CutAt, 0.1, 0, true},
        {"junk.flac", {}, Damage::JunkFrom, 0.5, 0, true},
        // Counted frame by frame, its length is what it holds: it plays that and ends.
        {"junk.mp3", {}, Damage::JunkFrom, 0.1, 0, false},
        {"hole.opus", {"-c:a", "libopus"}, Damage::ZeroesBetween, 0.3, 0.6, true},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        fixtures::generate(path, "sine=frequency=440:duration=3", c.codec);
        const auto bytes = std::filesystem::file_size(path);
        const auto at = [&](double part) { return std::streamoff(double(bytes) * part); };
        if (c.damage == Damage::CutAt) std::filesystem::resize_file(path, uintmax_t(at(c.from)));
        if (c.damage == Damage::JunkFrom || c.damage == Damage::ZeroesBetween) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(at(c.from));
            const std::streamoff end =
                c.damage == Damage::JunkFrom ? std::streamoff(bytes) : at(c.to);
            std::vector<char> fill(size_t(end - at(c.from)));
            std::mt19937 noise(7);
            if (c.damage == Damage::JunkFrom)
                for (char& b : fill)
                    b = char(noise() & 0xff);
            f.write(fill.data(), std::streamsize(fill.size()));
        }
        fixtures::OfflineEngine oe;
        const Handle h = oe.engine.createStream(path).value();
        ASSERT_NE(h, 0u) << c.file;
        ASSERT_TRUE(oe.engine.play(h, true));
        constexpr int kBlock = 1024;
        int lastLoud = -1, stoppedAt = -1;
        for (int block = 0; block < 5 * 44100 / kBlock && stoppedAt < 0; ++block) {
            const auto out = oe.render(kBlock);
            if (fixtures::rms(out, 0) > 0.01) lastLoud = block;
            if (oe.engine.state(h) == ChannelState::Stopped) stoppedAt = block;
        }
        ASSERT_GE(stoppedAt, 0) << c.file << " never ended";
        EXPECT_EQ(oe.engine.channelError(h), c.said ? ErrFileFormat : Ok) << c.file;
        EXPECT_GT(lastLoud, 0) << c.file;
        // No more than a fifth of a second of silence before the end.
        EXPECT_LE((stoppedAt - lastLoud) * kBlock, 44100 / 5) << c.file;
    }
}

// Two full-level cues and a boosted band sum far past full scale; nothing leaves the
// mixer above -0.3 dBFS, with the look-ahead and without.
TEST(Faults, TheMixNeverLeavesFullScale) {
    fixtures::TempDir dir;
    const std::string path = dir.file("full.wav");
    fixtures::generate(path, "aevalsrc=sin(2*PI*440*t):s=44100:d=1", {"-c:a", "pcm_f32le"});
    for (const int lookAhead : {0, 1}) {
        fixtures::OfflineEngine oe;
        ASSERT_TRUE(oe.engine.setSetting(Setting::LimiterLookAhead, lookAhead));
        const Handle a = oe.engine.createStream(path).value();
        const Handle b = oe.engine.createStream(path).value();
        const Handle eq = oe.engine.addEffect(a, EffectType::PeakingEq, 1).value();
        ASSERT_TRUE(oe.engine.setEqParameters(eq, {440.0f, 12.0f, 15.0f}));
        ASSERT_TRUE(oe.engine.play(a, true));
        ASSERT_TRUE(oe.engine.play(b, true));
        const auto out = oe.render(30000);
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*lo, -kCeiling) << lookAhead;
        EXPECT_LE(*hi, kCeiling) << lookAhead;
        EXPECT_GT(*hi, 0.95f) << lookAhead; // limited, not turned down
    }
}

// Thunder: an 80 Hz rumble at level 100 with +12 dB at 80 Hz, three times full scale. With
// the look-ahead a device gets, no sample goes above -0.3 dBFS and none is flat-topped; the
// meter reads full scale (its clip mark: the limiter worked hard). A loud tone that needs no
// limiting passes untouched and leaves the mark off.
TEST(Faults, TheLimiterHoldsThunderBelowFullScaleWithoutFlatTops) {
    fixtures::TempDir dir;
    const std::string thunder = dir.file("thunder.wav");
    fixtures::generate(thunder,
                       "aevalsrc=(0.8*sin(2*PI*80*t)+0.2*sin(2*PI*53*t))*exp(-1.5*t):s=44100:d=2",
                       {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    ASSERT_TRUE(oe.engine.setSetting(Setting::LimiterLookAhead, 1));
    EXPECT_EQ(oe.engine.getSetting(Setting::LimiterLookAhead), 1);
    const Handle h = oe.engine.createStream(thunder).value();
    const Handle eq = oe.engine.addEffect(h, EffectType::PeakingEq, 1).value();
    ASSERT_TRUE(oe.engine.setEqParameters(eq, {80.0f, 12.0f, 12.0f}));
    ASSERT_TRUE(oe.engine.setAttribute(h, Attribute::Volume, 1.0f));
    ASSERT_TRUE(oe.engine.play(h, true));
    const auto out = oe.render(44100 * 2);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_LE(std::max(-*lo, *hi), kCeiling);
    EXPECT_GT(std::max(-*lo, *hi), 0.9f); // limited, not turned down
    EXPECT_LE(longestFlatRun(out), 1u);
    float left = 0, right = 0;
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    EXPECT_EQ(left, 1.0f);
    EXPECT_EQ(right, 1.0f);

    const std::string tone = dir.file("tone.wav");
    fixtures::generate(tone, "aevalsrc=0.9*sin(2*PI*440*t):s=44100:d=1", {"-c:a", "pcm_f32le"});
    const Handle t = oe.engine.createStream(tone).value();
    oe.engine.freeChannel(h);
    oe.render(44100); // the limiter lets go of the thunder
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    ASSERT_TRUE(oe.engine.play(t, true));
    const auto plain = oe.render(22050);
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    EXPECT_NEAR(left, 0.9f, 1e-3);
    EXPECT_NEAR(fixtures::toDb(fixtures::rms(plain, 0, 441, 22050)),
                fixtures::toDb(0.9 / std::sqrt(2.0)), 0.01);
}

// The look-ahead delays the mix by its own length and no more: a start comes out 1.5 ms
// after the frame it was mixed at.
TEST(Faults, TheLimitersLookAheadDelaysTheMixByItsLengthOnly) {
    fixtures::TempDir dir;
    const std::string path = dir.file("dc.wav");
    fixtures::generate(path, "aevalsrc=0.5|0.5:s=44100:d=1", {"-c:a", "pcm_f32le"});
    const size_t delay = size_t(std::lround(44100 * Limiter::kLookAheadMs / 1000));
    for (const int lookAhead : {0, 1}) {
        fixtures::OfflineEngine oe;
        ASSERT_TRUE(oe.engine.setSetting(Setting::LimiterLookAhead, lookAhead));
        const Handle h = oe.engine.createStream(path).value();
        oe.render(1000);
        ASSERT_TRUE(oe.engine.play(h, true));
        const auto out = oe.render(1000);
        const auto first =
            size_t(std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) -
                   out.begin()) /
            2;
        EXPECT_EQ(first, lookAhead ? delay : 0u);
        EXPECT_EQ(out[2 * (first + 10)], 0.5f); // and untouched
    }
}

// A limiter taken back over frames it handed out gives them again from the same state: the
// same frames for the same input, and frames within the ceiling for a louder one.
TEST(Faults, ARewoundLimiterGivesTheFramesAgain) {
    Limiter limiter(44100);
    std::vector<float> in(2 * 8192);
    for (size_t i = 0; i < in.size() / 2; ++i)
        in[2 * i] = in[2 * i + 1] = float(1.5 * std::sin(0.02 * double(i)) * (i % 3000 < 1500));
    std::vector<float> once = in;
    for (size_t done = 0; done < 8192; done += 512)
        limiter.process(once.data() + 2 * done, 512);
    std::vector<float> again(in.end() - 2 * 3000, in.end());
    limiter.rewind(3000);
    limiter.process(again.data(), 3000);
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_NEAR(again[i], once[once.size() - 6000 + i], 1e-6) << i;
    std::vector<float> louder(2 * 3000, 3.0f);
    limiter.rewind(3000);
    limiter.process(louder.data(), 3000);
    for (float x : louder)
        ASSERT_LE(std::fabs(x), kCeiling);
}

// A GO made in audio already limited and handed out (the output mixes it into its queue and
// limits that part again) comes out as from a mixer that got it in time: the limiter takes
// those frames back and limits them anew, still within the ceiling.
TEST(Faults, AGoMadeInQueuedAudioIsLimitedAsIfInTime) {
    fixtures::TempDir dir;
    const std::string bed = dir.file("bed.wav"), go = dir.file("go.wav");
    fixtures::generate(bed, "aevalsrc=0.9*sin(2*PI*220*t):s=44100:d=2", {"-c:a", "pcm_f32le"});
    fixtures::generate(go, "aevalsrc=0.9*sin(2*PI*880*t):s=44100:d=2", {"-c:a", "pcm_f32le"});
    constexpr size_t kAt = 4096, kQueued = 3000, kAfter = 2048;
    const auto channels = [&](Mixer& m, Handle first) {
        auto b = fixtures::mixerChannel(bed, first);
        auto g = fixtures::mixerChannel(go, first + 1);
        m.enqueue({Command::Op::AddChannel, b.get()});
        m.enqueue({Command::Op::AddChannel, g.get()});
        m.enqueue({Command::Op::Play, b.get()});
        return std::pair{std::move(b), std::move(g)};
    };
    Mixer reference(44100);
    const auto [bedA, goA] = channels(reference, 1);
    std::vector<float> expected(2 * (kAt + kQueued + kAfter));
    reference.render(expected.data(), kAt);
    reference.enqueue({Command::Op::Play, goA.get()});
    reference.render(expected.data() + 2 * kAt, kQueued + kAfter);

    Mixer mixer(44100);
    const auto [bedB, goB] = channels(mixer, 3);
    std::vector<float> got(2 * (kAt + kQueued + kAfter)), sum(2 * (kAt + kQueued));
    mixer.renderSum(sum.data(), kAt + kQueued);
    std::copy(sum.begin(), sum.end(), got.begin());
    mixer.finish(got.data(), sum.size() / 2); // handed out
    mixer.enqueue({Command::Op::Play, goB.get()});
    std::vector<float> late(sum.end() - 2 * kQueued, sum.end());
    ASSERT_GT(mixer.changeLate(late.data(), kQueued), 0u);
    mixer.finish(late.data(), late.size() / 2); // written again over the queued part
    std::copy(late.begin(), late.end(), got.begin() + 2 * kAt);
    mixer.render(got.data() + 2 * (kAt + kQueued), kAfter);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], expected[i], 1e-5) << i;
        ASSERT_LE(std::fabs(got[i]), kCeiling) << i;
    }
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.95f); // both sound, limited
}

// A channel that gives samples that are no numbers (or far past full scale) is muted and
// reported once; the bed on another channel plays on, the output stays finite and has no DC.
TEST(Faults, ABrokenChannelIsMutedAndTheRestPlaysOn) {
    fixtures::TempDir dir;
    const std::string bed = dir.file("bed.wav");
    fixtures::generate(bed, "aevalsrc=0.25*sin(2*PI*300*t):s=44100:d=2", {"-c:a", "pcm_f32le"});
    const std::pair<const char*, float> cases[] = {{"NaN", std::nanf("")},
                                                   {"infinity", INFINITY},
                                                   {"minus infinity", -INFINITY},
                                                   {"1e30", 1e30f}};
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        // A tone, then from 0.2 s on the bad value on the left side.
        std::vector<float> frames(2 * 44100);
        for (size_t i = 0; i < 44100; ++i) {
            frames[2 * i] =
                i < 8820 ? 0.25f * float(std::sin(2 * 3.14159265 * 1000 * double(i) / 44100)) : bad;
            frames[2 * i + 1] = 0.0f;
        }
        const std::string broken = dir.file("broken.wav");
        writeFloatWav(broken, frames);
        Calls calls;
        fixtures::OfflineEngine oe;
        const Handle b = oe.engine.createStream(bed).value();
        const Handle h = oe.engine.createStream(broken).value();
        ASSERT_NE(h, 0u);
        oe.engine.setSync(h, SyncType::Muted, &recordCall<SyncType::Muted>, &calls);
        ASSERT_TRUE(oe.engine.play(b, true));
        ASSERT_TRUE(oe.engine.play(h, true));
        const auto out = oe.render(44100);
        ASSERT_TRUE(oe.engine.settleNotifications());
        EXPECT_EQ(calls.count(SyncType::Muted), 1u);
        EXPECT_TRUE(allFinite(out));
        EXPECT_NEAR(fixtures::toDb(amplitudeAt(out, 300, 13230, 44100)), fixtures::toDb(0.25), 0.1);
        EXPECT_LT(amplitudeAt(out, 1000, 13230, 44100), 1e-4); // muted
        EXPECT_LT(std::fabs(meanOf(out, 13230)), 1e-3);
    }
}

// An EQ band's gain past any range (a damaged record) is held within the band's range: the
// cue plays boosted or cut, the bed on another channel plays on, and the output has no DC.
TEST(Faults, AnEqGainOutOfRangeNeverSilencesTheMix) {
    fixtures::TempDir dir;
    const std::string bed = dir.file("bed.wav");
    fixtures::generate(bed, "aevalsrc=0.25*sin(2*PI*300*t):s=44100:d=2", {"-c:a", "pcm_f32le"});
    const std::string cue = dir.file("cue.wav");
    fixtures::generate(cue, "aevalsrc=0.25*sin(2*PI*1000*t):s=44100:d=2", {"-c:a", "pcm_f32le"});
    for (const float gain : {float(INT_MAX), float(INT_MIN), 1000.0f, -1000.0f}) {
        SCOPED_TRACE(gain);
        Calls calls;
        fixtures::OfflineEngine oe;
        const Handle b = oe.engine.createStream(bed).value();
        const Handle h = oe.engine.createStream(cue).value();
        oe.engine.setSync(h, SyncType::Muted, &recordCall<SyncType::Muted>, &calls);
        const Handle eq = oe.engine.addEffect(h, EffectType::PeakingEq, 1).value();
        ASSERT_TRUE(oe.engine.setEqParameters(eq, {1000.0f, 12.0f, gain}));
        ASSERT_TRUE(oe.engine.play(b, true));
        ASSERT_TRUE(oe.engine.play(h, true));
        const auto out = oe.render(44100);
        ASSERT_TRUE(oe.engine.settleNotifications());
        EXPECT_EQ(calls.count(SyncType::Muted), 0u);
        EXPECT_TRUE(allFinite(out));
        // +15 dB: the limiter turns the sum down, the bed with it, but never away.
        EXPECT_GT(fixtures::toDb(amplitudeAt(out, 300, 4410, 44100)), fixtures::toDb(0.25) - 6);
        const double cueDb = fixtures::toDb(amplitudeAt(out, 1000, 4410, 44100));
        EXPECT_GT(cueDb, gain > 0 ? fixtures::toDb(0.25) : -40.0);
        EXPECT_LT(cueDb, gain > 0 ? 0.0 : fixtures::toDb(0.25) - 14);
        EXPECT_LT(std::fabs(meanOf(out, 4410)), 1e-3);
    }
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
        const Handle h = oe.engine.createStream(path).value();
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
    const Handle h = oe.engine.createStream(path).value();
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
    const Handle h = oe.engine.createStream(path).value();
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
    const Handle h = engine.createStream(path).value();
    std::vector<Handle> spare;
    for (int i = 0; i < 20; ++i)
        spare.push_back(engine.createStream(path).value());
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
        const Handle h = oe.engine.createStream(path).value();
        if (params) {
            const Handle fx = oe.engine.addEffect(h, EffectType::Reverb, 1).value();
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
