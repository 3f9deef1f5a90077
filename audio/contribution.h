#pragma once
// What one channel added to the mix at each of its last frames (after its effects, level,
// pan and gate), where in the mix's frame it went, and which frame of its source it played
// there, so that a stop, a pause or a level change can be made in audio that an output has
// queued but not yet played. Indexed by the mix's own frame count; fixed size, nothing
// allocated while mixing. Mixer thread only.
#include <array>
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
        : ring_(2 * frames, 0.0f), sourceFrames_(frames, kNoSourceFrame) {}
    size_t capacity() const { return sourceFrames_.size(); }

    // Where `frame` (which must lie within the last capacity()) is kept, and the place of
    // the frame after the one at `slot`: a block is walked without a division per frame.
    size_t slotOf(int64_t frame) const { return size_t(frame % int64_t(capacity())); }
    size_t next(size_t slot) const { return slot + 1 == capacity() ? 0 : slot + 1; }
    // The samples the channel added at `slot`: left and right on a stereo output, the first
    // alone on a mono one.
    float* samples(size_t slot) { return ring_.data() + 2 * slot; }
    // The source's position at `slot` (kNoSourceFrame where the channel did not play its
    // source there, or jumped within the block).
    int64_t& sourceFrame(size_t slot) { return sourceFrames_[slot]; }

    float* at(int64_t frame) { return samples(slotOf(frame)); }
    int64_t& sourceFrameAt(int64_t frame) { return sourceFrame(slotOf(frame)); }
    // Where the samples of `frame` went.
    Place placeAt(int64_t frame) const { return places_.at(frame); }
    // They go to `where` from the mix's frame `frame` on (told for every part mixed).
    void place(int64_t frame, Place where) { places_.record(frame, where); }

  private:
    // Where the samples went from each frame on that the place changed. It changes at most
    // twice a block (a move while sounding: the gate closes, the next part goes elsewhere),
    // so that this many changes reach back further than any frame kept.
    class Places {
      public:
        static constexpr size_t kChanges = 64;
        void record(int64_t frame, Place where) {
            // Mixed again from an earlier frame: what was kept from there on is gone.
            while (count_ > 0 && frames_[newest()] >= frame)
                --count_;
            if (count_ > 0 && places_[newest()] == where) return;
            const size_t at = (first_ + count_) % kChanges;
            if (count_ == kChanges)
                first_ = (first_ + 1) % kChanges;
            else
                ++count_;
            frames_[at] = frame;
            places_[at] = where;
        }
        // Before the first change recorded: the first place (nothing was mixed before it).
        Place at(int64_t frame) const {
            for (size_t k = count_; k-- > 0;) {
                const size_t at = (first_ + k) % kChanges;
                if (frames_[at] <= frame || k == 0) return places_[at];
            }
            return Place{};
        }

      private:
        size_t newest() const { return (first_ + count_ - 1) % kChanges; }
        std::array<int64_t, kChanges> frames_{};
        std::array<Place, kChanges> places_{};
        size_t first_ = 0, count_ = 0;
    };

    std::vector<float> ring_;
    std::vector<int64_t> sourceFrames_;
    Places places_;
};

} // namespace tambrel::audio
