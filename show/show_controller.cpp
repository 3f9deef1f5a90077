// The controller's state, selecting a cue and the operator's messages.
#include "show_controller.h"

#include "playlist_reader.h"
#include "shared_state.h"

#include <thread>

using namespace tambrel::audio;

ShowController::ShowController(SharedState& state, AudioEngine& engine, QObject* parent)
    : QObject(parent), s(state), audio(engine) {
    ticker.setInterval(100);
    crossTracker.setInterval(100);
    advanceTimer.setInterval(100);
    connect(&ticker, &QTimer::timeout, this, &ShowController::tick);
    connect(&crossTracker, &QTimer::timeout, this, &ShowController::trackCross);
    connect(&advanceTimer, &QTimer::timeout, this, [this] {
        advanceTimer.stop();
        advanceAtEnd();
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
    const bool freed = audio.free();
    // After free() no notification starts; one already running only posts a call, which
    // is dropped now that the controller no longer runs.
    while (audio.isDelivering())
        std::this_thread::yield();
    return freed;
}

void ShowController::tellOperator(const QString& text) {
    told_ = true;
    if (!quiet_) emit message(text);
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
    if (s.CueTable.cueCount() == 0) return false;
    fadeEnabled_ = true;
    currentCue_ = index;
    emit progressCleared();
    pauseEnabled_ = true;
    emit transportChanged();
    parseCue(currentCue_);
    playlistCue_ = false;
    const QString path = s.CueTable.get(CueRow::CueFName, currentCue_);
    const bool bg = s.CueTable.get(CueRow::Background, currentCue_) == QLatin1String("1");
    const QString playLabel = QStringLiteral("&Play #") + QString::number(currentCue_ + 1);

    Slot& slot = slotFor(bg);
    const bool slotPlaying = slot.playing;
    const Handle slotChannel = slot.channel;
    const int slotCue = slot.cueIndex;
    // A missing file: the message, and no Play until a cue with its file is selected.
    const auto refuse = [&](const QString& text) {
        tellOperator(text);
        setPlay(false, QStringLiteral("&Play"));
    };
    const auto stopSlot = [&] {
        audio.stopChannel(slotChannel);
        slot.playing = false;
        markIdle(slot.cueIndex);
        emit cueStatesChanged();
    };

    if (!PlaylistReader::isPlaylist(path)) {
        if (!PlaylistReader::playable(path)) {
            refuse(
                QStringLiteral("Could not find the associated sound file. Please edit the Cue."));
            return false;
        }
        if (slotPlaying) {
            current = slotChannel;
            if (currentCue_ != slotCue) {
                stopSlot();
                loadSound(path);
            }
        } else {
            loadSound(path);
        }
        setPlay(true, playLabel);
        setCueTime();
        if (settings.autoplay && !s.EditorActive && !forActivation) go();
        return true;
    }

    playlistCue_ = true;
    if (!PlaylistReader::playable(path)) {
        refuse(QStringLiteral("Could not find the associated playlist file. Please edit the Cue."));
        return false;
    }
    onBackground = bg;
    // A list with nothing to load leaves no other cue's sound behind the Play button.
    if (!slotPlaying && !playPlaylist(path)) {
        setPlay(false, QStringLiteral("&Play"));
        return false;
    }
    setPlay(true, playLabel);
    if (slotPlaying) {
        current = slotChannel;
        if (currentCue_ != slotCue) stopSlot();
    }
    return true;
}

bool ShowController::firstCueSelectable() const {
    if (s.CueTable.cueCount() == 0) return true;
    const Slot& slot = slotFor(s.CueTable.get(CueRow::Background, 0) == QLatin1String("1"));
    return !slot.playing || slot.cueIndex == 0;
}
