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
    // Every edit of the list, wherever it was made, reaches playback the same way.
    connect(&list, &CueListModel::changed, this, &ShowController::listChanged);
    connect(&list, &CueListModel::outputsChanged, this, &ShowController::applyOutputs);
    // What the time display shows as left: the cue's length until it plays, then its count.
    const auto shown = [this](const CueTime& time) { timeShown_ = time; };
    connect(this, &ShowController::lengthShown, this, shown);
    connect(this, &ShowController::progressShown, this, shown);
    connect(&crossTracker, &QTimer::timeout, this, &ShowController::trackCross);
    connect(&advanceTimer, &QTimer::timeout, this, [this] {
        advanceTimer.stop();
        advanceAtEnd(std::exchange(advanceAfterPlaylist, std::nullopt));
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

void ShowController::setTransport(TransportState state) {
    transport_ = state;
    emit transportChanged();
}

void ShowController::refuseGo() {
    playCueNumber_ = 0;
    setTransport(TransportState::NoCue);
}

void ShowController::setPlayCueNumber(int cueNumber) {
    playCueNumber_ = cueNumber;
    emit transportChanged();
}

void ShowController::setShowSettings(const ShowSettings& settings) {
    changeShowSettings([&settings](ShowSettings& s) { s = settings; });
}

void ShowController::changeShowSettings(const std::function<void(ShowSettings&)>& change) {
    ShowSettings changed = options_;
    change(changed);
    // What playback takes is held within its bounds, whatever the settings file said.
    changed.goGuardMs = std::clamp(changed.goGuardMs, 0, kMaxGoGuardMs);
    changed.panicMs = std::clamp(changed.panicMs, 0, kMaxPanicMs);
    if (changed == options_) return;
    const bool slotsRouted = changed.normalOutput != options_.normalOutput ||
                             changed.backgroundOutput != options_.backgroundOutput;
    options_ = std::move(changed);
    // The cues loaded and playing go on to the outputs their slots name now.
    if (slotsRouted) routeCuesToOutputs();
    emit showSettingsChanged(options_);
}

int ShowController::cueCount() const {
    return list.cueCount();
}

bool ShowController::selectCue(int index) {
    if (list.cueCount() == 0) return false;
    cueGone = false;
    currentCue_ = index;
    emit currentCueChanged(currentCue_);
    cueReady = false;
    emit progressCleared();
    setTransport(TransportState::NoCue); // until the cue is loaded
    parseCue(currentCue_);
    playlistCue_ = false;
    const QString path = list.cue(currentCue_).settings.soundFile;
    const SlotId id = list.slotOf(currentCue_);

    Slot& slot = this->slot(id);
    // A missing file: the message, and no Play until a cue with its file is selected.
    const auto refuse = [&](const QString& text) {
        tellOperator(text);
        refuseGo();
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
    if (!playsThisCue) slot.output = outputOfCue(currentCue_);
    if (playsThisCue) {
        current = slot.channel;
    } else if (isPlaylist) {
        // A list with nothing to load leaves no other cue's sound behind the Play button.
        if (!playPlaylist(path)) {
            refuseGo();
            return false;
        }
    } else {
        loadSound(path);
    }
    cueReady = current != 0;
    playCueNumber_ = currentCue_ + 1;
    setTransport(TransportState::Ready);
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
    const bool playOn = lookAhead() && !slot.fadingOut &&
                        audio.state(slot.channel) == ChannelState::Playing &&
                        (!slot.cueIndex ||
                         !PlaylistReader::isPlaylist(list.cue(*slot.cueIndex).settings.soundFile));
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
        if (playing.playing && playing.cueIndex) list.setSounding(*playing.cueIndex, true);
    for (const FadingAway& f : fadingAway)
        if (f.cueIndex) list.setSounding(*f.cueIndex, true);
}

void ShowController::renumberCues(const std::function<std::optional<int>(int)>& newIndex) {
    const auto map = [&](std::optional<int>& index) {
        if (index && *index >= 0) index = newIndex(*index);
    };
    // The current cue and the last one GO played are numbers; -1 once their cue is gone.
    const auto mapNumber = [&](int& index) {
        if (index >= 0) index = newIndex(index).value_or(-1);
    };
    mapNumber(currentCue_);
    for (Slot& renumbered : slots_)
        map(renumbered.cueIndex);
    mapNumber(lastGoCue);
    map(advanceAfterPlaylist);
    for (FadingAway& f : fadingAway)
        map(f.cueIndex);
    markPlayingCues();
    emit cueStatesChanged();
    if (cueReady && list.hasCue(currentCue_))
        setPlayCueNumber(currentCue_ + 1);
    else if (!list.hasCue(currentCue_))
        setPlayCueNumber(0); // the list holds no cue to name
    if (list.hasCue(currentCue_)) emit currentCueChanged(currentCue_);
}

void ShowController::cueInserted(int at) {
    renumberCues([at](int i) { return i >= at ? i + 1 : i; });
}

void ShowController::cueDeleted(int at) {
    const bool wasCurrent = currentCue_ == at;
    renumberCues([at](int i) -> std::optional<int> {
        if (i == at) return std::nullopt;
        return i > at ? i - 1 : i;
    });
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
    renumberCues([](int) { return std::nullopt; });
    currentCue_ = 0;
    cueReady = false;
    cueGone = false;
    setPlayCueNumber(0); // no cue of the new show is loaded yet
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
