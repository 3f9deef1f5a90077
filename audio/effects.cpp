#include "effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tambrel::audio {

namespace {
constexpr double kPi = 3.14159265358979323846;
// The band's gain range, as the classic parametric EQ effect's.
constexpr double kEqRangeDb = 15;
float dbToGain(float db) {
    return db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}
} // namespace

PeakingEq::PeakingEq(int priority, int rate)
    : Effect(EffectType::PeakingEq, priority), rate_(rate) {
    params_ = EqParameters{};
    mailbox_.store({params_.centre, params_.bandwidth, params_.gain, 0});
    keepStatesOf(sizeof(State));
}

void PeakingEq::writeState(std::byte* to) const {
    std::memcpy(to, &state_, sizeof state_);
}

void PeakingEq::readState(const std::byte* from) {
    std::memcpy(&state_, from, sizeof state_);
}

void PeakingEq::set(const EqParameters& p) {
    params_ = p;
    mailbox_.store({p.centre, p.bandwidth, p.gain, 0});
}

// The standard peaking biquad (Audio EQ Cookbook), bandwidth given in semitones.
void PeakingEq::compute(const std::array<float, 4>& p) {
    const double nyquist = rate_ / 2.0;
    const double f0 = std::clamp(double(p[0]), 1.0, nyquist * 0.98);
    const double octaves = std::clamp(double(p[1]) / 12.0, 0.01, 8.0);
    const double a = std::pow(10.0, std::clamp(double(p[2]), -kEqRangeDb, kEqRangeDb) / 40.0);
    const double w0 = 2 * kPi * f0 / rate_;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
    const double a0 = 1 + alpha / a;
    state_.target = {(1 + alpha * a) / a0, -2 * std::cos(w0) / a0, (1 - alpha * a) / a0,
                     -2 * std::cos(w0) / a0, (1 - alpha / a) / a0};
    if (!state_.primed) state_.coef = state_.target;
}

void PeakingEq::process(float* s, size_t frames) {
    std::array<float, 4> p{};
    if (takeNewSettings(p)) compute(p);
    State& st = state_;
    st.primed = true;
    Coefficients c = st.coef;
    Coefficients step{};
    const bool gliding = c != st.target && frames > 0;
    if (gliding)
        for (size_t k = 0; k < 5; ++k)
            step[k] = (st.target[k] - c[k]) / double(frames);
    // Both sides in one pass: two independent recursions keep the processor busy.
    double l1 = st.z1[0], l2 = st.z2[0], r1 = st.z1[1], r2 = st.z2[1];
    for (size_t i = 0; i < frames; ++i) {
        if (gliding)
            for (size_t k = 0; k < 5; ++k)
                c[k] += step[k];
        const auto& [b0, b1, b2, a1, a2] = c;
        const double xl = s[2 * i], xr = s[2 * i + 1];
        const double yl = b0 * xl + l1; // transposed direct form II
        const double yr = b0 * xr + r1;
        l1 = b1 * xl - a1 * yl + l2;
        r1 = b1 * xr - a1 * yr + r2;
        l2 = b2 * xl - a2 * yl;
        r2 = b2 * xr - a2 * yr;
        s[2 * i] = float(yl);
        s[2 * i + 1] = float(yr);
    }
    st.coef = st.target;
    st.z1 = {l1, r1};
    st.z2 = {l2, r2};
}

// Mutually prime delay lengths of about 30 to 93 ms at 44.1 kHz.
static constexpr std::array<size_t, FdnReverb::kLines> kDelays = {1327, 1559, 1871, 2207,
                                                                  2617, 3019, 3529, 4111};

FdnReverb::FdnReverb(int priority, int rate) : Effect(EffectType::Reverb, priority), rate_(rate) {
    for (size_t i = 0; i < kLines; ++i) {
        length_[i] = std::max<size_t>(1, kDelays[i] * size_t(rate) / 44100);
        lineFrames_ += length_[i];
    }
    lines_.assign(lineFrames_, 0.0f);
    for (size_t i = 0, at = 0; i < kLines; at += length_[i], ++i)
        line_[i] = lines_.data() + at;
    chunk_ = std::min(kChunk, *std::min_element(length_.begin(), length_.end()));
    params_ = ReverbParameters{};
    compute({params_.inputGain, params_.mix, params_.time, params_.hfRatio});
    state_.currentWet = state_.wet;
    set(params_);
    keepStatesOf(sizeof(State) + lineFrames_ * sizeof(float));
}

void FdnReverb::writeState(std::byte* to) const {
    std::memcpy(to, &state_, sizeof state_);
    std::memcpy(to + sizeof state_, lines_.data(), lineFrames_ * sizeof(float));
}

void FdnReverb::readState(const std::byte* from) {
    std::memcpy(&state_, from, sizeof state_);
    std::memcpy(lines_.data(), from + sizeof state_, lineFrames_ * sizeof(float));
}

void FdnReverb::set(const ReverbParameters& p) {
    params_ = p;
    mailbox_.store({p.inputGain, p.mix, p.time, p.hfRatio});
}

// Each line's loop filter is a first-order high shelf: the set decay time up to the middle
// frequencies, the time scaled by the high-frequency ratio at the top. Its corner sits high
// (kShelfHz), so that the middle bands, where a room's reverb time is rated, decay at the set
// time: a one-pole low-pass (Jot's) would also shorten them (1.5 s gave 1.1 s at 500 Hz with
// the ratio 0.1). Its low shelf is raised a hair so that the loop loses exactly the set
// decay at kMatchHz.
void FdnReverb::compute(const std::array<float, 4>& p) {
    constexpr double kShelfHz = 10000, kMatchHz = 707;
    State& st = state_;
    st.inputGain = dbToGain(std::clamp(p[0], -96.0f, 0.0f));
    // The reverb is added to the direct sound, which always stays at full level: no mix
    // setting can mute a cue.
    st.wet = dbToGain(std::clamp(p[1], -96.0f, 0.0f));
    const double t60 = std::clamp(double(p[2]), 0.001, 3000.0) / 1000.0;
    st.t60 = t60;
    const double ratio = std::clamp(double(p[3]), 0.001, 0.999);
    const double omega = std::tan(kPi * std::min(kShelfHz, 0.4 * rate_) / rate_);
    const double match = std::pow(std::tan(kPi * kMatchHz / rate_) / omega, 2);
    for (size_t i = 0; i < kLines; ++i) {
        const double m = double(length_[i]);
        const double hMid = std::pow(10.0, -3.0 * m / (rate_ * t60));
        const double hTop = std::pow(10.0, -3.0 * m / (rate_ * t60 * ratio));
        // |H|^2 = (low^2 + top^2 y) / (1 + y), y = (tan(pi f / rate) / omega)^2.
        const double low =
            std::sqrt(std::max(0.0, hMid * hMid * (1 + match) - hTop * hTop * match));
        const double norm = 1 + omega;
        st.b0[i] = float((hTop + low * omega) / norm);
        st.b1[i] = float((low * omega - hTop) / norm);
        st.a1[i] = float((omega - 1) / norm);
    }
}

// Down by 90 dB: one and a half reverb times after the longest line gave its first echo. A
// reverb added at -90 dB or less has nothing to ring out.
size_t FdnReverb::tailFrames() const {
    if (state_.wet <= dbToGain(-90.0f)) return 0;
    const size_t longest = *std::max_element(length_.begin(), length_.end());
    return longest + size_t(1.5 * state_.t60 * rate_);
}

void FdnReverb::process(float* s, size_t frames) {
    std::array<float, 4> p{};
    if (takeNewSettings(p)) compute(p);
    State& st = state_;
    if (!st.primed) {
        st.currentWet = st.wet;
        st.primed = true;
    }
    // The reverb level moves to its new value over the block, so a change does not click.
    const float wetStep = frames ? (st.wet - st.currentWet) / float(frames) : 0;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(chunk_, frames - done);
        processChunk(s + 2 * done, n, wetStep);
        done += n;
    }
    st.currentWet = st.wet;
}

// Every delay line is longer than a chunk, so a chunk reads only what earlier chunks wrote:
// each step runs over the whole chunk at once.
void FdnReverb::processChunk(float* s, size_t n, float wetStep) {
    State& st = state_;
    float* in = input_.data();
    for (size_t k = 0; k < n; ++k)
        in[k] = 0.5f * (s[2 * k] + s[2 * k + 1]) * st.inputGain;
    for (size_t i = 0; i < kLines; ++i) {
        float* out = taps_[i].data();
        const float* line = line_[i];
        size_t pos = st.pos[i];
        float state = st.filter[i], last = st.filterIn[i];
        const float b0 = st.b0[i], b1 = st.b1[i], a1 = st.a1[i];
        for (size_t k = 0; k < n; ++k) {
            const float x = line[pos];
            state = b0 * x + b1 * last - a1 * state;
            last = x;
            out[k] = state;
            if (++pos == length_[i]) pos = 0;
        }
        st.filter[i] = state;
        st.filterIn[i] = last;
    }
    // Fast Walsh-Hadamard transform over the lines: an orthogonal (lossless) feedback matrix.
    for (size_t i = 0; i < kLines; ++i)
        std::copy_n(taps_[i].data(), n, mixed_[i].data());
    for (size_t h = 1; h < kLines; h <<= 1)
        for (size_t i = 0; i < kLines; i += h << 1)
            for (size_t j = i; j < i + h; ++j) {
                float* a = mixed_[j].data();
                float* b = mixed_[j + h].data();
                for (size_t k = 0; k < n; ++k) {
                    const float x = a[k], y = b[k];
                    a[k] = x + y;
                    b[k] = x - y;
                }
            }
    const float norm = 1.0f / std::sqrt(float(kLines));
    for (size_t i = 0; i < kLines; ++i) {
        float* line = line_[i];
        const float* m = mixed_[i].data();
        size_t pos = st.pos[i];
        for (size_t k = 0; k < n; ++k) {
            line[pos] = m[k] * norm + in[k];
            if (++pos == length_[i]) pos = 0;
        }
        st.pos[i] = pos;
    }
    for (size_t k = 0; k < n; ++k) {
        const float wetL = (taps_[0][k] - taps_[2][k] + taps_[4][k] - taps_[6][k]) * 0.5f;
        const float wetR = (taps_[1][k] - taps_[3][k] + taps_[5][k] - taps_[7][k]) * 0.5f;
        st.currentWet += wetStep;
        s[2 * k] += wetL * st.currentWet;
        s[2 * k + 1] += wetR * st.currentWet;
    }
}

} // namespace tambrel::audio
