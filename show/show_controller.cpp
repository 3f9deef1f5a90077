// The controller's state, selecting a cue and the operator's messages.
#include "show_controller.h"

#include "cue_list_model.h"
#include "playlist_run.h"
#include "text_helpers.h"

#include <algorithm>
#include <thread>
#include <utility>

using namespace tambrel::audio;

ShowController::ShowController(CueListModel& cues, AudioEngine& engine, QObject* parent)
    : QObject(parent), list(cues), audio(engine) {
    ticker.setInterval(100);
    crossTracker.setInterval(100);
    advanceTimer.setInterval(100);
    connect(&ticker, &QTimer::timeout, this, &ShowController::tick);
    // What the time display shows as left: the cue's length until it plays, then its count.
    const auto shown = [this](const CueTime& time) { timeShown_ = time; };
    connect(this, &ShowController::lengthShown, this, shown);
    connect(this, &ShowController::progressShown, this, shown);
    connect(&crossTracker, &QTimer::timeout, this, &ShowController::trackCross);
    connect(&advanceTimer, &QTimer::timeout, this, [this] {
        advanceTimer.stop();
        advanceAtEnd(std::exchange(advanceAfterPlaylist, kNoCue));
    });
}

ShowController::~ShowController() {
    shutDown();
}

bool ShowController::shutDown() {
    if (!running) return true;
    running = false;
    ticker.stop();
    crossTracker.stop();
    advanceTimer.stop();
    audio.stop();
    const bool freed = audio.free().ok();
    // After free() no notification starts; one already running only posts a call, which
    // is dropped now that the controller no longer runs.
    while (audio.isDelivering())
        std::this_thread::yield();
    return freed;
}

void ShowController::tellOperator(const QString& text) {
    told_ = true;
    // A message names what it is about; a file's text (a 5 MB line) is never shown whole.
    if (!quiet_) emit message(CutForMessage(text));
}

void ShowController::setTransport(bool play, bool pauseOn, bool fadeOn) {
    playEnabled_ = play;
    pauseEnabled_ = pauseOn;
    fadeEnabled_ = fadeOn;
    emit transportChanged();
}

void ShowController::setPlay(bool enabled, const QString& caption) {
    playEnabled_ = enabled;
    playCaption_ = caption;
    emit transportChanged();
}

bool ShowController::selectCue(int index) {
    if (list.cueCount() == 0) return false;
    cueGone = false;
    fadeEnabled_ = true;
    currentCue_ = index;
    cueReady = false;
    emit progressCleared();
    pauseEnabled_ = true;
    emit transportChanged();
    parseCue(currentCue_);
    playlistCue_ = false;
    const QString path = list.cue(currentCue_).settings.soundFile;
    const SlotId id = list.slotOf(currentCue_);
    const QString playLabel = QStringLiteral("&Play #") + QString::number(currentCue_ + 1);

    Slot& slot = this->slot(id);
    // A missing file: the message, and no Play until a cue with its file is selected.
    const auto refuse = [&](const QString& text) {
        tellOperator(text);
        setPlay(false, QStringLiteral("&Play"));
    };
    const bool isPlaylist = PlaylistReader::isPlaylist(path);
    playlistCue_ = isPlaylist;
    if (!PlaylistReader::playable(path)) {
        // The message names the file, so that the operator knows what to look for.
        refuse((isPlaylist
                    ? QStringLiteral(
                          "Could not find the associated playlist file. Please edit the Cue.")
                    : QStringLiteral(
                          "Could not find the associated sound file. Please edit the Cue.")) +
               QStringLiteral("\n\r") + path);
        return false;
    }
    // The slot plays this very cue: it plays on and GO restarts it. Another cue there gives
    // the slot up for this one.
    const bool playsThisCue = slot.playing && slot.cueIndex == currentCue_;
    if (slot.playing && !playsThisCue) letGo(slot);
    cueSlot_ = id;
    if (playsThisCue) {
        current = slot.channel;
    } else if (isPlaylist) {
        // A list with nothing to load leaves no other cue's sound behind the Play button.
        if (!playPlaylist(path)) {
            setPlay(false, QStringLiteral("&Play"));
            return false;
        }
    } else {
        loadSound(path);
    }
    cueReady = current != 0;
    setPlay(true, playLabel);
    if (isPlaylist) return true;
    setCueTime();
    if (settings.autoplay && !editorOpen() && !forActivation && !autoplayHeld) go();
    return true;
}

Slot* ShowController::slotOfChannel(Handle channel) {
    if (channel == 0) return nullptr;
    const auto it = std::find_if(slots_.begin(), slots_.end(),
                                 [channel](const Slot& s) { return s.channel == channel; });
    return it == slots_.end() ? nullptr : &*it;
}

bool ShowController::selectCueWithoutAutoplay(int index) {
    const bool held = std::exchange(autoplayHeld, true);
    const bool selected = selectCue(index);
    autoplayHeld = held;
    return selected;
}

void ShowController::letGo(Slot& slot) {
    // A playlist is not held: its next item would take the slot's place.
    const bool playOn = lookAhead_ && !slot.fadingOut &&
                        audio.state(slot.channel) == ChannelState::Playing &&
                        !PlaylistReader::isPlaylist(list.cue(slot.cueIndex).settings.soundFile);
    if ((slot.fadingOut || playOn) && slot.channel != 0) {
        // Its end is no longer the slot's: it changes no slot state and advances nothing.
        fadingAway.push_back({slot.channel, slot.cueIndex, slotIdOf(slot), playOn});
        slot.channel = 0;
        slot.eq = {};
        slot.reverb = 0;
        slot.playing = false;
    } else {
        audio.stopChannel(slot.channel);
        slot.playing = false;
        markIdle(slot.cueIndex);
    }
    slot.fadingOut = false;
    emit cueStatesChanged();
}

bool ShowController::releaseFadedAway(Handle channel, bool onlyWhenSilent) {
    const auto it = std::find_if(fadingAway.begin(), fadingAway.end(),
                                 [channel](const FadingAway& f) { return f.channel == channel; });
    if (it == fadingAway.end()) return false;
    if (onlyWhenSilent && audio.state(channel) == ChannelState::Playing) return true;
    fadingAway.erase(it);
    audio.freeChannel(channel);
    markPlayingCues(); // its cue is idle now, unless its slot started it again
    emit cueStatesChanged();
    return true;
}

void ShowController::markPlayingCues() {
    list.clearSounding();
    for (const Slot& playing : slots_)
        if (playing.playing) list.setSounding(playing.cueIndex, true);
    for (const FadingAway& f : fadingAway)
        list.setSounding(f.cueIndex, true);
}

void ShowController::renumberCues(const std::function<int(int)>& newIndex) {
    const auto map = [&](int& index) {
        if (index != kNoCue && index >= 0) index = newIndex(index);
    };
    map(currentCue_);
    for (Slot& renumbered : slots_)
        map(renumbered.cueIndex);
    map(lastGoCue);
    map(advanceAfterPlaylist);
    for (FadingAway& f : fadingAway)
        map(f.cueIndex);
    markPlayingCues();
    emit cueStatesChanged();
    if (cueReady && list.hasCue(currentCue_))
        setPlay(playEnabled_, QStringLiteral("&Play #") + QString::number(currentCue_ + 1));
    else if (!list.hasCue(currentCue_))
        setPlay(playEnabled_, QStringLiteral("&Play")); // the list holds no cue to name
    if (list.hasCue(currentCue_)) emit currentCueChanged(currentCue_);
}

void ShowController::cueInserted(int at) {
    renumberCues([at](int i) { return i >= at ? i + 1 : i; });
}

void ShowController::cueDeleted(int at) {
    const bool wasCurrent = currentCue_ == at;
    renumberCues([at](int i) { return i > at ? i - 1 : i == at ? kNoCue : i; });
    // What was loaded for GO belonged to the deleted cue: the cue above is made ready next.
    if (wasCurrent) {
        currentCue_ = std::max(0, at - 1);
        cueReady = false;
        cueGone = true;
    }
}

void ShowController::cuesSwapped(int first, int second) {
    renumberCues([first, second](int i) { return i == first ? second : i == second ? first : i; });
}

void ShowController::listChanged(const CueListChange& change) {
    switch (change.kind) {
    case CueListChange::Kind::Stored:
        cueStored(change.index);
        break;
    case CueListChange::Kind::Inserted:
        for (int i = 0; i < change.count; ++i)
            cueInserted(change.index);
        break;
    case CueListChange::Kind::Deleted:
        for (int i = 0; i < change.count; ++i)
            cueDeleted(change.index);
        break;
    case CueListChange::Kind::Swapped:
        cuesSwapped(change.index, change.second);
        break;
    }
    // The current cue went with the change, or the list had none: the cue that takes its
    // place is made ready. An edit never starts a sound: auto-play is the operator's
    // selection's alone.
    const bool firstCues =
        change.kind == CueListChange::Kind::Inserted && change.count >= list.cueCount();
    if ((cueGone || firstCues) && list.cueCount() > 0) {
        cueGone = false;
        currentCue_ = firstCues ? 0 : std::clamp(currentCue_, 0, list.cueCount() - 1);
        emit currentCueChanged(currentCue_);
        selectCueWithoutAutoplay(currentCue_);
    }
}

void ShowController::showReplaced() {
    renumberCues([](int) { return kNoCue; });
    currentCue_ = 0;
    cueReady = false;
    cueGone = false;
    setPlay(playEnabled_, QStringLiteral("&Play")); // no cue of the new show is loaded yet
}

void ShowController::cueStored(int index) {
    if (!list.hasCue(index)) return;
    // A slot playing the cue plays on as loaded; its next GO loads what was stored, whether
    // the cue is current now or is selected again later (an undone store, say).
    bool playing = false;
    for (Slot& s : slots_)
        if (s.playing && s.cueIndex == index) {
            s.storedAnew = true;
            playing = true;
        }
    if (index == currentCue_ && !playing) selectCueWithoutAutoplay(index);
}

bool ShowController::firstCueSelectable() const {
    if (list.cueCount() == 0) return true;
    const Slot& first = slot(list.slotOf(0));
    return !first.playing || first.cueIndex == 0;
}
