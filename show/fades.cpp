// Fade, Fade All, Stop All, the ends of cues and fades, and advance at the end.
#include "shared_state.h"
#include "show_controller.h"
#include "time_limits.h"

#include <utility>

using namespace tambrel::audio;

namespace {
bool busy(const AudioEngine& audio, Handle channel) {
    const ChannelState st = audio.state(channel);
    return st == ChannelState::Playing || st == ChannelState::Paused;
}
} // namespace

void ShowController::markIdle(int index) {
    if (index != kNoCue && index >= 0 && size_t(index) < s.CueState.size())
        s.CueState[size_t(index)] = 0;
}

void ShowController::fade() {
    if (audio.state(current) != ChannelState::Playing) return;
    crossTracker.stop();
    crossActive_ = false;
    slotFor(current != normal_.channel).fadingOut = true;
    // Registered first: a 0 ms fade may finish before the next call returns.
    watchFadeEnd(current, current != normal_.channel);
    audio.glideAttribute(current, Attribute::Volume, -1.0f, uint32_t(std::max(0, cueFadeMs_)));
}

void ShowController::fadeAll() {
    crossActive_ = false;
    const auto ms = uint32_t(SecondsToMs(s.FadeDuration));
    for (const bool bg : {false, true}) {
        Slot& slot = slotFor(bg);
        const Handle channel = slot.channel;
        if (!busy(audio, channel)) continue;
        slot.fadingOut = true;
        watchFadeEnd(channel, bg);
        audio.glideAttribute(channel, Attribute::Volume, -1.0f, ms, GlideCurve::Logarithmic);
    }
}

void ShowController::stopAll() {
    for (const Handle h : {normal_.channel, background_.channel})
        if (busy(audio, h)) audio.stopChannel(h);
    // The sounds still fading out after their slots took other cues stop as well.
    for (const FadingAway& f : std::exchange(fadingAway, {})) {
        audio.freeChannel(f.channel);
        markIdle(f.cueIndex);
    }
    ticker.stop();
    for (Slot* slot : {&background_, &normal_}) {
        slot->playing = false;
        markIdle(slot->cueIndex);
    }
    emit cueStatesChanged();
}

// The end of a slot's cue: the slot is idle and the list may advance. An end of a channel
// that is no longer the slot's (let go while fading, or replaced) changes nothing here.
void ShowController::slotEnded(bool bg, Handle channel) {
    if (releaseFadedAway(channel, false)) return;
    Slot& slot = slotFor(bg);
    // Played again before its end was heard: the end belongs to the run before.
    if (channel != slot.channel || audio.state(channel) == ChannelState::Playing) return;
    slot.playing = false;
    slot.fadingOut = false;
    markIdle(slot.cueIndex);
    if (!editorOpen()) advanceAtEnd(slot.cueIndex);
    emit cueStatesChanged();
}

// A glide also finishes at the end of a cross time; a channel that still plays has not
// faded out, so its slot stays busy and the list does not move. The time display stops only
// when what faded is what it shows (Fade Previous fades the other slot).
void ShowController::slotFaded(bool bg, Handle channel) {
    if (releaseFadedAway(channel, true)) return;
    if (channel != slotFor(bg).channel) return;
    if (audio.state(channel) == ChannelState::Playing) return;
    if (channel == current) ticker.stop();
    slotEnded(bg, channel);
}

void ShowController::advanceAtEnd(int endedCue) {
    if (endedCue != currentCue_ || settings.advanceMode != QLatin1String("2") ||
        currentCue_ + 1 >= s.CueTable.cueCount())
        return;
    currentCue_ += 1;
    emit currentCueChanged(currentCue_);
    selectCue(currentCue_);
}
