// Playlist cues: the items of an ".m3u" file play one after another on the cue's slot.
#include "dialogs.h"
#include "main_window.h"
#include "notifications.h"
#include "playlist_state.h"
#include "shared_state.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace tambrel::audio;

namespace {
// Runs EndPlaylist with the ending channel on the user-interface thread and holds the audio
// library's thread until it has run; nothing runs once the form is closing.
void endPlaylistProc(Handle, Handle channel, uint32_t, void* user) {
    auto* form = static_cast<TForm1*>(user);
    QMetaObject::invokeMethod(
        form,
        [form, channel] {
            if (!form->closing) form->EndPlaylist(channel);
        },
        Qt::BlockingQueuedConnection);
}

bool exists(const QString& path) {
    return QFileInfo(path).isFile();
}
} // namespace

// Each item's channel needs a registration of its own, so EndPlaylist registers the next item's
// channel before it plays.
void registerEndPlaylist(TForm1& form, Handle channel) {
    form.engine().setSync(channel, SyncType::End, &endPlaylistProc, &form);
}

bool TForm1::Playplaylist(const QString& fileName) {
    if (!playlist) playlist = std::make_unique<PlaylistState>();
    PlaylistState& p = *playlist;
    if (!p.open(fileName)) return false;
    // Missing items are told once (the first, and how many more), however long the list.
    QString line, firstMissing;
    int missing = 0;
    // Scans from the file's current position for the first line that is an existing file, skipping
    // comments and blank lines; finding one clears atEnd.
    while (p.readLine(*s.codec, line)) {
        if (PlaylistState::isComment(line) || line.trimmed().isEmpty()) continue;
        if (exists(line)) {
            p.atEnd = false;
            break;
        }
        // The post-increment is zero only for the first missing line, so only its name is kept:
        // three missing lines tell the first one's name and "(and 2 more)".
        if (missing++ == 0) firstMissing = line;
    }
    if (missing > 0)
        tellOperator(QStringLiteral("Unable to find ") + firstMissing +
                     (missing > 1 ? QStringLiteral(" (and %1 more)").arg(missing - 1) : QString()) +
                     QStringLiteral(".") + QStringLiteral("\n\r") +
                     QStringLiteral("Please check your spelling or directories."));
    if (!p.firstItem(*s.codec, line)) {
        tellOperator(QStringLiteral("The playlist ") + fileName +
                     QStringLiteral(" holds no sound file. Please check your playlist."));
        return false;
    }
    // Only the first 255 characters of the path are loaded, and success is read from
    // s.CurrentChannel being nonzero afterwards.
    LoadBass(line.left(255));
    SetCueTime();
    return s.CurrentChannel != 0;
}

void TForm1::EndPlaylist(Handle channel) {
    Timer1->stop();
    // The ending item's volume and pan are read before it is freed and given to the next item, so
    // levels set during play carry over.
    float volume = 1, pan = 0;
    audio.getAttribute(channel, Attribute::Volume, volume);
    audio.getAttribute(channel, Attribute::Pan, pan);
    // The cue is known only while the channel is still its slot's current channel.
    int cue = kNoCue;
    if (channel == s.NormalChannel)
        cue = s.NormalCueIndex;
    else if (channel == s.BackgroundChannel)
        cue = s.BackgroundCueIndex;
    audio.freeChannel(channel);
    // An item whose slot has moved on to another cue meanwhile is only freed.
    if (cue == kNoCue || !playlist) return;
    PlaylistState& p = *playlist;
    const bool background = s.CueTable.get(CueRow::Background, cue) == QLatin1String("1");
    const bool loop = s.CueTable.get(CueRow::Loop, cue) == QLatin1String("1");
    s.IsBackground = background;

    QString next;
    bool found = false;
    // atEnd set when the last item started means the file holds nothing more, so a looping
    // playlist goes straight back to its first item.
    if (p.atEnd && loop) {
        p.atEnd = false;
        found = p.firstItem(*s.codec, next);
    } else {
        QString line;
        while (p.readLine(*s.codec, line)) {
            if (PlaylistState::isComment(line) || line.trimmed().isEmpty()) continue;
            if (!exists(line)) {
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
                found = p.firstItem(*s.codec, next);
            } else {
                p.atEnd = true;
            }
        }
    }

    // The slot goes quiet: its playing flag and the cue's state clear, and AdvTimer starts only
    // for the current cue while the editor is hidden.
    if (p.atEnd) {
        p.file.close();
        (background ? s.BackgroundPlaying : s.NormalPlaying) = false;
        if (cue >= 0 && size_t(cue) < s.CueState.size()) s.CueState[size_t(cue)] = 0;
        repaintList();
        if (cue == s.CurrentCue && !editorVisible()) AdvTimer->start();
        return;
    }
    const QString cantPlay =
        QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ");
    LoadBass(next.left(255));
    if (s.CurrentChannel == 0) {
        tellOperator(cantPlay + next);
        return;
    }
    SetCueTime();
    // The new channel gets its end notification, pan and volume before it plays.
    registerEndPlaylist(*this, s.CurrentChannel);
    audio.setAttribute(s.CurrentChannel, Attribute::Pan, pan);
    audio.setAttribute(s.CurrentChannel, Attribute::Volume, volume);
    (background ? s.BackgroundChannel : s.NormalChannel) = s.CurrentChannel;
    if (audio.play(s.CurrentChannel, true)) {
        // Records whether this item was the file's last, for the check at the next end.
        p.atEnd = p.file.atEnd();
        Timer1->start();
    } else {
        tellOperator(cantPlay + next);
    }
}
