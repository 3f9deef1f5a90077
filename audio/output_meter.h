#pragma once
// The output's peak levels for a meter, one for each of the mix's channels: the mixer records
// each finished block's largest sample per channel, the reader takes the largest since its
// last read. Nothing waits: the mixer's side is a compare-exchange on an atomic, the reader's
// an exchange.
// The limiter keeps every sample below full scale, so full scale is left to say something
// else: a block that an output's limiter turned down hard reads as full scale on that
// output, and a meter's clip mark then says that the limiter worked hard, never that the
// speakers clipped.
#include "output_layout.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace tambrel::audio {

class OutputMeter {
  public:
    // At or below this gain (-3 dB) the limiter worked hard.
    static constexpr float kHardGain = 0.7079f;

    // Mixer thread: one output's samples as they go to the device, `width` channels from the
    // mix's channel `first` on in each of `frames` frames of `stride` samples, and the lowest
    // gain the output's limiter gave them.
    void record(const float* mix, size_t frames, size_t stride, size_t first, size_t width,
                float limiterGain = 1.0f) {
        std::array<float, 2> peaks{};
        width = std::min(width, peaks.size());
        if (width == 2)
            peaksOf<2>(mix + first, frames, stride, peaks);
        else
            peaksOf<1>(mix + first, frames, stride, peaks);
        for (size_t c = 0; c < width && first + c < peaks_.size(); ++c)
            raise(peaks_[first + c], limiterGain <= kHardGain ? 1.0f : peaks[c]);
    }
    // Any thread: the largest sample of the mix's channel `channel` (0..1) since the last call.
    float take(size_t channel) {
        return channel < peaks_.size() ? peaks_[channel].exchange(0.0f) : 0.0f;
    }
    // Every peak back to silence (the mix's channels have changed).
    void clear() {
        for (auto& peak : peaks_)
            peak.store(0.0f);
    }

  private:
    template <size_t Width>
    static void peaksOf(const float* samples, size_t frames, size_t stride,
                        std::array<float, 2>& peaks) {
        for (size_t i = 0; i < frames; ++i)
            for (size_t c = 0; c < Width; ++c)
                peaks[c] = std::max(peaks[c], std::fabs(samples[stride * i + c]));
    }
    static void raise(std::atomic<float>& peak, float value) {
        float seen = peak.load(std::memory_order_relaxed);
        while (value > seen && !peak.compare_exchange_weak(seen, value)) {
        }
    }
    std::array<std::atomic<float>, kMaxOutputChannels> peaks_{};
};

} // namespace tambrel::audio
