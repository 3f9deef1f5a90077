#pragma once
// The mix's frames where a channel's last blocks began, each with the number under which its
// effects kept their state there: a change of settings can then mix the channel's part of
// the queued audio again from the state at any frame of those blocks.
// Fixed size; mixer thread only.
#include "effects.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tambrel::audio {

class KeptBlocks {
  public:
    static constexpr size_t kCapacity = Effect::kKeptStates;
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

    // The last kept block that began at or before `frame`: its start and its state number;
    // false when none is kept.
    bool startOf(int64_t frame, int64_t& start, size_t& kept) const {
        for (size_t k = count_; k-- > 0;) {
            const size_t at = (first_ + k) % kCapacity;
            if (frames_[at] > frame) continue;
            start = frames_[at];
            kept = at;
            return true;
        }
        return false;
    }

  private:
    size_t newest() const { return (first_ + count_ - 1) % kCapacity; }
    std::array<int64_t, kCapacity> frames_{};
    size_t first_ = 0, count_ = 0;
};

} // namespace tambrel::audio
