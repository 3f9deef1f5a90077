#pragma once
// What one channel added to the mix at each of its last frames (after its effects, level,
// pan and gate), and which frame of its source it played there, so that a stop, a pause or a
// level change can be made in audio that an output has queued but not yet played. Indexed by
// the mix's own frame count; fixed size, nothing allocated while mixing. Mixer thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

// The most an output may hold that a late change must still reach.
constexpr int kLateSpanMs = 250;

class Contribution {
  public:
    static constexpr int64_t kNoSourceFrame = -1;

    explicit Contribution(size_t frames)
        : ring_(2 * frames, 0.0f), sourceFrames_(frames, kNoSourceFrame) {}
    size_t capacity() const { return sourceFrames_.size(); }
    // The left and right samples of `frame` (which must lie within the last capacity()).
    float* at(int64_t frame) { return ring_.data() + 2 * size_t(frame % int64_t(capacity())); }
    // The source's position when `frame` was mixed (kNoSourceFrame where the channel did not
    // play its source there, or jumped within the block).
    int64_t& sourceFrameAt(int64_t frame) {
        return sourceFrames_[size_t(frame % int64_t(capacity()))];
    }

  private:
    std::vector<float> ring_;
    std::vector<int64_t> sourceFrames_;
};

} // namespace tambrel::audio
