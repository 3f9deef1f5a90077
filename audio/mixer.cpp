#include "mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tambrel::audio {

namespace {
constexpr int kPlaying = int(ChannelState::Playing);
constexpr int kStopped = int(ChannelState::Stopped);
constexpr double kPi = 3.14159265358979323846;
// On a mono output a channel's two sides are summed with these: a mono file's sides are the
// same samples (it plays as it is), a stereo file's are folded down at -3 dB.
constexpr float kMonoFileFold = 0.5f;
constexpr float kStereoFileFold = 0.70710678f;

// Raised-cosine gate values, 0 .. 1.
std::vector<float> gateRamp(int rate) {
    const int n = std::max(1, rate * Mixer::kRampMs / 1000);
    std::vector<float> ramp(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        ramp[size_t(i)] = float(0.5 - 0.5 * std::cos(kPi * i / n));
    return ramp;
}

// One frame of a channel's sound (its two sides, after its effects) onto its output at `level`
// (`to`: the output's first channel in the mix's frame): a stereo pair takes the sides by the
// pan's balance, a mono output their fold-down. `kept` gets what was added.
template <int Width>
void mixFrame(const float* sides, float level, float pan, float fold, float* to, float* kept) {
    if constexpr (Width == 2) {
        const auto [left, right] = sideGains(level, pan);
        kept[0] = sides[0] * left;
        kept[1] = sides[1] * right;
        to[0] += kept[0];
        to[1] += kept[1];
    } else {
        kept[0] = (sides[0] + sides[1]) * (fold * level);
        to[0] += kept[0];
    }
}
} // namespace

Mixer::Mixer(int rate) : rate_(rate), ramp_(gateRamp(rate)), late_(ramp_, kBlock) {
    setLayout(DefaultOutputLayout(), {});
}

void Mixer::enqueue(const Command& command) {
    std::lock_guard lock(producers_);
    flushOverflowLocked();
    if (overflow_.empty() && commands_.push(command)) return;
    overflow_.push_back(command);
    overflowCount_.store(overflow_.size(), std::memory_order_release);
}

void Mixer::flushOverflow() {
    if (!hasOverflow()) return;
    std::lock_guard lock(producers_);
    flushOverflowLocked();
}

void Mixer::flushOverflowLocked() {
    while (!overflow_.empty() && commands_.push(overflow_.front()))
        overflow_.pop_front();
    overflowCount_.store(overflow_.size(), std::memory_order_release);
}

void Mixer::applyCommands(bool mixing) {
    Command c;
    while (commands_.pop(c))
        apply(c, mixing);
}

void Mixer::retireRampingOut() {
    for (size_t i = activeCount_; i-- > 0;)
        if (active_[i]->retireWhenClosed) retire(i);
}

void Mixer::notify(Handle channel, SyncType type, uint32_t data, int64_t frame) {
    if (notifications.push({channel, type, data, frame}))
        notificationsQueued.fetch_add(1, std::memory_order_release);
    listener.raise();
}

// The channel stops by itself (its end, or a fade to silence): the API hears of it unless
// it was restarted meanwhile, and glides still running end with it.
void Mixer::stopChannel(Channel& ch) {
    ch.mixState = kStopped;
    ch.gateDir = 0;
    ch.volumeGlide.active = false;
    ch.panGlide.active = false;
    ch.state.endedByMixer(ch.appliedRequest);
}

void Mixer::applyPlay(Channel& ch, bool restart) {
    ch.inTail = false;
    const bool sounding = ch.mixState == kPlaying && ch.gatePos > 0;
    if (sounding) {
        // A GO of a sounding channel (one fading out after a panic, say) is made in the
        // queued audio: heard at once.
        if (restart && late_.mayRestart(ch)) {
            ch.lateRestart = true;
            ch.pendingRestart = false;
            ch.pendingState = kPlaying;
            return;
        }
        // A restart waits for the gate to close; a resume re-opens a closing gate.
        ch.pendingState = kPlaying;
        if (restart) {
            ch.pendingRestart = true;
            ch.gateDir = -1;
        } else if (ch.gateDir < 0 && !ch.pendingRestart && ch.pendingOutput < 0) {
            ch.gateDir = ch.gatePos < rampFrames() ? 1 : 0;
        }
        return;
    }
    if (restart) ch.restart();
    ch.pendingRestart = false;
    ch.mixState = kPlaying;
    ch.freshStart = true;
    ch.runStarting = true;
    // The start of a file is heard as it is; a resume mid-way fades in.
    ch.gatePos = ch.pos == 0 ? rampFrames() : 0;
    ch.gateDir = ch.pos == 0 ? 0 : 1;
}

void Mixer::applyHalt(Channel& ch, ChannelState to) {
    ch.inTail = false;
    ch.lateRestart = false; // a stop right after a GO: the gate closes at the next block
    if (to == ChannelState::Stopped) {
        ch.volumeGlide.active = false;
        ch.panGlide.active = false;
    }
    // A stop of a channel that sounds steadily is made in the queued audio: heard at once.
    // So is a pause, where the source can step back to the frame heard last.
    ch.lateStepBack =
        to == ChannelState::Paused && late_.mayChange(ch) ? late_.pauseStepBack(ch) : 0;
    if (late_.mayChange(ch) && (to == ChannelState::Stopped || ch.lateStepBack > 0)) {
        ch.pendingState = int(to);
        ch.pendingRestart = false;
        ch.lateHalt = true;
        return;
    }
    if (ch.mixState == kPlaying && ch.gatePos > 0) {
        ch.pendingState = int(to);
        ch.gateDir = -1;
        return;
    }
    ch.pendingRestart = false;
    ch.gateDir = 0;
    ch.mixState = int(to);
}

void Mixer::applyLevel(Channel& ch, Attribute a, float value, bool mayBeLate) {
    const bool audible = ch.mixState == kPlaying;
    if (mayBeLate && audible) markLateLevel(ch);
    if (a == Attribute::Volume)
        smoothTo(ch.vol, ch.volumeZip, value, audible);
    else
        smoothTo(ch.panValue, ch.panZip, value, audible);
}

// A level, pan or output level set while the channel sounds steadily is made in the queued
// audio: the part not yet heard is scaled over the same ramp as a change at the next block.
// Not from silence on a side: there is nothing to scale.
void Mixer::markLateLevel(Channel& ch) {
    if (ch.lateLevel || !late_.mayChange(ch)) return;
    const auto sides = sideGains(ch.vol * ch.outputLevel, ch.panValue);
    if (sides.first > 0 && sides.second > 0) {
        ch.lateLevel = true;
        ch.lateVolumeFrom = ch.vol;
        ch.latePanFrom = ch.panValue;
        ch.lateOutputFrom = ch.outputLevel;
    }
}

// A value that the channel's sound is heard at moves there over the dezipping ramp.
void Mixer::smoothTo(float& current, Dezipper& zip, float value, bool audible) const {
    if (audible)
        zip.jump(current + zip.offset, value, dezipFrames());
    else
        zip = Dezipper{};
    current = value;
}

// The gate has closed: do what the closing was for.
void Mixer::finishClosing(Channel& ch) {
    ch.gateDir = 0;
    if (ch.pendingOutput >= 0) {
        placeOn(ch, ch.pendingOutput);
        ch.pendingOutput = -1;
    }
    if (ch.pendingRestart) {
        ch.pendingRestart = false;
        ch.restart();
    }
    if (ch.pendingState == kPlaying) {
        ch.runStarting = true;
        ch.gatePos = ch.pos == 0 ? rampFrames() : 0;
        ch.gateDir = ch.pos == 0 ? 0 : 1;
    } else {
        ch.mixState = ch.pendingState;
    }
}

void Mixer::apply(const Command& c, bool mixing) {
    Channel* ch = c.channel;
    switch (c.op) {
    case Command::Op::AddChannel:
        if (activeCount_ < kMaxChannels) active_[activeCount_++] = ch;
        placeOn(*ch, knownOutput(ch->output));
        break;
    case Command::Op::RemoveChannel: {
        // A channel that still sounds (a stop just asked for, a ringing tail) is ramped out
        // first: a free never cuts the sound.
        if (mixing && ch->mixState == kPlaying && ch->gatePos > 0) {
            ch->retireWhenClosed = true;
            ch->lateRestart = false;
            ch->inTail = false;
            ch->pendingState = kStopped;
            ch->pendingRestart = false;
            ch->gateDir = -1;
            break;
        }
        auto* end = active_.begin() + activeCount_;
        auto* it = std::find(active_.begin(), end, ch);
        if (it != end) retire(size_t(it - active_.begin()));
        break;
    }
    case Command::Op::Play:
        ch->appliedRequest = c.request;
        applyPlay(*ch, c.flag);
        break;
    case Command::Op::Pause:
        ch->appliedRequest = c.request;
        applyHalt(*ch, ChannelState::Paused);
        break;
    case Command::Op::Stop:
        ch->appliedRequest = c.request;
        applyHalt(*ch, ChannelState::Stopped);
        break;
    case Command::Op::SetAttribute: {
        Glide& glide = c.attribute == Attribute::Volume ? ch->volumeGlide : ch->panGlide;
        // A level set in the middle of a glide is not made late: the queued frames glide.
        const bool gliding = glide.active;
        glide.active = false;
        applyLevel(*ch, c.attribute, c.value, !gliding);
        break;
    }
    case Command::Op::Glide: {
        Glide& g = c.attribute == Attribute::Volume ? ch->volumeGlide : ch->panGlide;
        float& current = c.attribute == Attribute::Volume ? ch->vol : ch->panValue;
        const bool fadeOut = c.attribute == Attribute::Volume && c.value < 0;
        const float target = fadeOut ? 0.0f : c.value;
        if (c.frames > 0) {
            // A fade of a steadily sounding channel that outlasts the queued audio starts in
            // it, where it is heard.
            ch->lateGlide = c.attribute == Attribute::Volume && c.frames > int64_t(late_.span()) &&
                            ch->vol > 0 && late_.mayChange(*ch);
            g.begin(current, target, c.frames, c.curve, fadeOut);
            break;
        }
        // No time: the value is there at once (smoothed like a direct change), and a fade
        // to silence stops the channel through a short ramp.
        g.active = false;
        if (fadeOut) {
            const bool sounding = ch->mixState == kPlaying && ch->gatePos > 0;
            applyLevel(*ch, c.attribute, 0.0f, false);
            stopChannel(*ch);
            if (sounding) {
                ch->mixState = kPlaying;
                ch->pendingState = kStopped;
                ch->pendingRestart = false;
                ch->gateDir = -1;
            }
        } else {
            applyLevel(*ch, c.attribute, target, false);
        }
        notify(ch->handle, SyncType::GlideDone, uint32_t(c.attribute), mixed_);
        break;
    }
    case Command::Op::AddEffect: {
        if (ch->effectCount >= kMaxEffects) break;
        // Higher priority first; equal priorities in the order they were added.
        size_t at = ch->effectCount;
        while (at > 0 && ch->effects[at - 1]->priority() < c.effect->priority()) {
            ch->effects[at] = ch->effects[at - 1];
            --at;
        }
        ch->effects[at] = c.effect;
        ++ch->effectCount;
        ch->keptBlocks.clear(); // the new effect kept nothing
        break;
    }
    case Command::Op::SetOutput:
        applyOutput(*ch, c.output);
        break;
    case Command::Op::SetOutputLevel:
        applyOutputLevel(c.output, c.value);
        break;
    }
}

// Freed by the notification thread, never here.
void Mixer::retire(size_t index) {
    Channel* ch = active_[index];
    active_[index] = active_[--activeCount_];
    active_[activeCount_] = nullptr;
    retired.push(ch);
    listener.raise();
}

void Mixer::retireClosed() {
    for (size_t i = activeCount_; i-- > 0;)
        if (active_[i]->retireWhenClosed && active_[i]->mixState != kPlaying) retire(i);
}

size_t Mixer::tailFramesOf(const Channel& ch) const {
    size_t frames = 0;
    for (size_t e = 0; e < ch.effectCount; ++e)
        frames = std::max(frames, ch.effects[e]->tailFrames());
    return frames;
}

void Mixer::render(float* out, size_t frames) {
    renderSum(out, frames);
    finish(out, frames);
}

void Mixer::renderSum(float* sum, size_t frames, bool takeCommands) {
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(kBlock, frames - done);
        renderBlock(sum + channels_ * done, n, takeCommands);
        done += n;
    }
}

void Mixer::renderBlock(float* out, size_t frames, bool takeCommands) {
    if (takeCommands) applyCommands();
    std::fill(out, out + channels_ * frames, 0.0f);
    for (size_t i = 0; i < activeCount_; ++i) {
        mixChannel(*active_[i], out, frames, mixed_);
        active_[i]->freshStart = false;
    }
    retireClosed();
    mixed_ += int64_t(frames);
    handedOut_.store(mixed_, std::memory_order_release);
    publish();
}

size_t Mixer::changeLate(float* sum, size_t frames) {
    late_.open(frames, mixed_, channels_);
    applyCommands();
    const size_t changed = late_.rewrite({active_.data(), activeCount_}, sum, *this);
    late_.close();
    // The output limits these frames again: the limiters go back to where they took them.
    if (changed > 0)
        for (Limiter& limiter : limiters_)
            limiter.rewind(frames);
    retireClosed();
    publish();
    return changed;
}

void Mixer::finish(float* sum, size_t frames) {
    const size_t samples = channels_ * frames;
    const float master = masterGain.load(std::memory_order_relaxed);
    if (master != 1.0f)
        for (size_t i = 0; i < samples; ++i)
            sum[i] *= master;
    for (size_t o = 0; o < outputCount_; ++o) {
        const Place at = outputs_[o];
        limiters_[o].process(sum + at.first, frames, channels_);
        meter.record(sum, frames, channels_, at.first, at.width, limiters_[o].lowestGain());
    }
}

// The API reads values that no pending command is about to replace.
void Mixer::publish() {
    const bool settled = commands_.empty();
    for (size_t i = 0; i < activeCount_; ++i) {
        Channel& ch = *active_[i];
        ch.position.store(ch.pos, std::memory_order_release);
        ch.heardAnchor.store({ch.anchorSource, ch.anchorMixFrame, ch.runSource, ch.runMixFrame});
        if (settled) {
            ch.volume.store(ch.vol, std::memory_order_release);
            ch.pan.store(ch.panValue, std::memory_order_release);
        }
    }
}

// A channel that gave what no device can play is muted for good, and the API hears of it
// once: one broken cue never silences the rest, nor reaches the limiter.
bool Mixer::mutedAsBroken(Channel& ch, size_t frames) {
    if (!ch.broken) {
        bool broken = false;
        for (size_t i = 0; i < 2 * frames; ++i)
            broken |= !(std::fabs(scratch_[i]) <= kBrokenLevel); // also true for NaN
        if (!broken) return false;
        ch.broken = true;
        notify(ch.handle, SyncType::Muted, 0, segmentStart_);
    }
    std::fill(scratch_.begin(), scratch_.begin() + long(2 * frames), 0.0f);
    return true;
}

void Mixer::mixChannel(Channel& ch, float* out, size_t frames, int64_t firstFrame) {
    // Its effects' state at the block's start is kept, for new settings made late.
    if (ch.effectCount > 0 && ch.mixState == kPlaying && !ch.inTail) {
        const size_t kept = ch.keptBlocks.record(firstFrame);
        for (size_t e = 0; e < ch.effectCount; ++e)
            ch.effects[e]->keepState(kept);
    }
    size_t done = 0;
    while (done < frames) {
        const bool closing = ch.mixState == kPlaying && ch.gateDir < 0;
        const size_t n = closing ? std::min(frames - done, size_t(ch.gatePos)) : frames - done;
        segmentStart_ = firstFrame + int64_t(done);
        done += mixSegment(ch, out + channels_ * done, n);
        if (ch.mixState == kPlaying && ch.gateDir < 0 && ch.gatePos == 0) finishClosing(ch);
    }
}

// The channel's gains, gate and glides over the segment's frames, and its sound (in scratch_)
// onto its output; one version for each width of output, so that the frame loop does not
// ask again at every frame, and one for a mix of that output alone (`Stride`: its frames'
// samples, 0 for any other mix), whose frame loop is as short as the stereo mix's always was.
template <int Width, size_t Stride>
Mixer::FramesEnd Mixer::mixFrames(Channel& ch, float* out, Frames run) {
    const bool playing = ch.mixState == kPlaying;
    const bool tail = playing && ch.inTail;
    size_t slot = ch.contribution.slotOf(segmentStart_);
    // Glides run on wall-clock time, also while the channel is paused or stopped.
    const int top = rampFrames();
    const float fold = ch.info.sourceChannels == 1 ? kMonoFileFold : kStereoFileFold;
    float* to = out + ch.place.first;
    const size_t stride = Stride != 0 ? Stride : channels_;
    // The output's level moves only for a ramp's length after it was set.
    const bool outputSteady = ch.outputZip.left <= 0;
    const float steadyOutput = ch.outputLevel;
    FramesEnd end;
    for (size_t i = 0; i < run.frames; ++i, slot = ch.contribution.next(slot), to += stride) {
        ch.vol = ch.volumeGlide.step(ch.vol, end.volumeDone);
        ch.panValue = ch.panGlide.step(ch.panValue, end.panDone);
        const float zipVol = ch.volumeZip.advance();
        const float zipPan = ch.panZip.advance();
        const float output = outputSteady ? steadyOutput : ch.outputLevel + ch.outputZip.advance();
        ch.contribution.sourceFrame(slot) =
            run.steady && i < run.got ? run.sourceStart + int64_t(i) : Contribution::kNoSourceFrame;
        float* kept = ch.contribution.samples(slot);
        kept[0] = kept[1] = 0.0f;
        if (playing && !end.stopNow) {
            const float gate = ramp_[size_t(ch.gatePos)];
            const float level = (ch.vol + zipVol) * gate * output;
            mixFrame<Width>(scratch_.data() + 2 * i, level, ch.panValue + zipPan, fold, to, kept);
            if (tail)
                end.tailPeak = std::max({end.tailPeak, std::fabs(kept[0]), std::fabs(kept[1])});
            if (ch.gateDir > 0 && ch.gatePos < top) ++ch.gatePos;
            if (ch.gateDir > 0 && ch.gatePos >= top) ch.gateDir = 0;
            if (ch.gateDir < 0 && ch.gatePos > 0) --ch.gatePos;
        }
        if (end.volumeDone && ch.volumeGlide.stopAtEnd) end.stopNow = true;
    }
    return end;
}

// Mixes up to `frames` frames; returns how many it covered (fewer only when a closing
// channel reached its end, so that what follows starts right there).
size_t Mixer::mixSegment(Channel& ch, float* out, size_t frames) {
    const bool playing = ch.mixState == kPlaying;
    const bool closing = playing && ch.gateDir < 0;
    size_t got = 0;
    bool ended = false;
    const bool tail = playing && ch.inTail;
    const int64_t sourceStart = ch.pos;
    if (tail) {
        std::fill(scratch_.begin(), scratch_.begin() + long(2 * frames), 0.0f);
        for (size_t e = 0; e < ch.effectCount; ++e)
            ch.effects[e]->process(scratch_.data(), frames);
        mutedAsBroken(ch, frames);
    } else if (playing) {
        if (ch.runStarting) {
            ch.runStarting = false;
            ch.runSource = sourceStart;
            ch.runMixFrame = segmentStart_;
        }
        got = ch.pull(scratch_.data(), frames, ended);
        if (got > 0) {
            ch.anchorSource = ch.pos;
            ch.anchorMixFrame = segmentStart_ + int64_t(got);
        }
        std::fill(scratch_.begin() + long(2 * got), scratch_.begin() + long(2 * frames), 0.0f);
        if (ended && closing) frames = got;
        for (size_t e = 0; e < ch.effectCount; ++e)
            ch.effects[e]->process(scratch_.data(), frames);
        mutedAsBroken(ch, frames);
    }
    // What the channel adds at each frame is kept, and where its source stood, where the
    // source moved on frame by frame.
    const bool steady = playing && !tail && ch.pos == sourceStart + int64_t(got);
    const Frames run{frames, got, sourceStart, steady};
    ch.contribution.place(segmentStart_, ch.place);
    const bool alone = channels_ == ch.place.width;
    const auto [stopNow, volumeDone, panDone, tailPeak] =
        ch.place.width == 2
            ? (alone ? mixFrames<2, 2>(ch, out, run) : mixFrames<2, 0>(ch, out, run))
            : (alone ? mixFrames<1, 1>(ch, out, run) : mixFrames<1, 0>(ch, out, run));
    // The channel's state is settled before anyone hears of it.
    if (stopNow) {
        stopChannel(ch);
    } else if (ended && closing) {
        ch.gatePos = 0; // a channel being stopped or paused reached its end: nothing to fade
    } else if (ended && playing) {
        // The file's end is heard now and told now; its effects may ring on after it.
        const size_t ring = tailFramesOf(ch);
        if (ring > 0) {
            ch.state.endedByMixer(ch.appliedRequest);
            ch.inTail = true;
            ch.tailLeft = int64_t(ring);
            ch.tailRun = 0;
        } else {
            stopChannel(ch);
        }
        notify(ch.handle, SyncType::End, 0, segmentStart_ + int64_t(got));
    } else if (tail) {
        // Past the first echoes, a block below -90 dB ends the tail; its time bounds it.
        constexpr float kSilent = 3.1623e-5f; // -90 dB
        ch.tailLeft -= int64_t(frames);
        ch.tailRun += int64_t(frames);
        const bool echoesIn = ch.tailRun > int64_t(rate_) / 5;
        if (ch.tailLeft <= 0 || (echoesIn && tailPeak < kSilent)) {
            ch.inTail = false;
            stopChannel(ch);
        }
    }
    const int64_t segmentEnd = segmentStart_ + int64_t(frames);
    if (volumeDone) notify(ch.handle, SyncType::GlideDone, uint32_t(Attribute::Volume), segmentEnd);
    if (panDone) notify(ch.handle, SyncType::GlideDone, uint32_t(Attribute::Pan), segmentEnd);
    return frames;
}

} // namespace tambrel::audio
