/*
 * Checks the engine's gains, glides, pan, looping, pause and output meter against sources whose
 * every sample is known. Each fixture writes a WAV into a temporary directory, opens it as a
 * stream on an offline engine and lets the test drive the mix with render calls. Each call returns
 * interleaved stereo frames, so index 2 * k is frame k's left sample and 2 * k + 1 its right.
 */
#include "fixtures.h"
#include "mixer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tambrel::audio;

namespace {

// A constant signal of 0.5 on both sides, so that gains can be read off sample by sample.
struct ConstantSource : ::testing::Test {
    void SetUp() override {
        path = dir.file("dc.wav");
        fixtures::generate(path, "aevalsrc=0.5|0.5:s=44100:d=2.5", {"-c:a", "pcm_f32le"});
        channel = oe.engine.createStream(path).value();
        ASSERT_NE(channel, 0u);
    }
    fixtures::TempDir dir;
    std::string path;
    fixtures::OfflineEngine oe;
    Handle channel = 0;
};

} // namespace

TEST_F(ConstantSource, LinearGlideIsSampleExact) {
    ASSERT_TRUE(oe.engine.play(channel, true));
    // 100 ms at 44100 is 4410 frames, and frame k's gain is 1 - (k + 1) / 4410, so frame 0 has
    // already taken one step down; k = 2204 gives 0.5 * 0.5 = 0.25.
    ASSERT_TRUE(oe.engine.glideAttribute(channel, Attribute::Volume, 0.0f, 100));
    const auto out = oe.render(5000);
    for (int k : {0, 1, 100, 2204, 4408})
        EXPECT_NEAR(out[size_t(2 * k)], 0.5 * (1.0 - (k + 1) / 4410.0), 1e-5) << k;
    // Frame 4409 is the glide's last, so it and every frame after it must be exactly 0, not just
    // near it.
    EXPECT_EQ(out[2 * 4409], 0.0f);
    EXPECT_EQ(out[2 * 4999], 0.0f);
    EXPECT_EQ(oe.engine.state(channel), ChannelState::Playing); // a glide to 0 does not stop
}

TEST_F(ConstantSource, LogarithmicGlideIsStraightInDecibels) {
    ASSERT_TRUE(oe.engine.setAttribute(channel, Attribute::Volume, 1.0f));
    ASSERT_TRUE(oe.engine.play(channel, true));
    ASSERT_TRUE(
        oe.engine.glideAttribute(channel, Attribute::Volume, 0.01f, 1000, GlideCurve::Logarithmic));
    // 1000 ms is 44100 frames, and the target 0.01 lies 40 dB down; k = 22049 is halfway, giving
    // 0.5 * 10^-1 = 0.05.
    const auto out = oe.render(44100);
    // -40 dB over 44100 frames: frame k sits at -40 * (k + 1) / 44100 dB.
    for (int k : {0, 11024, 22049, 33074}) {
        const double expected = 0.5 * std::pow(10.0, -2.0 * (k + 1) / 44100.0);
        EXPECT_NEAR(out[size_t(2 * k)], expected, expected * 1e-4) << k;
    }
    // The last frame lands on 0.5 * 0.01.
    EXPECT_NEAR(out[2 * 44099], 0.005, 1e-6);
}

TEST_F(ConstantSource, PanIsABalance) {
    // The volume of 0.8 puts both sides at 0.4, and pan only lowers the side it moves away from,
    // by 1 - |pan|. So -0.5 halves the right side to 0.2, 0.25 cuts the left side to 0.3, and 1.0
    // silences the left side.
    const std::pair<float, std::pair<double, double>> cases[] = {
        {0.0f, {0.4, 0.4}}, {-0.5f, {0.4, 0.2}}, {1.0f, {0.0, 0.4}}, {0.25f, {0.3, 0.4}}};
    for (const auto& [pan, expected] : cases) {
        // Each case starts from a stop so that play(true) begins afresh with the new attributes;
        // out[0] is held to 1e-6, so the start must not fade in.
        ASSERT_TRUE(oe.engine.stopChannel(channel));
        oe.render(1000); // past the stop's ramp
        ASSERT_TRUE(oe.engine.setAttribute(channel, Attribute::Volume, 0.8f));
        ASSERT_TRUE(oe.engine.setAttribute(channel, Attribute::Pan, pan));
        ASSERT_TRUE(oe.engine.play(channel, true));
        const auto out = oe.render(10);
        EXPECT_NEAR(out[0], expected.first, 1e-6) << pan;
        EXPECT_NEAR(out[1], expected.second, 1e-6) << pan;
    }
    // The values read back are the ones the last case set.
    float v = 0, p = 0;
    ASSERT_TRUE(oe.engine.getAttribute(channel, Attribute::Volume, v));
    ASSERT_TRUE(oe.engine.getAttribute(channel, Attribute::Pan, p));
    EXPECT_FLOAT_EQ(v, 0.8f);
    EXPECT_FLOAT_EQ(p, 0.25f);
}

TEST_F(ConstantSource, MasterLevelOfOneHundredIsFullLevel) {
    // On this scale 100 is unity gain, and 50 halves the 0.5 source; the change already shows in
    // the first frame rendered after it.
    ASSERT_TRUE(oe.engine.setMasterLevel(100.0f));
    ASSERT_TRUE(oe.engine.play(channel, true));
    EXPECT_NEAR(oe.render(4)[0], 0.5, 1e-6);
    ASSERT_TRUE(oe.engine.setMasterLevel(50.0f));
    EXPECT_NEAR(oe.render(4)[0], 0.25, 1e-6);
}

TEST_F(ConstantSource, FadeToMinusOneStopsTheChannel) {
    ASSERT_TRUE(oe.engine.play(channel, true));
    // A target of -1 over 50 ms (2205 frames) falls like a glide to 0, but the channel stops when
    // it ends; frame 1000 sits at 1 - 1001/2205 of the level.
    ASSERT_TRUE(oe.engine.glideAttribute(channel, Attribute::Volume, -1.0f, 50));
    const auto out = oe.render(4000);
    EXPECT_NEAR(out[2 * 1000], 0.5 * (1 - 1001 / 2205.0), 1e-5);
    EXPECT_EQ(out[2 * 2300], 0.0f);
    EXPECT_EQ(oe.engine.state(channel), ChannelState::Stopped);
    // It can be played again from the start.
    ASSERT_TRUE(oe.engine.setAttribute(channel, Attribute::Volume, 1.0f));
    ASSERT_TRUE(oe.engine.play(channel, true));
    EXPECT_NEAR(oe.render(4)[0], 0.5, 1e-6);
}

TEST_F(ConstantSource, GlidesRunWhilePausedAndZeroTimeAppliesAtOnce) {
    ASSERT_TRUE(oe.engine.play(channel, true));
    oe.render(10);
    ASSERT_TRUE(oe.engine.pause(channel));
    ASSERT_TRUE(oe.engine.glideAttribute(channel, Attribute::Volume, 0.2f, 10));
    // The channel stays paused for all 1000 frames, yet the volume reads 0.2 afterwards, so the
    // glide ran during the pause.
    oe.render(1000);
    float v = 0;
    ASSERT_TRUE(oe.engine.getAttribute(channel, Attribute::Volume, v));
    EXPECT_FLOAT_EQ(v, 0.2f);
    ASSERT_TRUE(oe.engine.glideAttribute(channel, Attribute::Pan, -1.0f, 0));
    ASSERT_TRUE(oe.engine.play(channel, false));
    const auto out = oe.render(1000); // the resume fades in over a few milliseconds
    // Once the resume ramp is over, the left side is 0.5 * 0.2 = 0.1 and the right side is 0,
    // because the zero-time pan of -1 took effect at once.
    EXPECT_NEAR(out[2 * 999], 0.1, 1e-6);
    EXPECT_NEAR(out[2 * 999 + 1], 0.0, 1e-6);
}

namespace {

// A ramp that counts frames: sample n holds (n mod 1000) / 2000 (below the limiter's knee).
struct RampSource : ::testing::Test {
    void SetUp() override {
        path = dir.file("ramp.wav");
        fixtures::generate(path, "aevalsrc=mod(n\\,1000)/2000:s=44100:d=1.5",
                           {"-c:a", "pcm_f32le"});
        channel = oe.engine.createStream(path).value();
        ASSERT_NE(channel, 0u);
        // Each frame is 8 bytes (two 4-byte floats), so 1.5 s at 44100 is 66150 frames.
        ASSERT_EQ(oe.engine.lengthBytes(channel) / 8, 66150);
    }
    // The value the source holds at a given frame of the file.
    static float expected(long frame) { return float(frame % 1000) / 2000.0f; }
    fixtures::TempDir dir;
    std::string path;
    fixtures::OfflineEngine oe;
    Handle channel = 0;
};

} // namespace

TEST_F(RampSource, LoopIsSeamlessAcrossManyPasses) {
    ASSERT_TRUE(oe.engine.setLooping(channel, true));
    ASSERT_TRUE(oe.engine.play(channel, true));
    const auto out = oe.render(66150 * 4 + 500);
    long mismatches = 0;
    for (long i = 0; i < long(out.size() / 2); ++i)
        if (std::abs(out[size_t(2 * i)] - expected(i % 66150)) > 1e-6) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(oe.engine.state(channel), ChannelState::Playing);
}

// Pause and resume ramp over a few milliseconds: the pause holds where its ramp ended and
// the resume carries on from exactly there.
TEST_F(RampSource, PauseAndResumeContinueWithoutAGap) {
    // The ramp length in frames, converted from the mixer's millisecond constant.
    const long ramp = 44100 * Mixer::kRampMs / 1000;
    ASSERT_TRUE(oe.engine.play(channel, true));
    oe.render(50000);
    ASSERT_TRUE(oe.engine.pause(channel));
    EXPECT_EQ(oe.engine.state(channel), ChannelState::Paused);
    const auto paused = oe.render(3000);
    for (long k = 0; k < ramp; ++k)
        EXPECT_LE(paused[size_t(2 * k)], expected(50000 + k) + 1e-6f);
    EXPECT_EQ(fixtures::rms(paused, 0, size_t(ramp)), 0.0);
    // The position has moved on by the ramp's frames, because the pause's fade-out used up source
    // as it played.
    EXPECT_EQ(oe.engine.positionBytes(channel), (50000 + ramp) * 8);
    ASSERT_TRUE(oe.engine.play(channel, false));
    const auto resumed = oe.render(1000);
    for (long k = 0; k < 1000; ++k) {
        const float full = expected(50000 + ramp + k);
        // During the resume ramp the output only rises towards the source; after it, the output
        // matches the source sample for sample.
        if (k < ramp)
            EXPECT_LE(resumed[size_t(2 * k)], full + 1e-6f);
        else
            EXPECT_NEAR(resumed[size_t(2 * k)], full, 1e-6);
    }
}

TEST_F(RampSource, RestartAfterTheEndPlaysFromTheStartAgain) {
    ASSERT_TRUE(oe.engine.play(channel, true));
    // 70000 frames runs past the 66150-frame end, so the channel has stopped by itself.
    oe.render(70000);
    EXPECT_EQ(oe.engine.state(channel), ChannelState::Stopped);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(oe.engine.play(channel, true));
        const auto out = oe.render(66150);
        long mismatches = 0;
        for (long i = 0; i < 66150; ++i)
            if (std::abs(out[size_t(2 * i)] - expected(i)) > 1e-6) ++mismatches;
        EXPECT_EQ(mismatches, 0) << pass;
        // Renders 0, 30000 and then 60000 frames more, so each restart begins from a different
        // point.
        oe.render(30000 * pass); // stop at different places
    }
}

// The output meter: a known tone on the offline renderer reads as its own peak on each side,
// what is read is taken (the next read without sound is 0), and silence reads 0.
TEST(OutputMeter, AKnownToneReadsAsItsPeakPerSide) {
    fixtures::TempDir dir;
    const std::string path = dir.file("tone.wav");
    // -12 dBFS on the left, -6 dBFS on the right.
    fixtures::generate(path, "aevalsrc=0.2512*sin(2*PI*1000*t)|0.5012*sin(2*PI*1000*t):s=44100:d=1",
                       {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    // Starting at -1 makes the zeros below prove that the read actually wrote to both values.
    float left = -1, right = -1;
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    const Handle channel = oe.engine.createStream(path).value();
    ASSERT_TRUE(oe.engine.play(channel, true));
    oe.render(4410);
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    EXPECT_NEAR(fixtures::toDb(left), -12.0, 0.1);
    EXPECT_NEAR(fixtures::toDb(right), -6.0, 0.1);
    ASSERT_TRUE(oe.engine.outputPeaks(left, right));
    EXPECT_EQ(left, 0.0f); // taken by the read before
    // A default-constructed engine, not the offline one, returns false from the meter.
    AudioEngine idle;
    EXPECT_FALSE(idle.outputPeaks(left, right));
}
