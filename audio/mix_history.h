#pragma once
// The channels' sum of the last frames an output handed out, so that a GO can be mixed into
// audio that is queued but not yet heard; each frame holds the mix's every output channel.
// Fixed size: nothing is allocated while mixing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

class MixHistory {
  public:
    // `channels`: the samples of each frame.
    explicit MixHistory(size_t frames, size_t channels = 2)
        : channels_(channels), ring_(channels * frames) {}

    size_t capacity() const { return ring_.size() / channels_; }
    // Frames handed out so far; the history ends there.
    int64_t written() const { return written_; }

    void append(const float* sum, size_t frames) {
        for (size_t done = 0; done < frames;) {
            const size_t n = slot(written_, frames - done);
            std::copy_n(sum + channels_ * done, channels_ * n, ring_.data() + index(written_));
            done += n;
            written_ += int64_t(n);
        }
    }
    // The last `frames` frames (at most the capacity and what was written).
    void copyLast(size_t frames, float* to) const {
        forLast(frames, [&](size_t stored, size_t offset, size_t n) {
            std::copy_n(ring_.data() + stored, channels_ * n, to + channels_ * offset);
        });
    }
    void replaceLast(size_t frames, const float* from) {
        forLast(frames, [&](size_t stored, size_t offset, size_t n) {
            std::copy_n(from + channels_ * offset, channels_ * n, ring_.data() + stored);
        });
    }

  private:
    // Frames from `frame` on that lie in one piece of the ring, at most `wanted`.
    size_t slot(int64_t frame, size_t wanted) const {
        return std::min(wanted, capacity() - index(frame) / channels_);
    }
    // Where `frame` is stored: an index into the ring's samples.
    size_t index(int64_t frame) const { return channels_ * size_t(frame % int64_t(capacity())); }
    // Calls visit(stored index, offset into the span, frames) for each piece of the span.
    template <typename Visit> void forLast(size_t frames, Visit visit) const {
        int64_t frame = written_ - int64_t(frames);
        for (size_t done = 0; done < frames;) {
            const size_t n = slot(frame, frames - done);
            visit(index(frame), done, n);
            done += n;
            frame += int64_t(n);
        }
    }

    size_t channels_;
    std::vector<float> ring_;
    int64_t written_ = 0;
};

} // namespace tambrel::audio
