#pragma once
// The output's peak levels for a meter: the mixer records each finished block's largest
// sample per side, the reader takes the largest since its last read. Nothing waits: the
// mixer's side is a compare-exchange on an atomic, the reader's an exchange.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace tambrel::audio {

class OutputMeter {
  public:
    // Mixer thread: interleaved stereo samples as they go to the device.
    void record(const float* stereo, size_t samples) {
        float left = 0, right = 0;
        for (size_t i = 0; i + 1 < samples; i += 2) {
            left = std::max(left, std::fabs(stereo[i]));
            right = std::max(right, std::fabs(stereo[i + 1]));
        }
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
