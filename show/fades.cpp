// Fade, Fade All, Stop All, the ends of cues and fades, and advance at the end.
#include "cue_list_model.h"
#include "show_controller.h"
#include "time_limits.h"

#include <algorithm>
#include <utility>

using namespace tambrel::audio;

namespace {
bool busy(const AudioEngine& audio, Handle channel) {
    const ChannelState st = audio.state(channel);
    return st == ChannelState::Playing || st == ChannelState::Paused;
}
} // namespace

// A cue may sound on more than one channel (its slot, and a fade or a looking-ahead channel of
// no slot): it is idle only when none of them holds it any more.
void ShowController::markIdle(std::optional<int> index) {
    if (!index) return;
    const bool stillHeld =
        std::any_of(slots_.begin(), slots_.end(),
                    [index](const Slot& s) { return s.playing && s.cueIndex == index; }) ||
        std::any_of(fadingAway.begin(), fadingAway.end(),
                    [index](const FadingAway& f) { return f.cueIndex == index; });
    if (!stillHeld) list.setSounding(*index, false);
}

void ShowController::fade() {
    if (audio.state(current) != ChannelState::Playing) {
        // Looking ahead, Fade reaches the cue the slot plays on while the next one waits.
        replacePlayingOn(cueSlot_, true, cueFadeMs_);
        return;
    }
    crossTracker.stop();
    crossActive_ = false;
    if (transport_ == TransportState::Crossing) setTransport(TransportState::Ready);
    const auto ms = uint32_t(std::max(0, cueFadeMs_));
    if (Slot* fading = slotOfChannel(current))
        fadeSlotOut(slotIdOf(*fading), ms, GlideCurve::Linear);
    else
        audio.glideAttribute(current, Attribute::Volume, -1.0f, ms);
}

void ShowController::fadeSlotOut(SlotId id, uint32_t ms, GlideCurve curve, int64_t endFrame) {
    Slot& fading = slot(id);
    fading.fadingOut = true;
    fading.fadeCurve = curve;
    fading.fadeEndFrame =
        endFrame >= 0 ? endFrame : audio.heardFrame() + int64_t(ms) * outputRate() / 1000;
    // Registered first: a 0 ms fade may finish before the next call returns.
    watchFadeEnd(fading.channel, id);
    audio.glideAttribute(fading.channel, Attribute::Volume, -1.0f, ms, curve);
}

int ShowController::outputRate() const {
    OutputInfo info;
    return audio.getInfo(info) && info.rate > 0 ? info.rate : 44100;
}

void ShowController::fadeAll() {
    fadeEverySlot(uint32_t(SecondsToMs(options_.fadeSeconds)));
}

void ShowController::panic() {
    if (panicStarted.isValid() && panicStarted.elapsed() <= options_.panicMs) {
        panicStarted.invalidate();
        stopAll();
        return;
    }
    panicStarted.start();
    // What still fades out after its slot took another cue is silent within the panic time too.
    fadeChannelsOfNoSlot(uint32_t(options_.panicMs), true);
    fadeEverySlot(uint32_t(options_.panicMs));
}

void ShowController::fadeChannelsOfNoSlot(uint32_t ms, bool alsoFading) {
    for (FadingAway& f : fadingAway) {
        if (!f.playingOn && !alsoFading) continue;
        if (f.playingOn) watchFadeEnd(f.channel, f.slot);
        f.playingOn = false;
        audio.glideAttribute(f.channel, Attribute::Volume, -1.0f, ms, GlideCurve::Logarithmic);
    }
}

bool ShowController::replacePlayingOn(SlotId id, bool fade, int fadeMs) {
    bool found = false;
    std::vector<Handle> stopped;
    for (FadingAway& f : fadingAway) {
        if (!f.playingOn || f.slot != id) continue;
        found = true;
        f.playingOn = false;
        if (!fade) {
            audio.stopChannel(f.channel);
            stopped.push_back(f.channel);
            continue;
        }
        // Registered first: a 0 ms fade may finish before the next call returns.
        watchFadeEnd(f.channel, id);
        audio.glideAttribute(f.channel, Attribute::Volume, -1.0f, uint32_t(std::max(0, fadeMs)));
    }
    for (const Handle channel : stopped)
        releaseFadedAway(channel, false);
    return found;
}

void ShowController::fadeEverySlot(uint32_t ms) {
    crossActive_ = false;
    if (transport_ == TransportState::Crossing) setTransport(TransportState::Ready);
    fadeChannelsOfNoSlot(ms, false); // the cues playing on (looking ahead) fade with the slots
    for (const SlotId id : kAllSlots) {
        if (!busy(audio, slot(id).channel)) continue;
        fadeSlotOut(id, ms, GlideCurve::Logarithmic);
    }
}

void ShowController::stopAll() {
    for (const Slot& stopping : slots_)
        if (busy(audio, stopping.channel)) audio.stopChannel(stopping.channel);
    // The sounds still fading out after their slots took other cues stop as well.
    for (const FadingAway& f : std::exchange(fadingAway, {})) {
        audio.freeChannel(f.channel);
        markIdle(f.cueIndex);
    }
    ticker.stop();
    for (Slot& stopped : slots_) {
        stopped.playing = false;
        markIdle(stopped.cueIndex);
    }
    emit cueStatesChanged();
}

// The end of a slot's cue: the slot is idle and the list may advance. An end of a channel
// that is no longer the slot's (let go while fading, or replaced) changes nothing here.
void ShowController::slotEnded(SlotId id, Handle channel) {
    if (releaseFadedAway(channel, false)) return;
    Slot& ended = slot(id);
    // Played again before its end was heard: the end belongs to the run before.
    if (channel != ended.channel || audio.state(channel) == ChannelState::Playing) return;
    // Its file could not be read to its end (damaged, cut short or gone since it loaded).
    const int readError = audio.channelError(channel);
    QString cutShort;
    if ((readError == ErrFileOpen || readError == ErrFileFormat) && ended.cueIndex &&
        list.hasCue(*ended.cueIndex))
        cutShort = QStringLiteral("The sound file ") +
                   list.cue(*ended.cueIndex).settings.soundFile +
                   QStringLiteral(" could not be played to its end. Please check the file.");
    ended.playing = false;
    ended.fadingOut = false;
    markIdle(ended.cueIndex);
    if (!editorOpen()) advanceAtEnd(ended.cueIndex);
    emit cueStatesChanged();
    // Told once the show has moved on: the list shows the cue ended while the message is open.
    if (!cutShort.isEmpty()) tellOperator(cutShort);
}

// A glide also finishes at the end of a cross time; a channel that still plays has not
// faded out, so its slot stays busy and the list does not move. The time display stops only
// when what faded is what it shows (Fade Previous fades the other slot).
void ShowController::slotFaded(SlotId id, Handle channel) {
    if (releaseFadedAway(channel, true)) return;
    if (channel != slot(id).channel) return;
    if (audio.state(channel) == ChannelState::Playing) return;
    if (channel == current) ticker.stop();
    slotEnded(id, channel);
}

void ShowController::advanceAtEnd(std::optional<int> endedCue) {
    if (endedCue != currentCue_ || settings.advanceMode != AdvanceMode::NextAtEnd ||
        currentCue_ + 1 >= list.cueCount())
        return;
    currentCue_ += 1;
    emit currentCueChanged(currentCue_);
    selectCue(currentCue_);
}
