// Playlist cues: the items of an ".m3u" file play one after another on the cue's slot, on
// that slot's channel only: the selected cue, the transport and the time display change with
// an item only when the playlist's cue is what they show.
#include "cue_list_model.h"
#include "playlist_run.h"

using namespace tambrel::audio;

ShowController::PlaylistRun& ShowController::playlistOf(SlotId id) {
    std::unique_ptr<PlaylistRun>& run = playlists_[size_t(id)];
    if (!run) run = std::make_unique<PlaylistRun>();
    return *run;
}

bool ShowController::playPlaylist(const QString& fileName) {
    PlaylistRun& run = playlistOf(cueSlot_);
    PlaylistReader& p = run.reader;
    run.silentItems.clear();
    if (!p.open(fileName)) return false;
    // Missing items are told once (the first, and how many more), however long the list.
    QString line, firstMissing;
    int missing = 0;
    while (p.readLine(list.codec(), line)) {
        if (PlaylistReader::isComment(line) || line.trimmed().isEmpty()) continue;
        if (PlaylistReader::playable(line)) break;
        if (missing++ == 0) firstMissing = line;
    }
    if (missing > 0)
        tellOperator(QStringLiteral("Unable to find ") + firstMissing +
                     (missing > 1 ? QStringLiteral(" (and %1 more)").arg(missing - 1) : QString()) +
                     QStringLiteral(".") + QStringLiteral("\n\r") +
                     QStringLiteral("Please check your spelling or directories."));
    if (const QString skipped = p.takeSkipped(); !skipped.isEmpty()) tellOperator(skipped);
    p.file.seek(0);
    p.atEnd = false;
    Handle first = 0;
    const NextItem loaded =
        loadNextItem(cueSlot_, settings, true, false, first, moduleLoaded_, line);
    current = first;
    if (loaded == NextItem::ListEnded)
        tellOperator(QStringLiteral("The playlist ") + fileName +
                     QStringLiteral(" holds no sound file. Please check your playlist."));
    if (loaded != NextItem::Loaded) return false;
    applyMainLevels();
    setCueTime();
    return true;
}

ShowController::NextItem ShowController::loadNextItem(SlotId id, const CueSettings& cue,
                                                      bool skipMissing, bool wrap, Handle& channel,
                                                      bool& module, QString& line) {
    PlaylistRun& run = playlistOf(id);
    PlaylistReader& p = run.reader;
    channel = 0;
    for (;;) {
        if (!p.readLine(list.codec(), line)) {
            if (const QString skipped = p.takeSkipped(); !skipped.isEmpty()) tellOperator(skipped);
            if (!wrap || !p.file.isOpen()) return NextItem::ListEnded;
            wrap = false;
            p.file.seek(0);
            continue;
        }
        if (PlaylistReader::isComment(line) || line.trimmed().isEmpty()) continue;
        if (!PlaylistReader::playable(line)) {
            if (skipMissing) continue;
            tellOperator(QStringLiteral("Unable to find ") + line + QStringLiteral(".") +
                         QStringLiteral("\n\r") + QStringLiteral("Please check your playlist."));
            return NextItem::Stopped;
        }
        bool silent = false;
        channel = loadOnto(id, cue, line.left(255), module, silent);
        if (channel != 0) return NextItem::Loaded;
        if (!silent) {
            tellOperator(
                QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ") +
                line);
            return NextItem::Stopped;
        }
        if (!run.silentItems.contains(line)) {
            run.silentItems.insert(line);
            tellOperator(QStringLiteral("The playlist's item ") + line +
                         QStringLiteral(" holds no sound and is passed over."));
        }
    }
}

void ShowController::playlistItemEnded(Handle channel) {
    if (releaseFadedAway(channel, false)) return;
    // The transport and the time display follow the list only while it is what they show.
    const bool shown = channel == current;
    if (shown) ticker.stop();
    float volume = 1, pan = 0;
    audio.getAttribute(channel, Attribute::Volume, volume);
    audio.getAttribute(channel, Attribute::Pan, pan);
    Slot* itemSlot = slotOfChannel(channel);
    audio.freeChannel(channel);
    // An item whose slot has moved on to another cue meanwhile is only freed.
    if (!itemSlot) return;
    const SlotId id = slotIdOf(*itemSlot);
    if (!itemSlot->cueIndex || !list.hasCue(*itemSlot->cueIndex) || !playlists_[size_t(id)]) {
        // Its cue was deleted while it played: the list ends with this item.
        itemSlot->playing = false;
        markPlayingCues();
        emit cueStatesChanged();
        return;
    }
    const int cue = *itemSlot->cueIndex;
    PlaylistReader& p = playlistOf(id).reader;
    const CueSettings cueSettings = list.cue(cue).settings;
    const int64_t endedAt = followOnFrame >= 0 ? followOnFrame : audio.heardFrame();

    // A fade that reached the list goes on over the next item and ends the list when it is
    // over; the next item starts at the level the fade had come to.
    const bool fading = itemSlot->fadingOut;
    const GlideCurve fadeCurve = itemSlot->fadeCurve;
    const int64_t fadeEnd = itemSlot->fadeEndFrame;
    int64_t fadeLeftMs = 0;
    if (fading)
        fadeLeftMs = std::max<int64_t>(0, (itemSlot->fadeEndFrame - endedAt) * 1000 / outputRate());

    Handle next = 0;
    bool module = false;
    QString item;
    NextItem found = NextItem::ListEnded;
    // Stored anew while it played: it plays on as loaded, and its next GO loads the record.
    const bool storedAnew = itemSlot->storedAnew;
    if (!p.atEnd && (!fading || fadeLeftMs > 0))
        found = loadNextItem(id, cueSettings, false, cueSettings.loop, next, module, item);
    itemSlot->storedAnew = storedAnew;
    if (found == NextItem::Stopped) return; // told; the cue stays marked until it is stopped

    const CueTime endedLength{cueLengthTenths_, cueLengthTenths_};
    if (found == NextItem::ListEnded) {
        // The window moves on when the last item's end is heard at the sink.
        p.atEnd = true;
        p.file.close();
        whenHeard(endedAt, [this, channel, id, cue, endedLength] {
            if (current == channel) emit progressShown(endedLength);
            playlistFinished(channel, id, cue);
        });
        return;
    }
    watchPlaylistEnd(next);
    audio.setAttribute(next, Attribute::Pan, pan);
    audio.setAttribute(next, Attribute::Volume, volume);
    if (fading) fadeSlotOut(id, uint32_t(fadeLeftMs), fadeCurve, fadeEnd);
    if (shown) {
        current = next;
        moduleLoaded_ = module;
    }
    if (!startChannel(next, true)) {
        tellOperator(
            QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ") +
            item);
        return;
    }
    if (!shown) return;
    // The last item's time runs out, and the next one's starts, as they are heard.
    whenHeard(endedAt, [this, next, endedLength] {
        if (current != next) return;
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
    finished.fadingOut = false;
    markIdle(cue);
    emit cueStatesChanged();
    if (cue == currentCue_ && !editorOpen()) {
        advanceAfterPlaylist = cue;
        advanceTimer.start();
    }
}
