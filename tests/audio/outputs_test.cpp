// The mix goes to named outputs: each channel is heard on its own output's channels only, an
// output's level moves the channels on it, a channel moves between outputs without a click,
// and a new layout keeps the channels as they were.
#include "fixtures.h"
#include "limiter.h"
#include "mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>

using namespace tambrel::audio;

namespace {

constexpr size_t kChannels = 6;
constexpr int kRamp = 44100 * Mixer::kRampMs / 1000;
constexpr float kMinus3Db = 0.70710678f;
using Levels = std::array<double, kChannels>;

// Four outputs, six channels: Mains 0-1, Surround 2-3, Phone 4, Sub 5.
OutputLayout fourOutputs() {
    return {{"Mains", 2}, {"Surround", 2}, {"Phone", 1}, {"Sub", 1}};
}

// Constant files (gains can be read off sample by sample) and a tone, on the offline renderer
// with the four outputs.
struct FourOutputs : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(oe.engine.setOutputLayout(fourOutputs()));
        ASSERT_EQ(oe.engine.outputChannelCount(), int(kChannels));
        const std::vector<std::string> floats = {"-c:a", "pcm_f32le"};
        fixtures::generate(stereo, "aevalsrc=0.5|0.5:s=44100:d=2.5", floats);
        fixtures::generate(sides, "aevalsrc=0.3|0.1:s=44100:d=2.5", floats);
        fixtures::generate(mono, "aevalsrc=0.4:s=44100:d=2.5", floats);
        fixtures::generate(tone, "sine=frequency=1000:sample_rate=44100:duration=2.5,volume=4",
                           floats);
    }
    Handle load(const std::string& path) {
        const Handle h = oe.engine.createStream(path).value();
        EXPECT_NE(h, 0u) << path;
        return h;
    }
    // Each channel's level over the frames from `from` on.
    static Levels levelsOf(const std::vector<float>& mix, size_t from) {
        Levels levels{};
        for (size_t c = 0; c < kChannels; ++c)
            levels[c] = fixtures::rmsOf(mix, kChannels, c, from);
        return levels;
    }
    static float at(const std::vector<float>& mix, size_t frame, size_t channel) {
        return mix[kChannels * frame + channel];
    }
    static void expectLevels(const Levels& got, const Levels& expected, double tolerance = 1e-5) {
        for (size_t c = 0; c < kChannels; ++c) {
            if (expected[c] == 0)
                EXPECT_EQ(got[c], 0.0) << "channel " << c;
            else
                EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
        }
    }

    fixtures::TempDir dir;
    std::string stereo = dir.file("stereo.wav"), sides = dir.file("sides.wav"),
                mono = dir.file("mono.wav"), tone = dir.file("tone.wav");
    fixtures::OfflineEngine oe;
};

} // namespace

// On a stereo output a channel plays as the stereo mix always did (a mono file centred, the
// pan a balance); on a mono output a mono file plays as it is, whatever its pan, and a stereo
// file's sides are summed at -3 dB. Every other channel of the mix stays silent.
TEST_F(FourOutputs, EachChannelIsHeardOnItsOutputOnly) {
    const double toneLevel = 0.5 / std::sqrt(2.0);
    const struct {
        const char* what;
        std::string file;
        int output;
        float pan;
        Levels expected;
        double tolerance = 1e-5;
    } cases[] = {
        {"a tone on the second output", tone, 1, 0.0f, {0, 0, toneLevel, toneLevel, 0, 0}, 1e-3},
        {"a stereo file on the second output", stereo, 1, 0.0f, {0, 0, 0.5, 0.5, 0, 0}},
        {"a stereo file panned on the second output", stereo, 1, -0.5f, {0, 0, 0.5, 0.25, 0, 0}},
        {"a mono file on the first output: centred", mono, 0, 0.0f, {0.4, 0.4, 0, 0, 0, 0}},
        {"a mono file panned on the first output", mono, 0, 0.5f, {0.2, 0.4, 0, 0, 0, 0}},
        {"a mono file on a mono output: as it is", mono, 2, 0.7f, {0, 0, 0, 0, 0.4, 0}},
        {"a stereo file on a mono output: -3 dB",
         sides,
         3,
         -1.0f,
         {0, 0, 0, 0, 0, (0.3 + 0.1) * kMinus3Db}},
        {"equal sides on a mono output", stereo, 2, 0.0f, {0, 0, 0, 0, 2 * 0.5 * kMinus3Db, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Handle h = load(c.file);
        ASSERT_TRUE(oe.engine.setChannelOutput(h, c.output));
        ASSERT_TRUE(oe.engine.setAttribute(h, Attribute::Pan, c.pan));
        ASSERT_TRUE(oe.engine.play(h, true));
        expectLevels(levelsOf(oe.render(4410), 0), c.expected, c.tolerance);
        ChannelInfo info;
        ASSERT_TRUE(oe.engine.channelInfo(h, info));
        EXPECT_EQ(info.output, c.output);
        EXPECT_EQ(info.channels, fourOutputs()[size_t(c.output)].width);
        ASSERT_TRUE(oe.engine.freeChannel(h));
        oe.render(2 * kRamp); // its free ramps out
    }
    const Handle h = load(mono);
    EXPECT_EQ(oe.engine.setChannelOutput(h, 4).error(), ErrIllegalParam);
    EXPECT_EQ(oe.engine.setChannelOutput(h, -1).error(), ErrIllegalParam);
    EXPECT_EQ(oe.engine.setChannelOutput(h + 100, 0).error(), ErrHandle);
}

// An output's level is a gain group: every channel on it, playing or started later, follows it
// over the dezipping ramp (no step larger than the ramp's), and the other outputs do not move.
TEST_F(FourOutputs, AnOutputsLevelMovesItsChannelsSmoothlyAndNoOthers) {
    const Handle mains = load(stereo), surround = load(stereo), phone = load(mono);
    ASSERT_TRUE(oe.engine.setChannelOutput(surround, 1));
    ASSERT_TRUE(oe.engine.setChannelOutput(phone, 2));
    for (const Handle h : {mains, surround, phone})
        ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(1000);
    ASSERT_TRUE(oe.engine.setOutputLevel(1, 0.5f));
    EXPECT_FLOAT_EQ(oe.engine.outputLevel(1), 0.5f);
    const auto out = oe.render(2000);
    const float step = 0.25f / float(kRamp) * 1.01f;
    for (size_t frame = 0; frame < 2000; ++frame) {
        for (const size_t c : {0u, 1u})
            ASSERT_EQ(at(out, frame, c), 0.5f) << frame;
        ASSERT_EQ(at(out, frame, 4), 0.4f) << frame;
        const float before = frame == 0 ? 0.5f : at(out, frame - 1, 2);
        ASSERT_LE(before - at(out, frame, 2), step) << frame;
        ASSERT_LE(at(out, frame, 2), before) << frame;
    }
    EXPECT_LT(at(out, 1, 2), 0.5f) << "the level moves at once";
    EXPECT_EQ(at(out, size_t(kRamp), 2), 0.25f) << "and is there after the ramp";
    expectLevels(levelsOf(out, size_t(kRamp)), {0.5, 0.5, 0.25, 0.25, 0.4, 0});
    // A channel that starts on the output later starts at its level.
    const Handle later = load(mono);
    ASSERT_TRUE(oe.engine.setChannelOutput(later, 1));
    ASSERT_TRUE(oe.engine.play(later, true));
    expectLevels(levelsOf(oe.render(1000), 0), {0.5, 0.5, 0.45, 0.45, 0.4, 0});

    EXPECT_EQ(oe.engine.setOutputLevel(4, 1.0f).error(), ErrIllegalParam);
    EXPECT_EQ(oe.engine.setOutputLevel(0, NAN).error(), ErrIllegalParam);
    EXPECT_EQ(oe.engine.outputLevel(4), -1.0f);
    ASSERT_TRUE(oe.engine.setOutputLevel(0, 7.0f)); // held to full level
    EXPECT_EQ(oe.engine.outputLevel(0), 1.0f);
}

// A playing channel moved to another output ramps out on the old one, then in on the new one,
// its file playing on: never on both at once, no step a 5 ms raised cosine does not make.
TEST_F(FourOutputs, AChannelMovedWhilePlayingRampsOutThereAndInHere) {
    const Handle h = load(stereo);
    ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(1000);
    ASSERT_TRUE(oe.engine.setChannelOutput(h, 1));
    const auto out = oe.render(2000);
    const float steepest = 0.5f * std::numbers::pi_v<float> / 2 / float(kRamp) * 1.05f;
    for (size_t frame = 1; frame < 2000; ++frame) {
        ASSERT_TRUE(at(out, frame, 0) == 0 || at(out, frame, 2) == 0) << frame;
        ASSERT_LE(at(out, frame, 0), at(out, frame - 1, 0)) << frame;
        ASSERT_GE(at(out, frame, 2), at(out, frame - 1, 2)) << frame;
        for (const size_t c : {0u, 2u})
            ASSERT_LE(std::fabs(at(out, frame, c) - at(out, frame - 1, c)), steepest) << frame;
    }
    EXPECT_GT(at(out, 0, 0), 0.49f) << "it ramps out from where it was";
    expectLevels(levelsOf(out, size_t(2 * kRamp)), {0, 0, 0.5, 0.5, 0, 0});
    EXPECT_EQ(oe.engine.positionBytes(h), 3000 * 8) << "the file played on";
    EXPECT_EQ(oe.engine.state(h), ChannelState::Playing);

    // A channel that does not sound moves at once: its start is heard there as it is.
    ASSERT_TRUE(oe.engine.stopChannel(h));
    oe.render(1000);
    ASSERT_TRUE(oe.engine.setChannelOutput(h, 3));
    ASSERT_TRUE(oe.engine.play(h, true));
    const auto moved = oe.render(100);
    EXPECT_FLOAT_EQ(at(moved, 0, 5), 2 * 0.5f * kMinus3Db);
    expectLevels(levelsOf(moved, 0), {0, 0, 0, 0, 0, 2 * 0.5 * kMinus3Db});
}

// A new layout while channels play and wait: each keeps its state, its place in its file and
// its notifications; one on an output the layout no longer has goes to output 0, and the
// outputs that remain keep their levels.
TEST_F(FourOutputs, ANewLayoutKeepsTheChannelsAsTheyWere) {
    const Handle onSub = load(stereo), onSurround = load(mono), paused = load(stereo);
    ASSERT_TRUE(oe.engine.setChannelOutput(onSub, 3));
    ASSERT_TRUE(oe.engine.setChannelOutput(onSurround, 1));
    ASSERT_TRUE(oe.engine.setOutputLevel(1, 0.5f));
    for (const Handle h : {onSub, onSurround, paused})
        ASSERT_TRUE(oe.engine.play(h, true));
    oe.render(1000);
    ASSERT_TRUE(oe.engine.pause(paused));
    oe.render(1000);
    const int64_t pausedAt = oe.engine.positionBytes(paused);
    struct Ended {
        int count = 0;
    } ended;
    ASSERT_TRUE(oe.engine.setSync(
        onSub, SyncType::End,
        [](Handle, Handle, uint32_t, void* user) { ++static_cast<Ended*>(user)->count; }, &ended));

    const OutputLayout two = {{"Mains", 2}, {"Phone", 1}};
    ASSERT_TRUE(oe.engine.setOutputLayout(two));
    EXPECT_EQ(oe.engine.outputLayout(), two);
    EXPECT_EQ(oe.engine.outputChannelCount(), 3);
    EXPECT_FLOAT_EQ(oe.engine.outputLevel(1), 0.5f);
    EXPECT_EQ(oe.engine.outputLevel(2), -1.0f);
    const auto out = oe.render(1000);
    ASSERT_EQ(out.size(), 3000u);
    // The stereo file on Mains, the mono one on Phone at that output's level.
    EXPECT_NEAR(fixtures::rmsOf(out, 3, 0), 0.5, 1e-5);
    EXPECT_NEAR(fixtures::rmsOf(out, 3, 1), 0.5, 1e-5);
    EXPECT_NEAR(fixtures::rmsOf(out, 3, 2), 0.2, 1e-5);
    ChannelInfo info;
    ASSERT_TRUE(oe.engine.channelInfo(onSub, info));
    EXPECT_EQ(info.output, 0);
    ASSERT_TRUE(oe.engine.channelInfo(onSurround, info));
    EXPECT_EQ(info.output, 1);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(oe.engine.state(onSub), ChannelState::Playing);
    EXPECT_EQ(oe.engine.state(paused), ChannelState::Paused);
    EXPECT_EQ(oe.engine.positionBytes(paused), pausedAt);
    EXPECT_EQ(oe.engine.positionBytes(onSub), 3000 * 8);

    oe.render(44100 * 3);
    ASSERT_TRUE(oe.engine.settleNotifications());
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(oe.engine.state(onSub), ChannelState::Stopped);
}

// A layout is taken before the output is opened (and the offline renderer then writes its
// channels), and one that the mix cannot go to is refused, leaving the layout as it was.
TEST(Outputs, ALayoutIsTakenBeforeInitAndABadOneIsRefused) {
    AudioEngine engine;
    EXPECT_EQ(engine.outputLayout(), DefaultOutputLayout());
    EXPECT_EQ(engine.outputChannelCount(), 2);
    ASSERT_TRUE(engine.setOutputLayout(fourOutputs()));
    ASSERT_TRUE(engine.setOutputLevel(2, 0.25f));
    ASSERT_TRUE(engine.init(kOfflineDevice));
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.outputChannelCount(), int(kChannels));
    EXPECT_FLOAT_EQ(engine.outputLevel(2), 0.25f);
    std::vector<float> out(kChannels * 100 + 1, 7.0f);
    ASSERT_TRUE(engine.render(out.data(), 100));
    EXPECT_EQ(std::count(out.begin(), out.end() - 1, 0.0f), long(kChannels * 100));
    EXPECT_EQ(out.back(), 7.0f) << "written past the mix's channels";

    const OutputLayout bad[] = {
        {},
        {{"Mains", 0}},
        {{"Mains", 3}},
        {{"Mains", 2}, {"Phone", -1}},
        OutputLayout(size_t(kMaxOutputChannels / 2 + 1), OutputBus{"Pair", 2}),
    };
    for (const OutputLayout& layout : bad)
        EXPECT_EQ(engine.setOutputLayout(layout).error(), ErrIllegalParam) << layout.size();
    EXPECT_EQ(engine.outputLayout(), fourOutputs());
    EXPECT_TRUE(engine.setOutputLayout(OutputLayout(size_t(kMaxOutputChannels), {"Mono", 1})));
    EXPECT_EQ(engine.outputChannelCount(), kMaxOutputChannels);
}

// Each output has its meter, read and reset as the whole output's was (a mono one gives its
// peak on both sides), and its limiter: a loud cue on one output turns down that output alone.
TEST_F(FourOutputs, EachOutputHasItsOwnMeterAndLimiter) {
    const std::string loud = dir.file("loud.wav");
    fixtures::generate(loud, "aevalsrc=2*sin(2*PI*200*t):s=44100:d=1", {"-c:a", "pcm_f32le"});
    const Handle onMains = load(stereo), onPhone = load(mono), onSub = load(loud);
    ASSERT_TRUE(oe.engine.setChannelOutput(onPhone, 2));
    ASSERT_TRUE(oe.engine.setChannelOutput(onSub, 3));
    for (const Handle h : {onMains, onPhone, onSub})
        ASSERT_TRUE(oe.engine.play(h, true));
    const auto out = oe.render(4410);
    float left = -1, right = -1;
    ASSERT_TRUE(oe.engine.outputPeaks(0, left, right));
    EXPECT_FLOAT_EQ(left, 0.5f);
    EXPECT_FLOAT_EQ(right, 0.5f);
    ASSERT_TRUE(oe.engine.outputPeaks(2, left, right));
    EXPECT_FLOAT_EQ(left, 0.4f);
    EXPECT_FLOAT_EQ(right, 0.4f);
    ASSERT_TRUE(oe.engine.outputPeaks(1, left, right));
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    ASSERT_TRUE(oe.engine.outputPeaks(3, left, right));
    EXPECT_EQ(left, 1.0f) << "the limiter worked hard on it";
    ASSERT_TRUE(oe.engine.outputPeaks(3, left, right));
    EXPECT_EQ(left, 0.0f) << "taken by the read before";
    EXPECT_EQ(oe.engine.outputPeaks(4, left, right).error(), ErrIllegalParam);
    // The loud output alone is turned down.
    float loudest = 0;
    for (size_t frame = 0; frame < 4410; ++frame) {
        ASSERT_EQ(at(out, frame, 0), 0.5f) << frame;
        ASSERT_EQ(at(out, frame, 4), 0.4f) << frame;
        loudest = std::max(loudest, std::fabs(at(out, frame, 5)));
    }
    EXPECT_LE(loudest, Limiter::kCeiling);
    EXPECT_GT(loudest, 0.9f);
}

// On a device's clock ("No sound"), a new layout while a channel plays opens the output again
// with the new channel count: the channel plays on to its end and says so once.
TEST(Outputs, ANewLayoutWhilePlayingOpensTheOutputAgainUnderTheChannel) {
    fixtures::NoSoundEngine ns(0.5);
    struct Ended {
        std::atomic<int> count{0};
    } ended;
    const Handle h = ns.engine.createStream(ns.tone).value();
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(ns.engine.setSync(
        h, SyncType::End,
        [](Handle, Handle, uint32_t, void* user) { ++static_cast<Ended*>(user)->count; }, &ended));
    ASSERT_TRUE(ns.engine.play(h, true));
    for (int i = 0; i < 300 && ns.engine.positionBytes(h) < ns.engine.lengthBytes(h) / 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ns.engine.setOutputLayout(fourOutputs()));
    ASSERT_TRUE(ns.engine.setChannelOutput(h, 3));
    EXPECT_FALSE(ns.engine.outputLost());
    for (int i = 0; i < 400 && ended.count == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ns.engine.state(h), ChannelState::Stopped);
    EXPECT_EQ(ns.engine.positionBytes(h), ns.engine.lengthBytes(h));
}
