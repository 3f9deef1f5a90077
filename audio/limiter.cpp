#include "limiter.h"

#include "contribution.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tambrel::audio {

namespace {
// A hair under the ceiling, so that rounding never carries a limited sample past it.
constexpr float kAim = Limiter::kCeiling * 0.99999f;

size_t powerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

Limiter::Limiter(int rate, int width)
    : width_(size_t(std::clamp(width, 1, 2))),
      fullLookAhead_(std::max<size_t>(1, size_t(std::lround(rate * kLookAheadMs / 1000)))),
      lookAhead_(fullLookAhead_), release_(float(1 - std::exp(-1000.0 / (kReleaseMs * rate)))) {
    const size_t frames = powerOfTwoAtLeast(size_t(rate) * kLateSpanMs / 1000 + 2 * lookAhead_ + 2);
    mask_ = frames - 1;
    input_.assign(width_ * frames, 0.0f);
    wanted_.assign(frames, 1.0f);
    gain_.assign(frames, 1.0f);
    window_.assign(lookAhead_ + 2, 0);
    useLookAhead(true);
}

void Limiter::useLookAhead(bool on) {
    lookAhead_ = on ? fullLookAhead_ : 0;
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(wanted_.begin(), wanted_.end(), 1.0f);
    std::fill(gain_.begin(), gain_.end(), 1.0f);
    // What lies before the first frame is silence that wanted no limiting.
    fed_ = int64_t(gain_.size());
    earliest_ = fed_;
    lowest_ = 1;
    rebuild();
}

void Limiter::rewind(size_t frames) {
    const int64_t kept = int64_t(mask_) - int64_t(lookAhead_);
    const int64_t back = std::min({int64_t(frames), fed_ - earliest_, kept});
    if (back <= 0) return;
    fed_ -= back;
    rebuild();
}

// The look-ahead's state before the next frame fed, from what the rings hold.
void Limiter::rebuild() {
    const auto span = int64_t(lookAhead_);
    sum_ = 0;
    windowFirst_ = windowCount_ = 0;
    for (int64_t n = fed_ - span; n < fed_; ++n) {
        sum_ += gain_[at(n)];
        while (windowCount_ > 0 &&
               wanted_[at(window_[(windowFirst_ + windowCount_ - 1) % window_.size()])] >=
                   wanted_[at(n)])
            --windowCount_;
        window_[(windowFirst_ + windowCount_++) % window_.size()] = n;
    }
}

// Each frame's wanted gain is held over the look-ahead (the lowest in it) and released
// slowly after; the gain handed on is that held gain averaged over the look-ahead, so it
// reaches a peak's own wanted gain by the time the peak comes out, along a straight ramp.
void Limiter::process(float* s, size_t frames, size_t stride) {
    // One version for each width, and for each the frames of its output alone (as close
    // together as they can be) apart from those of a wider mix.
    if (stride == 0) stride = width_;
    const bool alone = stride == width_;
    if (width_ == 2)
        alone ? processFrames<2, 2>(s, frames, stride) : processFrames<2, 0>(s, frames, stride);
    else
        alone ? processFrames<1, 1>(s, frames, stride) : processFrames<1, 0>(s, frames, stride);
}

template <size_t Width, size_t Stride>
void Limiter::processFrames(float* s, size_t frames, size_t anyStride) {
    const size_t stride = Stride != 0 ? Stride : anyStride;
    const auto span = int64_t(lookAhead_);
    const size_t slots = window_.size();
    const double share = 1.0 / double(span + 1);
    float lowest = 1;
    float previous = gain_[at(fed_ - 1)];
    for (size_t i = 0; i < frames; ++i, ++fed_) {
        const int64_t n = fed_;
        const size_t slot = at(n);
        std::array<float, Width> v;
        for (size_t c = 0; c < Width; ++c) {
            v[c] = s[stride * i + c];
            if (!std::isfinite(v[c])) v[c] = 0; // never fed by the mixer: a last guard
            input_[Width * slot + c] = v[c];
        }
        float peak = std::fabs(v[0]);
        if constexpr (Width == 2) peak = std::max(peak, std::fabs(v[1]));
        const float wanted = peak > kAim ? kAim / peak : 1.0f;
        wanted_[slot] = wanted;
        while (windowCount_ > 0 &&
               wanted_[at(window_[(windowFirst_ + windowCount_ - 1) % slots])] >= wanted)
            --windowCount_;
        window_[(windowFirst_ + windowCount_++) % slots] = n;
        while (window_[windowFirst_] < n - span) {
            windowFirst_ = (windowFirst_ + 1) % slots;
            --windowCount_;
        }
        const float held = wanted_[at(window_[windowFirst_])];
        const float gain = std::min(held, previous + (1.0f - previous) * release_);
        gain_[slot] = gain;
        previous = gain;
        const double total = sum_ + gain;
        const auto applied = float(total * share);
        sum_ = total - gain_[at(n - span)];
        lowest = std::min(lowest, applied);
        const size_t out = at(n - span);
        for (size_t c = 0; c < Width; ++c)
            s[stride * i + c] = std::clamp(input_[Width * out + c] * applied, -kCeiling, kCeiling);
    }
    lowest_ = lowest;
}

} // namespace tambrel::audio
