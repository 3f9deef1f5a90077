// The transport: GO, Pause, Resume, Stop, Rewind.
#include "cue_list_model.h"
#include "level_law.h"
#include "show_controller.h"

using namespace tambrel::audio;

void ShowController::go() {
    // A second press meant as the same GO (a bounced key, two surfaces at once).
    if (options_.goGuardMs > 0 && lastGoCue == currentCue_ && lastGo.isValid() &&
        lastGo.elapsed() < options_.goGuardMs)
        return;
    // A panic after this GO fades first again, however soon it comes.
    panicStarted.invalidate();
    // A cue stored anew while it played: GO plays what was stored.
    // Also when its sound has ended since: the slot still holds what was loaded before.
    bool storedAnew = false;
    for (const Slot& s : slots_)
        storedAnew |= s.cueIndex == currentCue_ && s.storedAnew;
    if (storedAnew) {
        for (Slot& s : slots_) {
            if (s.cueIndex != currentCue_) continue;
            s.storedAnew = false;
            if (s.playing) letGo(s);
        }
        if (!selectCueWithoutAutoplay(currentCue_)) return;
    }
    // Nothing is loaded for the current cue (its file is missing or unreadable): no other
    // cue's sound may play in its name.
    if (!cueReady) return;
    // A playlist that played to its end has let its last item go: GO starts the list again.
    if (playlistCue_ && list.hasCue(currentCue_)) {
        if (audio.channelError(current) == ErrHandle) {
            cueSlot_ = list.slotOf(currentCue_);
            if (!playPlaylist(list.cue(currentCue_).settings.soundFile)) return;
        }
    }
    const SlotId id = list.slotOf(currentCue_);
    list.setSounding(currentCue_, true);
    Slot& slot = this->slot(id);
    slot.cueIndex = currentCue_;
    slot.playing = true;
    slot.fadingOut = false;
    if (playlistCue_)
        watchPlaylistEnd(slot.channel);
    else // a looping channel ends only when its file can no longer be read: then as at an end
        watchEnd(slot.channel, id);
    // Looking ahead, the slot's cue played on until now: GO replaces it.
    replacePlayingOn(id, settings.fadePrevious, slot.fadeMs);
    // Fade Previous: the other slot fades out over this cue's fade time.
    Slot& other = this->slot(otherSlot(id));
    if (settings.fadePrevious && other.playing)
        fadeSlotOut(otherSlot(id), uint32_t(std::max(0, slot.fadeMs)), GlideCurve::Linear);
    applyMainLevels();
    // A playlist loops as a list (its items follow each other), never one item on its own.
    Status started;
    if (slot.loop && !playlistCue_) {
        audio.setLooping(current, true);
        startChannel(current, true);
    } else {
        started = startChannel(current, true);
    }
    const int code = started.error();
    // The sound first: what the windows draw of it never delays it.
    emit cueStatesChanged();
    if (!started) {
        if (code == ErrHandle)
            emit message(QStringLiteral("Please select or highlight a cue before trying to Play."));
        else if (code == ErrStart)
            emit message(QStringLiteral("Somehow the program was disabled. Please restart."));
        return;
    }
    if (crossActive_) {
        setTransport(TransportState::Crossing);
        crossStarted = std::chrono::steady_clock::now();
        crossEndLeft = settings.endLeft;
        crossEndRight = settings.endRight;
        crossChannel = current;
        crossTracker.start();
        float pan = 0, volume = 0;
        CalcPanAndVolume(crossEndLeft, crossEndRight, pan, volume);
        const auto ms = uint32_t(crossDurationMs_);
        // The balance glides only when it changes.
        float startPan = pan;
        audio.getAttribute(current, Attribute::Pan, startPan);
        if (startPan != pan) audio.glideAttribute(current, Attribute::Pan, pan, ms);
        audio.glideAttribute(current, Attribute::Volume, volume, ms);
    } else if (transport_ == TransportState::Paused) {
        setTransport(TransportState::Ready); // GO started the paused cue again
    }
    ticker.start();
    lastGoCue = currentCue_;
    lastGo.start();
    const int next = currentCue_ + 1;
    if (settings.advanceMode == AdvanceMode::NextAtGo && !editorOpen() && next < list.cueCount() &&
        list.slotOf(next) != id) {
        emit currentCueChanged(next);
        selectCue(next);
    }
}

void ShowController::pause() {
    if (audio.state(current) != ChannelState::Playing) return;
    audio.pause(current);
    crossTracker.stop();
    setTransport(TransportState::Paused);
}

void ShowController::resume() {
    if (audio.state(current) != ChannelState::Paused) return;
    if (crossActive_) crossTracker.start();
    startChannel(current, false);
    setTransport(crossActive_ ? TransportState::Crossing : TransportState::Ready);
}

bool ShowController::stop() {
    const ChannelState st = audio.state(current);
    // Looking ahead, Stop reaches the cue the slot plays on while the next one waits.
    if (st != ChannelState::Playing && st != ChannelState::Paused) {
        if (!replacePlayingOn(cueSlot_, false, 0)) return false;
        emit cueStatesChanged();
        return true;
    }
    audio.stopChannel(current);
    ticker.stop();
    if (Slot* stopped = slotOfChannel(current)) {
        stopped->playing = false;
        markIdle(stopped->cueIndex);
    }
    emit cueStatesChanged();
    return true;
}

void ShowController::rewind() {
    if (audio.state(current) != ChannelState::Paused) return;
    audio.stopChannel(current);
    emit progressCleared();
    selectCue(currentCue_);
}
