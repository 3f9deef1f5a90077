#include "fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tambrel::audio;

namespace {

// Level in dB of a sine of `hz` through one EQ band at 1000 Hz, 12 semitones, +gain.
double eqResponse(double hz, float gain) {
    fixtures::TempDir dir;
    const std::string path = dir.file("sine.wav");
    fixtures::generate(path, "sine=frequency=" + std::to_string(hz) + ":duration=1.2,volume=0.25",
                       {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    const Handle fx = oe.engine.addEffect(h, EffectType::PeakingEq, 1).value();
    EXPECT_TRUE(oe.engine.setEqParameters(fx, {1000.0f, 12.0f, gain}));
    oe.engine.play(h, true);
    const auto out = oe.render(44100);
    return fixtures::toDb(fixtures::rms(out, 0, 11025, 44100) / (0.125 * 0.25 / std::sqrt(2.0)));
}

// Decay time in seconds measured from the output's energy decay curve (Schroeder),
// between -5 and -25 dB, of a reverb fed a burst of a sine at `hz`.
double decayTime(double hz, float timeMs, float ratio) {
    fixtures::TempDir dir;
    const std::string path = dir.file("burst.wav");
    fixtures::generate(path,
                       "aevalsrc=if(lt(t\\,0.05)\\,0.5*sin(2*PI*" + std::to_string(hz) +
                           "*t)\\,0):s=44100:d=4",
                       {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    const Handle fx = oe.engine.addEffect(h, EffectType::Reverb, 1).value();
    EXPECT_TRUE(oe.engine.setReverbParameters(fx, {0.0f, 0.0f, timeMs, ratio}));
    oe.engine.play(h, true);
    const auto out = oe.render(4 * 44100);
    std::vector<double> energy(out.size() / 2);
    double total = 0;
    for (size_t i = energy.size(); i-- > 2205;) {
        total += double(out[2 * i]) * out[2 * i] + double(out[2 * i + 1]) * out[2 * i + 1];
        energy[i] = total;
    }
    const double start = energy[2205];
    long t5 = -1, t25 = -1;
    for (size_t i = 2205; i < energy.size(); ++i) {
        const double db = 10 * std::log10(std::max(energy[i], 1e-30) / start);
        if (t5 < 0 && db <= -5) t5 = long(i);
        if (t25 < 0 && db <= -25) t25 = long(i);
    }
    if (t5 < 0 || t25 < 0) return -1;
    return 3.0 * double(t25 - t5) / 44100.0; // 20 dB of decay, scaled to 60 dB
}

// The reverb's answer to a click (half scale, under the limiter), `seconds` long, through a
// reverb added at full level.
std::vector<float> impulseResponse(float timeMs, float ratio, double seconds) {
    fixtures::TempDir dir;
    const std::string path = dir.file("click.wav");
    fixtures::generate(path, "aevalsrc=if(eq(n\\,0)\\,0.5\\,0):s=44100:d=0.1",
                       {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    const Handle fx = oe.engine.addEffect(h, EffectType::Reverb, 1).value();
    EXPECT_TRUE(oe.engine.setReverbParameters(fx, {0.0f, 0.0f, timeMs, ratio}));
    oe.engine.play(h, true);
    return oe.render(int(seconds * 44100));
}

// The left side through an octave band around `hz` (two band-pass biquads of the Audio EQ
// Cookbook, 0 dB at the centre).
std::vector<double> octaveBand(const std::vector<float>& stereo, double hz) {
    const double w0 = 2 * 3.14159265358979 * hz / 44100;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * 1.0 * w0 / std::sin(w0));
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0,
                 a2 = (1 - alpha) / a0;
    std::vector<double> y(stereo.size() / 2);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = stereo[2 * i];
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// RT60 in seconds from the energy decay curve (Schroeder's backward integral) of `signal`
// after its first `skip` frames: the least-squares slope between -5 and -35 dB, extrapolated
// to 60 dB (T30).
double reverbTime(const std::vector<double>& signal, size_t skip) {
    std::vector<double> energy(signal.size(), 0.0);
    double total = 0;
    for (size_t i = signal.size(); i-- > skip;) {
        total += signal[i] * signal[i];
        energy[i] = total;
    }
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = skip; i < signal.size(); ++i) {
        const double db = 10 * std::log10(std::max(energy[i], 1e-300) / energy[skip]);
        if (db > -5) continue;
        if (db < -35) break;
        const double t = double(i) / 44100;
        n += 1;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
    }
    if (n < 100) return -1;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

} // namespace

// Across the reverb times the editor offers, with the high-frequency ratio the show uses and
// with none: the tail's RT60 in the mid bands (500 Hz and 1 kHz, as rooms are rated), measured
// once every line has given its first echo, is the set time within 10 %.
TEST(Effects, ReverbTailsRT60IsTheSetTime) {
    for (const float ratio : {0.1f, 0.999f})
        for (const float ms : {100.0f, 250.0f, 500.0f, 1000.0f, 1500.0f, 2000.0f, 3000.0f}) {
            const auto out = impulseResponse(ms, ratio, ms / 1000.0 * 1.6 + 0.3);
            for (const double hz : {500.0, 1000.0}) {
                const double measured = reverbTime(octaveBand(out, hz), 4200);
                EXPECT_NEAR(measured, ms / 1000.0, 0.1 * ms / 1000.0)
                    << ms << " ms, ratio " << ratio << ", " << hz << " Hz";
            }
        }
}

TEST(Effects, PeakingEqHitsItsGainAtTheCentreAndIsFlatFarAway) {
    EXPECT_NEAR(eqResponse(1000, 12.0f), 12.0, 0.5);
    EXPECT_NEAR(eqResponse(1000, -9.0f), -9.0, 0.5);
    EXPECT_NEAR(eqResponse(60, 12.0f), 0.0, 0.5);
    EXPECT_NEAR(eqResponse(12000, 12.0f), 0.0, 0.5);
}

TEST(Effects, EffectParametersReadBack) {
    fixtures::TempDir dir;
    const std::string path = dir.file("s.wav");
    fixtures::generate(path, "sine=frequency=440:duration=0.2");
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    const Handle eq = oe.engine.addEffect(h, EffectType::PeakingEq, 1).value();
    const Handle rv = oe.engine.addEffect(h, EffectType::Reverb, 1).value();
    ASSERT_TRUE(oe.engine.setEqParameters(eq, {250.0f, 12.0f, -3.0f}));
    ASSERT_TRUE(oe.engine.setReverbParameters(rv, {0.0f, -12.0f, 1500.0f, 0.1f}));
    EqParameters e;
    ReverbParameters r;
    ASSERT_TRUE(oe.engine.getEqParameters(eq, e));
    ASSERT_TRUE(oe.engine.getReverbParameters(rv, r));
    EXPECT_FLOAT_EQ(e.centre, 250.0f);
    EXPECT_FLOAT_EQ(e.gain, -3.0f);
    EXPECT_FLOAT_EQ(r.mix, -12.0f);
    EXPECT_FLOAT_EQ(r.time, 1500.0f);
    EXPECT_EQ(oe.engine.getEqParameters(rv, e).error(), ErrIllegalType);
    EXPECT_EQ(oe.engine.setEqParameters(eq, {0.0f, 12.0f, 0.0f}).error(), ErrIllegalParam);
    oe.engine.freeChannel(h);
    EXPECT_EQ(oe.engine.getEqParameters(eq, e).error(), ErrHandle);
}

TEST(Effects, ReverbDecayFollowsTheSetTime) {
    for (float t : {500.0f, 1500.0f, 3000.0f}) {
        const double measured = decayTime(300, t, 0.999f);
        EXPECT_NEAR(measured, t / 1000.0, 0.2 * t / 1000.0) << t;
    }
}

TEST(Effects, ReverbHighFrequenciesDecayFasterWithALowRatio) {
    const double low = decayTime(200, 2000.0f, 0.1f);
    const double high = decayTime(12000, 2000.0f, 0.1f);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    EXPECT_LT(high, low * 0.5);
}

TEST(Effects, ReverbAtMinus96LeavesTheDrySignalUntouched) {
    fixtures::TempDir dir;
    const std::string path = dir.file("s.wav");
    fixtures::generate(path, "sine=frequency=440:duration=0.5", {"-c:a", "pcm_f32le"});
    fixtures::OfflineEngine plain, reverb;
    const Handle a = plain.engine.createStream(path).value();
    const Handle b = reverb.engine.createStream(path).value();
    const Handle fx = reverb.engine.addEffect(b, EffectType::Reverb, 1).value();
    ASSERT_TRUE(reverb.engine.setReverbParameters(fx, {0.0f, -96.0f, 3000.0f, 0.1f}));
    plain.engine.play(a, true);
    reverb.engine.play(b, true);
    EXPECT_EQ(plain.render(20000), reverb.render(20000));
}

// A file that ends rings out through its reverb: the end is told (and the channel reads as
// stopped) at the file's last frame, the tail decays on below -90 dB and then ends; a stop in
// the tail ramps it out, and a free in the tail never cuts it dead.
TEST(Effects, AReverbTailRingsOutAfterTheFilesEnd) {
    fixtures::TempDir dir;
    const std::string path = dir.file("burst.wav");
    fixtures::generate(path, "sine=frequency=440:duration=0.2:sample_rate=44100",
                       {"-c:a", "pcm_f32le"});
    const auto dressed = [&](fixtures::OfflineEngine& oe) {
        const Handle h = oe.engine.createStream(path).value();
        const Handle fx = oe.engine.addEffect(h, EffectType::Reverb, 1).value();
        EXPECT_TRUE(oe.engine.setReverbParameters(fx, {0.0f, 0.0f, 1000.0f, 0.5f}));
        return h;
    };
    constexpr size_t kEnd = 8820; // the file's frames
    {
        fixtures::OfflineEngine oe;
        const Handle h = dressed(oe);
        oe.engine.play(h, true);
        const auto head = oe.render(int(kEnd) + 512);
        EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped); // the file has ended
        const auto tail = oe.render(44100 * 2);
        const double atEnd = fixtures::toDb(fixtures::rms(head, 0, kEnd - 2205, kEnd));
        // Half a second after the end: still heard, some 30 dB down (1 s reverb time).
        const double later = fixtures::toDb(fixtures::rms(tail, 0, 22050 - 2205, 22050));
        EXPECT_GT(later, atEnd - 45);
        EXPECT_LT(later, atEnd - 15);
        // At the end of its time it is silent, not cut from -47 dB.
        EXPECT_LT(fixtures::toDb(fixtures::rms(tail, 0, 44100 + 22050, 88200)), -90);
        for (size_t i = 2 * 66150; i + 1 < tail.size(); ++i) // no jump at its end
            EXPECT_LT(std::fabs(tail[i] - tail[i - 2]), 0.01) << i;
    }
    {
        fixtures::OfflineEngine oe;
        const Handle h = dressed(oe);
        oe.engine.play(h, true);
        oe.render(int(kEnd) + 4410);
        oe.engine.stopChannel(h);
        const auto out = oe.render(4410);
        EXPECT_LT(fixtures::toDb(fixtures::rms(out, 0, 441, 4410)), -120); // after the 5 ms ramp
        EXPECT_LT(std::fabs(out[0] - out[2]), 0.01);
    }
    {
        fixtures::OfflineEngine oe;
        const Handle h = dressed(oe);
        oe.engine.play(h, true);
        const auto before = oe.render(int(kEnd) + 4410);
        oe.engine.freeChannel(h);
        const auto out = oe.render(4410);
        EXPECT_LT(std::fabs(out[0] - before[before.size() - 2]), 0.01); // ramped, not cut
        EXPECT_LT(fixtures::toDb(fixtures::rms(out, 0, 441, 4410)), -120);
    }
    {
        // Freed in its tail and the library closed before anything more is mixed: nothing is
        // left waiting for a ramp that no one mixes (the engine goes without hanging).
        fixtures::OfflineEngine oe;
        const Handle h = dressed(oe);
        oe.engine.play(h, true);
        oe.render(int(kEnd) + 4410);
        oe.engine.freeChannel(h);
        EXPECT_TRUE(oe.engine.free());
    }
}
