// Playlist cues: the items of an ".m3u" file play one after another on the cue's slot.
#include "cue_list_model.h"
#include "playlist_reader.h"
#include "show_controller.h"

using namespace tambrel::audio;

bool ShowController::playPlaylist(const QString& fileName) {
    if (!playlist) playlist = std::make_unique<PlaylistReader>();
    PlaylistReader& p = *playlist;
    if (!p.open(fileName)) return false;
    // Missing items are told once (the first, and how many more), however long the list.
    QString line, firstMissing;
    int missing = 0;
    while (p.readLine(list.codec(), line)) {
        if (PlaylistReader::isComment(line) || line.trimmed().isEmpty()) continue;
        if (PlaylistReader::playable(line)) {
            p.atEnd = false;
            break;
        }
        if (missing++ == 0) firstMissing = line;
    }
    if (missing > 0)
        tellOperator(QStringLiteral("Unable to find ") + firstMissing +
                     (missing > 1 ? QStringLiteral(" (and %1 more)").arg(missing - 1) : QString()) +
                     QStringLiteral(".") + QStringLiteral("\n\r") +
                     QStringLiteral("Please check your spelling or directories."));
    if (!p.firstItem(list.codec(), line)) {
        tellOperator(QStringLiteral("The playlist ") + fileName +
                     QStringLiteral(" holds no sound file. Please check your playlist."));
        return false;
    }
    loadSound(line.left(255));
    setCueTime();
    return current != 0;
}

void ShowController::playlistItemEnded(Handle channel) {
    if (releaseFadedAway(channel, false)) return;
    ticker.stop();
    float volume = 1, pan = 0;
    audio.getAttribute(channel, Attribute::Volume, volume);
    audio.getAttribute(channel, Attribute::Pan, pan);
    const Slot* itemSlot = slotOfChannel(channel);
    const int cue = itemSlot ? itemSlot->cueIndex : kNoCue;
    audio.freeChannel(channel);
    // An item whose slot has moved on to another cue meanwhile is only freed.
    if (cue == kNoCue || !playlist) return;
    PlaylistReader& p = *playlist;
    const SlotId id = list.slotOf(cue);
    const bool loop = list.cue(cue).settings.loop;
    cueSlot_ = id;

    QString next;
    bool found = false;
    if (p.atEnd && loop) {
        p.atEnd = false;
        found = p.firstItem(list.codec(), next);
    } else {
        QString line;
        while (p.readLine(list.codec(), line)) {
            if (PlaylistReader::isComment(line) || line.trimmed().isEmpty()) continue;
            if (!PlaylistReader::playable(line)) {
                tellOperator(QStringLiteral("Unable to find ") + line + QStringLiteral(".") +
                             QStringLiteral("\n\r") +
                             QStringLiteral("Please check your playlist."));
                return;
            }
            next = line;
            found = true;
            break;
        }
        if (!found) {
            if (loop) {
                p.atEnd = false;
                found = p.firstItem(list.codec(), next);
            } else {
                p.atEnd = true;
            }
        }
    }

    // The window moves on when the last item's end is heard at the sink.
    const int64_t endedAt = followOnFrame;
    const CueTime endedLength{cueLengthTenths_, cueLengthTenths_};
    if (p.atEnd) {
        p.file.close();
        whenHeard(endedAt, [this, channel, id, cue, endedLength] {
            if (current == channel) emit progressShown(endedLength);
            playlistFinished(channel, id, cue);
        });
        return;
    }
    const QString cantPlay =
        QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ");
    loadSound(next.left(255));
    if (current == 0) {
        tellOperator(cantPlay + next);
        return;
    }
    watchPlaylistEnd(current);
    audio.setAttribute(current, Attribute::Pan, pan);
    audio.setAttribute(current, Attribute::Volume, volume);
    slot(id).channel = current;
    if (!startChannel(current, true)) {
        tellOperator(cantPlay + next);
        return;
    }
    p.atEnd = p.file.atEnd();
    // The last item's time runs out, and the next one's starts, as they are heard.
    const Handle item = current;
    whenHeard(endedAt, [this, item, endedLength] {
        if (current != item) return;
        emit progressShown(endedLength);
        setCueTime();
        ticker.start();
    });
}

// The last item of a playlist has been heard to its end: the cue is idle, unless its slot
// has taken another cue meanwhile.
void ShowController::playlistFinished(Handle lastItem, SlotId id, int cue) {
    Slot& finished = slot(id);
    if (finished.channel != lastItem) return;
    finished.playing = false;
    markIdle(cue);
    emit cueStatesChanged();
    if (cue == currentCue_ && !editorOpen()) {
        advanceAfterPlaylist = cue;
        advanceTimer.start();
    }
}
