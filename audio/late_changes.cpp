#include "late_changes.h"

#include "output_layout.h"

#include <algorithm>
#include <array>

namespace tambrel::audio {

namespace {
constexpr int kPlaying = int(ChannelState::Playing);
} // namespace

LateChanges::LateChanges(const std::vector<float>& ramp, size_t block)
    : ramp_(ramp), block_(block), heardAgain_(size_t(kMaxOutputChannels) * block, 0.0f) {}

bool LateChanges::mayChange(const Channel& ch) const {
    return span_ > size_t(dezipFrames()) && span_ <= ch.contribution.capacity() &&
           ch.mixState == kPlaying && ch.gateDir == 0 && ch.gatePos == rampFrames() &&
           !ch.freshStart && !ch.lateHalt && !ch.lateRestart && !ch.volumeGlide.active &&
           !ch.panGlide.active && ch.volumeZip.left <= 0 && ch.panZip.left <= 0 &&
           ch.outputZip.left <= 0;
}

// A sounding channel can start again in the queued audio whatever its gate or level does
// there (what it added is ramped out as it was mixed), but not while a glide runs on: the
// glide has already moved over the queued frames.
bool LateChanges::mayRestart(const Channel& ch) const {
    return span_ > size_t(rampFrames()) && span_ <= ch.contribution.capacity() &&
           ch.mixState == kPlaying && !ch.freshStart && !ch.lateHalt && !ch.retireWhenClosed &&
           !ch.volumeGlide.active && !ch.panGlide.active && ch.pendingOutput < 0;
}

int64_t LateChanges::pauseStepBack(Channel& ch) const {
    return framesBackTo(ch, end_ - int64_t(span_) + rampFrames());
}

size_t LateChanges::rewrite(std::span<Channel* const> channels, float* sum, ChannelMix& mix) {
    const size_t frames = span_;
    const int64_t first = end_ - int64_t(frames);
    size_t changed = 0;
    for (Channel* channel : channels) {
        Channel& ch = *channel;
        if (ch.freshStart) {
            ch.freshStart = false;
            ++changed;
            mixInBlocks(ch, sum, 0, frames, first, mix);
        }
        if (!ch.lateLevel && !ch.lateGlide && takesSettings(ch) && remix(ch, sum, first, mix))
            ++changed;
        if (ch.lateLevel) {
            ch.lateLevel = false;
            ++changed;
            rescale(ch, sum, frames, first);
        }
        if (ch.lateGlide) {
            ch.lateGlide = false;
            ++changed;
            glide(ch, sum, frames, first);
        }
        if (ch.lateRestart) {
            ch.lateRestart = false;
            ++changed;
            restart(ch, sum, frames, first, mix);
        }
        if (ch.lateHalt) {
            ch.lateHalt = false;
            ++changed;
            rampOut(ch, sum, frames, first, mix);
        }
    }
    return changed;
}

// The channel is mixed into sum from its frame `from` to `frames`, in blocks.
void LateChanges::mixInBlocks(Channel& ch, float* sum, size_t from, size_t frames, int64_t first,
                              ChannelMix& mix) const {
    for (size_t done = from; done < frames; done += block_)
        mix.mixChannel(ch, sum + channels_ * done, std::min(block_, frames - done),
                       first + int64_t(done));
}

bool LateChanges::takesSettings(const Channel& ch) const {
    if (ch.effectCount == 0 || ch.inTail || !mayChange(ch)) return false;
    for (size_t e = 0; e < ch.effectCount; ++e)
        if (ch.effects[e]->hasNewSettings()) return true;
    return false;
}

// New effect settings: the channel's part of the queued frames is mixed again with them from
// their first frame on. Its effects go back to the state they kept at the start of the block
// that frame fell in, and its source to that block's first frame; up to the first queued
// frame the block is mixed again with the settings in use (the same samples, thrown away),
// and from there on in whole blocks with the new ones (each effect moves to them over the
// first block, as it would have at a block of its own).
bool LateChanges::remix(Channel& ch, float* sum, int64_t first, ChannelMix& mix) {
    int64_t from = 0;
    size_t kept = 0;
    if (!ch.keptBlocks.startOf(first, from, kept) || !staysOn(ch, from)) return false;
    const int64_t back = framesBackTo(ch, from);
    if (back == 0 || !ch.stepBack(back)) return false;
    for (size_t e = 0; e < ch.effectCount; ++e) {
        ch.effects[e]->restoreState(kept);
        ch.effects[e]->holdSettings(true);
    }
    if (from < first) {
        std::fill(heardAgain_.begin(), heardAgain_.end(), 0.0f);
        mix.mixChannel(ch, heardAgain_.data(), size_t(first - from), from);
    }
    for (size_t e = 0; e < ch.effectCount; ++e)
        ch.effects[e]->holdSettings(false);
    const auto frames = size_t(end_ - first);
    for (size_t k = 0; k < frames; ++k) {
        const float* old = ch.contribution.at(first + int64_t(k));
        float* s = frameAt(sum, k, ch.place);
        for (size_t c = 0; c < ch.place.width; ++c)
            s[c] -= old[c];
    }
    mixInBlocks(ch, sum, 0, frames, first, mix);
    return true;
}

// Whether all the channel added from the mix's frame `from` to the span's end went to the
// output it plays to now: mixed again, it goes there throughout.
bool LateChanges::staysOn(Channel& ch, int64_t from) const {
    for (int64_t k = from; k < end_; ++k)
        if (!(ch.contribution.placeAt(k) == ch.place)) return false;
    return true;
}

// The channel's part of the queued frames is ramped out from their first frame, as its gate
// would have closed there.
void LateChanges::closeGate(Channel& ch, float* sum, size_t frames, int64_t first) const {
    const int top = rampFrames();
    for (size_t k = 0; k < frames; ++k) {
        const float gate = k < size_t(top) ? ramp_[size_t(top) - k] : 0.0f;
        const size_t slot = ch.contribution.slotOf(first + int64_t(k));
        const Place at = ch.contribution.placeAt(first + int64_t(k));
        float* kept = ch.contribution.samples(slot);
        float* s = frameAt(sum, k, at);
        for (size_t c = 0; c < at.width; ++c) {
            s[c] -= kept[c] * (1 - gate);
            kept[c] *= gate;
        }
    }
    ch.gatePos = 0;
}

// A stop or pause: from the next block on the channel is silent.
void LateChanges::rampOut(Channel& ch, float* sum, size_t frames, int64_t first,
                          ChannelMix& mix) const {
    const int top = rampFrames();
    closeGate(ch, sum, frames, first);
    // Heard up to the end of the ramp, and no further.
    const int64_t quietFrom = first + top;
    const int64_t quietSource = ch.contribution.sourceFrameAt(quietFrom);
    if (quietSource != Contribution::kNoSourceFrame) {
        ch.anchorSource = quietSource;
        ch.anchorMixFrame = quietFrom;
    }
    if (ch.pendingState == int(ChannelState::Paused)) ch.stepBack(ch.lateStepBack);
    mix.finishClosing(ch);
}

// A GO of a sounding channel: its gate closes from the first queued frame, as it would have
// at a block, and it plays from its start right after the ramp, at its level (a level ramp
// set with the GO is over by then, as the gate's would have been).
void LateChanges::restart(Channel& ch, float* sum, size_t frames, int64_t first,
                          ChannelMix& mix) const {
    const auto top = size_t(rampFrames());
    closeGate(ch, sum, frames, first);
    for (size_t k = 0; k < std::min(top, frames); ++k)
        ch.contribution.sourceFrameAt(first + int64_t(k)) = Contribution::kNoSourceFrame;
    ch.restart();
    ch.mixState = kPlaying;
    ch.pendingState = kPlaying;
    ch.pendingRestart = false;
    ch.runStarting = true;
    ch.gatePos = rampFrames(); // from its first frame: heard as it is
    ch.gateDir = 0;
    ch.volumeZip = Dezipper{};
    ch.panZip = Dezipper{};
    ch.outputZip = Dezipper{};
    mixInBlocks(ch, sum, top, frames, first, mix);
}

// How far the source must step back to play again what it played at the mix's frame
// `mixFrame` (within the queued frames): 0 when it did not play steadily from there on, or no
// longer keeps those frames.
int64_t LateChanges::framesBackTo(Channel& ch, int64_t mixFrame) const {
    const int64_t source = ch.contribution.sourceFrameAt(mixFrame);
    if (source == Contribution::kNoSourceFrame) return 0;
    for (int64_t k = mixFrame; k < end_; ++k)
        if (ch.contribution.sourceFrameAt(k) != source + (k - mixFrame)) return 0;
    const int64_t back = ch.pos - source;
    return back == end_ - mixFrame && ch.canStepBack(back) ? back : 0;
}

// The channel's volume glide runs over the queued frames from their first one, and goes on
// from their end: its part of them is scaled by the glide's level against the steady one.
void LateChanges::glide(Channel& ch, float* sum, size_t frames, int64_t first) const {
    const float steady = ch.vol;
    bool finished = false;
    for (size_t k = 0; k < frames; ++k) {
        ch.vol = ch.volumeGlide.step(ch.vol, finished);
        const float scale = ch.vol / steady;
        const size_t slot = ch.contribution.slotOf(first + int64_t(k));
        const Place at = ch.contribution.placeAt(first + int64_t(k));
        float* kept = ch.contribution.samples(slot);
        float* s = frameAt(sum, k, at);
        for (size_t c = 0; c < at.width; ++c) {
            s[c] += kept[c] * (scale - 1);
            kept[c] *= scale;
        }
    }
}

// The channel's part of the queued frames moves from the old gains to the new ones over the
// dezipping ramp that a level change at the next block would have had. What it added to
// another output (before a move to the one it plays to now) keeps that output's level.
void LateChanges::rescale(Channel& ch, float* sum, size_t frames, int64_t first) const {
    Dezipper volume, pan, output;
    volume.jump(ch.lateVolumeFrom, ch.vol, dezipFrames());
    pan.jump(ch.latePanFrom, ch.panValue, dezipFrames());
    output.jump(ch.lateOutputFrom, ch.outputLevel, dezipFrames());
    for (size_t k = 0; k < frames; ++k) {
        const float toVolume = ch.vol + volume.advance();
        const float toPan = ch.panValue + pan.advance();
        const float toOutput = ch.outputLevel + output.advance();
        const size_t slot = ch.contribution.slotOf(first + int64_t(k));
        const Place at = ch.contribution.placeAt(first + int64_t(k));
        const bool own = at == ch.place;
        const auto from = placeGains(ch.lateVolumeFrom * (own ? ch.lateOutputFrom : 1.0f),
                                     ch.latePanFrom, at.width);
        const auto to = placeGains(toVolume * (own ? toOutput : 1.0f), toPan, at.width);
        const std::array<float, 2> scale{to.first / from.first, to.second / from.second};
        float* kept = ch.contribution.samples(slot);
        float* s = frameAt(sum, k, at);
        for (size_t c = 0; c < at.width; ++c) {
            const float scaled = kept[c] * scale[c];
            s[c] += scaled - kept[c];
            kept[c] = scaled;
        }
    }
    // Heard at the new level from the next block on: the ramp is over.
    ch.volumeZip = Dezipper{};
    ch.panZip = Dezipper{};
    ch.outputZip = Dezipper{};
}

} // namespace tambrel::audio
