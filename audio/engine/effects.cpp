/*
 * Implements two per-channel effects that process interleaved stereo float blocks in place: a
 * peaking-EQ biquad and an eight-line feedback delay network reverb. Each effect keeps its
 * settings in params_ and passes them to the processing side through mailbox_ as four floats. At
 * the start of a block, process() takes any new set and recomputes the coefficients with compute()
 * before filtering, so after construction the coefficients change only inside process(). Filter
 * and delay state carries over between calls, so one stream's blocks must arrive in order.
 */
#include "effects.h"

#include <algorithm>
#include <cmath>

namespace tambrel::audio {

namespace {
constexpr double kPi = 3.14159265358979323846;
float dbToGain(float db) {
    // Anything at or below -96 dB becomes exact silence; otherwise the gain is 10^(dB/20), so -6
    // dB gives about 0.501.
    return db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}
} // namespace

PeakingEq::PeakingEq(int priority, int rate)
    : Effect(EffectType::PeakingEq, priority), rate_(rate) {
    params_ = EqParameters{};
    // Posting the defaults here makes the first process() call compute the coefficients.
    mailbox_.store({params_.centre, params_.bandwidth, params_.gain, 0});
}

void PeakingEq::set(const EqParameters& p) {
    params_ = p;
    mailbox_.store({p.centre, p.bandwidth, p.gain, 0});
}

// The standard peaking biquad (Audio EQ Cookbook), bandwidth given in semitones.
void PeakingEq::compute(const std::array<float, 4>& p) {
    const double nyquist = rate_ / 2.0;
    // The centre is kept between 1 Hz and 98% of Nyquist, at most about 21609 Hz at 44100 Hz, so
    // w0 stays below pi and sin(w0) in the alpha formula stays nonzero.
    const double f0 = std::clamp(double(p[0]), 1.0, nyquist * 0.98);
    // Semitones become octaves (12 gives 1 octave), kept within 0.01 to 8 octaves.
    const double octaves = std::clamp(double(p[1]) / 12.0, 0.01, 8.0);
    // Amplitude A = 10^(dB/40), so the boost at f0 is A squared: +6 dB gives A of about 1.41.
    const double a = std::pow(10.0, double(p[2]) / 40.0);
    const double w0 = 2 * kPi * f0 / rate_;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
    const double a0 = 1 + alpha / a;
    b0_ = (1 + alpha * a) / a0;
    b1_ = -2 * std::cos(w0) / a0;
    b2_ = (1 - alpha * a) / a0;
    a1_ = -2 * std::cos(w0) / a0;
    a2_ = (1 - alpha / a) / a0;
}

void PeakingEq::process(float* s, size_t frames) {
    std::array<float, 4> p{};
    if (mailbox_.take(p)) compute(p);
    // Channel c takes the even (left) or odd (right) samples and runs the whole block with its two
    // state values in locals, then stores them for the next block.
    for (size_t c = 0; c < 2; ++c) {
        double z1 = z1_[c], z2 = z2_[c];
        for (size_t i = 0; i < frames; ++i) {
            const double x = s[2 * i + c];
            const double y = b0_ * x + z1; // transposed direct form II
            z1 = b1_ * x - a1_ * y + z2;
            z2 = b2_ * x - a2_ * y;
            s[2 * i + c] = float(y);
        }
        z1_[c] = z1;
        z2_[c] = z2;
    }
}

// Mutually prime delay lengths of about 30 to 93 ms at 44.1 kHz.
static constexpr std::array<size_t, FdnReverb::kLines> kDelays = {1327, 1559, 1871, 2207,
                                                                  2617, 3019, 3529, 4111};

FdnReverb::FdnReverb(int priority, int rate) : Effect(EffectType::Reverb, priority), rate_(rate) {
    for (int i = 0; i < kLines; ++i) {
        // Lengths scale with the rate by integer division, so 1327 at 48000 Hz becomes 1444. Each
        // line is at least one sample long, so the ring indexes stay valid.
        length_[size_t(i)] = std::max<size_t>(1, kDelays[size_t(i)] * size_t(rate) / 44100);
        lines_[size_t(i)].assign(length_[size_t(i)], 0.0f);
    }
    params_ = ReverbParameters{};
    // Computing here defines the gains before any block; the set() below also posts the same
    // values for the first process().
    compute({params_.inputGain, params_.mix, params_.time, params_.hfRatio});
    currentWet_ = wet_;
    currentDry_ = dry_;
    set(params_);
}

void FdnReverb::set(const ReverbParameters& p) {
    params_ = p;
    mailbox_.store({p.inputGain, p.mix, p.time, p.hfRatio});
}

// Each line's loop filter (Jot) gives the set decay time at low frequencies and the time
// scaled by the high-frequency ratio at the Nyquist frequency.
void FdnReverb::compute(const std::array<float, 4>& p) {
    inputGain_ = dbToGain(std::clamp(p[0], -96.0f, 0.0f));
    wet_ = dbToGain(std::clamp(p[1], -96.0f, 0.0f));
    // The dry gain is equal-power: wet at -6 dB (0.501) leaves dry at sqrt(1 - 0.251), about
    // 0.865, and a fully wet 0 dB leaves no dry signal.
    dry_ = std::sqrt(std::max(0.0f, 1.0f - wet_ * wet_));
    // The decay time arrives in milliseconds, is kept within 1 ms to 3 s, and is turned into
    // seconds.
    const double t60 = std::clamp(double(p[2]), 0.001, 3000.0) / 1000.0;
    const double ratio = std::clamp(double(p[3]), 0.001, 0.999);
    for (size_t i = 0; i < kLines; ++i) {
        const double m = double(length_[i]);
        // This is the per-pass gain that makes a loop of m samples lose 60 dB in t60 seconds at
        // DC; hNyq uses the shorter time t60*ratio. With m 1327, 44100 Hz, 2 s and ratio 0.5, hDc
        // is about 0.901 and hNyq about 0.812.
        const double hDc = std::pow(10.0, -3.0 * m / (rate_ * t60));
        const double hNyq = std::pow(10.0, -3.0 * m / (rate_ * t60 * ratio));
        const double r = hDc / std::max(hNyq, 1e-30);
        // The one-pole filter y = b0*x - a1*y has gain hDc at DC and hNyq at Nyquist; the example
        // above gives a1 of about -0.052 and b0 of about 0.855.
        const double a1 = (1 - r) / (1 + r);
        a1_[i] = float(a1);
        b0_[i] = float((1 - a1) * hNyq);
    }
}

void FdnReverb::process(float* s, size_t frames) {
    std::array<float, 4> p{};
    if (mailbox_.take(p)) compute(p);
    // On the first block the gains jump straight to their targets, so the values just taken from
    // the mailbox are not ramped from the constructor's values.
    if (!primed_) {
        currentWet_ = wet_;
        currentDry_ = dry_;
        primed_ = true;
    }
    // Gains move to their new values over the block, so a change does not click.
    const float wetStep = frames ? (wet_ - currentWet_) / float(frames) : 0;
    const float dryStep = frames ? (dry_ - currentDry_) / float(frames) : 0;
    // The unnormalised transform scales by sqrt(8); multiplying by 1/sqrt(8), about 0.354, makes
    // it orthogonal again.
    const float norm = 1.0f / std::sqrt(float(kLines));
    for (size_t n = 0; n < frames; ++n) {
        const float inL = s[2 * n] * inputGain_;
        const float inR = s[2 * n + 1] * inputGain_;
        // Both input sides are summed to mono, and that sum is added to every line's write.
        const float in = 0.5f * (inL + inR);
        std::array<float, kLines> out{};
        for (size_t i = 0; i < kLines; ++i) {
            // The oldest sample at pos_ is read before it is overwritten below, then passed
            // through the line's loop filter.
            const float delayed = lines_[i][pos_[i]];
            filterState_[i] = b0_[i] * delayed - a1_[i] * filterState_[i];
            out[i] = filterState_[i];
        }
        // Fast Walsh-Hadamard transform: an orthogonal (lossless) feedback matrix.
        std::array<float, kLines> mixed = out;
        for (size_t h = 1; h < kLines; h <<= 1)
            for (size_t i = 0; i < kLines; i += h << 1)
                for (size_t j = i; j < i + h; ++j) {
                    const float a = mixed[j], b = mixed[j + h];
                    mixed[j] = a + b;
                    mixed[j + h] = a - b;
                }
        for (size_t i = 0; i < kLines; ++i) {
            lines_[i][pos_[i]] = mixed[i] * norm + in;
            // Each ring advances one sample per frame and wraps at its own length.
            if (++pos_[i] == length_[i]) pos_[i] = 0;
        }
        // Each output side is a plus-or-minus-one mix of four different lines scaled by 0.5, which
        // has unit norm.
        const float wetL = (out[0] - out[2] + out[4] - out[6]) * 0.5f;
        const float wetR = (out[1] - out[3] + out[5] - out[7]) * 0.5f;
        currentWet_ += wetStep;
        currentDry_ += dryStep;
        s[2 * n] = inL * currentDry_ + wetL * currentWet_;
        s[2 * n + 1] = inR * currentDry_ + wetR * currentWet_;
    }
    // Snapping to the targets removes any rounding error left from adding the steps.
    currentWet_ = wet_;
    currentDry_ = dry_;
}

} // namespace tambrel::audio
