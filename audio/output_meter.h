#pragma once
// The output's peak levels for a meter: the mixer records each finished block's largest
// sample per side, the reader takes the largest since its last read. Nothing waits: the
// mixer's side is a compare-exchange on an atomic, the reader's an exchange.
// The limiter keeps every sample below full scale, so full scale is left to say something
// else: a block that the limiter turned down hard reads as full scale, and a meter's clip
// mark then says that the limiter worked hard, never that the speakers clipped.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace tambrel::audio {

class OutputMeter {
  public:
    // At or below this gain (-3 dB) the limiter worked hard.
    static constexpr float kHardGain = 0.7079f;

    // Mixer thread: interleaved stereo samples as they go to the device, and the lowest gain
    // the limiter gave them.
    void record(const float* stereo, size_t samples, float limiterGain = 1.0f) {
        float left = 0, right = 0;
        for (size_t i = 0; i + 1 < samples; i += 2) {
            left = std::max(left, std::fabs(stereo[i]));
            right = std::max(right, std::fabs(stereo[i + 1]));
        }
        if (limiterGain <= kHardGain) left = right = 1.0f;
        raise(peaks_[0], left);
        raise(peaks_[1], right);
    }
    // Any thread: the largest sample of each side (0..1) since the last call.
    void take(float& left, float& right) {
        left = peaks_[0].exchange(0.0f);
        right = peaks_[1].exchange(0.0f);
    }

  private:
    static void raise(std::atomic<float>& peak, float value) {
        float seen = peak.load(std::memory_order_relaxed);
        while (value > seen && !peak.compare_exchange_weak(seen, value)) {
        }
    }
    std::atomic<float> peaks_[2]{0.0f, 0.0f};
};

} // namespace tambrel::audio
