// The mixer's outputs: the layout the mix goes to, the output each channel plays to and the
// outputs' levels.
#include "mixer.h"

#include <algorithm>

namespace tambrel::audio {

namespace {
constexpr int kPlaying = int(ChannelState::Playing);
} // namespace

void Mixer::setLayout(const OutputLayout& layout, const std::vector<float>& levels) {
    outputCount_ = std::min(layout.size(), outputs_.size());
    channels_ = 0;
    limiters_.clear();
    for (size_t o = 0; o < outputCount_; ++o) {
        const int width = std::clamp(layout[o].width, 1, 2);
        outputs_[o] = Place{uint8_t(channels_), uint8_t(width)};
        outputLevels_[o] = o < levels.size() ? levels[o] : 1.0f;
        channels_ += size_t(width);
        limiters_.emplace_back(rate_, width);
        if (!lookAhead_) limiters_.back().useLookAhead(false);
    }
    meter.clear();
    for (size_t i = 0; i < activeCount_; ++i) {
        Channel& ch = *active_[i];
        const int output = ch.pendingOutput >= 0 ? ch.pendingOutput : ch.output;
        ch.pendingOutput = -1;
        placeOn(ch, knownOutput(output));
    }
}

void Mixer::useLimiterLookAhead(bool on) {
    lookAhead_ = on;
    for (Limiter& limiter : limiters_)
        limiter.useLookAhead(on);
}

// An output the layout does not have (any more) is output 0.
int Mixer::knownOutput(int output) const {
    return output >= 0 && size_t(output) < outputCount_ ? output : 0;
}

// The channel plays to `output` from now on, at that output's level (nothing sounds of it
// there yet: nothing to smooth).
void Mixer::placeOn(Channel& ch, int output) {
    ch.output = output;
    ch.place = outputs_[size_t(output)];
    ch.outputLevel = outputLevels_[size_t(output)];
    ch.outputZip = Dezipper{};
}

// A silent channel moves at once. One that sounds closes its gate on the old output and opens
// it on the new one (kRampMs each way), its source playing on throughout; a move asked for
// while its gate closes anyway (a stop, a pause, a restart) is made when it has closed.
void Mixer::applyOutput(Channel& ch, int output) {
    output = knownOutput(output);
    if (ch.mixState != kPlaying || ch.gatePos == 0) {
        ch.pendingOutput = -1;
        placeOn(ch, output);
        return;
    }
    if (output == ch.output && ch.pendingOutput < 0) return;
    ch.pendingOutput = output;
    if (ch.gateDir < 0) return;
    ch.gateDir = -1;
    ch.pendingState = kPlaying;
    ch.pendingRestart = false;
}

// Every channel on the output follows its level, smoothed as a level of its own.
void Mixer::applyOutputLevel(int output, float level) {
    if (output < 0 || size_t(output) >= outputCount_) return;
    outputLevels_[size_t(output)] = level;
    for (size_t i = 0; i < activeCount_; ++i) {
        Channel& ch = *active_[i];
        if (ch.output != output) continue;
        const bool audible = ch.mixState == kPlaying;
        if (audible) markLateLevel(ch);
        smoothTo(ch.outputLevel, ch.outputZip, level, audible);
    }
}

} // namespace tambrel::audio
