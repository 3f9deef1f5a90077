#pragma once
// What one channel added to the mix at each of its last frames (after its effects, level,
// pan and gate), so that a stop or a level change can be made in audio that an output has
// queued but not yet played. Indexed by the mix's own frame count; fixed size, nothing
// allocated while mixing. Mixer thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

// The most an output may hold that a late change must still reach.
constexpr int kLateSpanMs = 250;

class Contribution {
  public:
    explicit Contribution(size_t frames) : ring_(2 * frames, 0.0f) {}
    size_t capacity() const { return ring_.size() / 2; }
    // The left and right samples of `frame` (which must lie within the last capacity()).
    float* at(int64_t frame) { return ring_.data() + 2 * size_t(frame % int64_t(capacity())); }

  private:
    std::vector<float> ring_;
};

} // namespace tambrel::audio
