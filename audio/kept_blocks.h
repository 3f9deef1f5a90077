#pragma once
// The mix's frames where a channel's last blocks began, each with the number under which its
// effects kept their state there: a change of settings can then mix the channel's part of
// the queued audio again from a block's start, as if the settings had come with that block.
// Fixed size; mixer thread only.
#include "effects.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tambrel::audio {

class KeptBlocks {
  public:
    static constexpr size_t kCapacity = Effect::kKeptStates;
    struct Span {
        size_t count = 0;                            // blocks from `from` on
        size_t firstKept = 0;                        // the state number of the first
        std::array<int64_t, kCapacity + 1> starts{}; // their starts, then the end
    };

    // A block is mixed from `frame` on: the number to keep its state under. A block mixed
    // again (from an earlier frame) drops those that began at or after it.
    size_t record(int64_t frame) {
        while (count_ > 0 && frames_[newest()] >= frame)
            --count_;
        const size_t at = (first_ + count_) % kCapacity;
        if (count_ == kCapacity)
            first_ = (first_ + 1) % kCapacity;
        else
            ++count_;
        frames_[at] = frame;
        return at;
    }
    // Nothing kept any more (the effects changed).
    void clear() { count_ = 0; }

    // The kept blocks that begin at or after `from`, up to `end` (where the last one ends).
    Span from(int64_t from, int64_t end) const {
        Span span;
        for (size_t k = 0; k < count_; ++k) {
            const size_t at = (first_ + k) % kCapacity;
            if (frames_[at] < from || frames_[at] >= end) continue;
            if (span.count == 0) span.firstKept = at;
            span.starts[span.count++] = frames_[at];
        }
        span.starts[span.count] = end;
        return span;
    }

  private:
    size_t newest() const { return (first_ + count_ - 1) % kCapacity; }
    std::array<int64_t, kCapacity> frames_{};
    size_t first_ = 0, count_ = 0;
};

} // namespace tambrel::audio
