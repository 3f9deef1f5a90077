#pragma once
// Changes made in audio that an output has queued but not yet played: a GO, a stop, a pause,
// the start of a fade, a level or pan change and new effect settings are worked into the
// channels' sum of the queued frames instead of waiting for the next block, from what each
// channel kept of its part (Contribution, KeptBlocks). Mixer thread only; nothing allocated
// once built.
#include "channel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tambrel::audio {

// What the rewriting asks of the real-time mix.
class ChannelMix {
  public:
    // Mixes the channel's next `frames` frames into `out`, whose first is the mix's frame
    // `firstFrame`, as a block of the real-time mix would.
    virtual void mixChannel(Channel& ch, float* out, size_t frames, int64_t firstFrame) = 0;
    // The channel's gate has closed: what the closing was for is done.
    virtual void finishClosing(Channel& ch) = 0;

  protected:
    ChannelMix() = default;
    ~ChannelMix() = default;
    ChannelMix(const ChannelMix&) = default;
    ChannelMix& operator=(const ChannelMix&) = default;
};

class LateChanges {
  public:
    // `ramp`: the mixer's gate values, silent .. full (kept by the mixer for as long as this
    // lives); `block`: the most frames the mix takes in one go.
    LateChanges(const std::vector<float>& ramp, size_t block);

    // The queued frames a change can reach: the last `frames` before the mix's frame `end`,
    // each of `channels` samples. Until close(), the commands applied may mark channels for a
    // late change.
    void open(size_t frames, int64_t end, size_t channels) {
        span_ = frames;
        end_ = end;
        channels_ = channels;
    }
    void close() { span_ = 0; }
    // The frames open() gave (0 while closed).
    size_t span() const { return span_; }

    // Whether a change to `ch` can be made in the queued audio.
    bool mayChange(const Channel& ch) const;
    bool mayRestart(const Channel& ch) const;
    // How far the source must step back for a pause made from the first queued frame, to
    // resume at the frame after its ramp: 0 when it cannot.
    int64_t pauseStepBack(Channel& ch) const;

    // Makes the marked changes of `channels` in `sum`, the channels' sum of the frames open()
    // gave, and mixes in each channel started since the last block. Returns how many
    // channels it changed.
    size_t rewrite(std::span<Channel* const> channels, float* sum, ChannelMix& mix);

  private:
    int rampFrames() const { return int(ramp_.size()) - 1; }
    // A level or pan set directly moves over the same ramp (as in the mixer).
    int dezipFrames() const { return rampFrames(); }
    // Where frame `k` of the span holds what the channel added at `at`.
    float* frameAt(float* sum, size_t k, Place at) const { return sum + channels_ * k + at.first; }
    bool staysOn(Channel& ch, int64_t from) const;
    bool takesSettings(const Channel& ch) const;
    bool remix(Channel& ch, float* sum, int64_t first, ChannelMix& mix);
    void closeGate(Channel& ch, float* sum, size_t frames, int64_t first) const;
    void rampOut(Channel& ch, float* sum, size_t frames, int64_t first, ChannelMix& mix) const;
    void restart(Channel& ch, float* sum, size_t frames, int64_t first, ChannelMix& mix) const;
    void rescale(Channel& ch, float* sum, size_t frames, int64_t first) const;
    void glide(Channel& ch, float* sum, size_t frames, int64_t first) const;
    int64_t framesBackTo(Channel& ch, int64_t mixFrame) const;
    void mixInBlocks(Channel& ch, float* sum, size_t from, size_t frames, int64_t first,
                     ChannelMix& mix) const;

    const std::vector<float>& ramp_;
    size_t block_;
    std::vector<float> heardAgain_; // a block's part mixed again, thrown away
    size_t span_ = 0;
    int64_t end_ = 0;
    size_t channels_ = 2;
};

} // namespace tambrel::audio
