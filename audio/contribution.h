#pragma once
// What one channel added to the mix at each of its last frames (after its effects, level,
// pan and gate), where in the mix's frame it went, and which frame of its source it played
// there, so that a stop, a pause or a level change can be made in audio that an output has
// queued but not yet played. Indexed by the mix's own frame count; fixed size, nothing
// allocated while mixing. Mixer thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

// The most an output may hold that a late change must still reach.
constexpr int kLateSpanMs = 250;

// Where a channel's samples go in the mix's frame: the first of its output's channels, and
// how many it has (1: mono, 2: a stereo pair).
struct Place {
    uint8_t first = 0;
    uint8_t width = 2;
    bool operator==(const Place&) const = default;
};

class Contribution {
  public:
    static constexpr int64_t kNoSourceFrame = -1;

    explicit Contribution(size_t frames)
        : ring_(2 * frames, 0.0f), sourceFrames_(frames, kNoSourceFrame), places_(frames) {}
    size_t capacity() const { return sourceFrames_.size(); }

    // Where `frame` (which must lie within the last capacity()) is kept, and the place of
    // the frame after the one at `slot`: a block is walked without a division per frame.
    size_t slotOf(int64_t frame) const { return size_t(frame % int64_t(capacity())); }
    size_t next(size_t slot) const { return slot + 1 == capacity() ? 0 : slot + 1; }
    // The samples the channel added at `slot`: left and right on a stereo output, the first
    // alone on a mono one.
    float* samples(size_t slot) { return ring_.data() + 2 * slot; }
    // Where they went.
    Place& place(size_t slot) { return places_[slot]; }
    // The source's position at `slot` (kNoSourceFrame where the channel did not play its
    // source there, or jumped within the block).
    int64_t& sourceFrame(size_t slot) { return sourceFrames_[slot]; }

    // The channel's samples went to `where` over `frames` frames from `first` on.
    void placeFrames(int64_t first, size_t frames, Place where) {
        for (size_t slot = slotOf(first); frames > 0;) {
            const size_t n = std::min(frames, capacity() - slot);
            std::fill_n(places_.begin() + long(slot), n, where);
            frames -= n;
            slot = 0;
        }
    }

    float* at(int64_t frame) { return samples(slotOf(frame)); }
    int64_t& sourceFrameAt(int64_t frame) { return sourceFrame(slotOf(frame)); }
    Place& placeAt(int64_t frame) { return place(slotOf(frame)); }

  private:
    std::vector<float> ring_;
    std::vector<int64_t> sourceFrames_;
    std::vector<Place> places_;
};

} // namespace tambrel::audio
