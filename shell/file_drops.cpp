// Files dragged from a file manager onto the cue list become cues at the row they are dropped
// on, in the order they were dragged: a sound file or a playlist one cue each, a folder one
// playlist cue or a cue per sound file, as the operator chooses. One drop is one write and one
// step of the undo history.
#include "command_guard.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "main_window.h"
#include "playlist_reader.h"
#include "show_controller.h"
#include "sound_files.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return paths;
}

} // namespace

// Drag and drop on the list's viewport; true when the event was one of them.
bool MainWindow::filterDrop(QEvent* e) {
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(e);
        const bool takes = cues_.loaded() && !LocalPaths(drag->mimeData()).isEmpty();
        if (takes)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty()) return true;
        drop->acceptProposedAction();
        // Below the last cue (or on an emptied list's rows): after the last cue.
        const int row = cueList->rowAt(int(drop->position().y()));
        const int at = row < 0 ? cues_.cueCount() : row;
        // Made once the drop has returned: the file manager hears that the drag is over at
        // once, not after the questions and messages the cues may bring.
        QTimer::singleShot(0, this,
                           [this, paths, at] { RunCommand(ui, [&] { dropFiles(paths, at); }); });
        return true;
    }
    default:
        return false;
    }
}

void MainWindow::dropFiles(const QStringList& paths, int dropRow) {
    if (editorVisible() || !cues_.loaded() || !cues_.file().isOpen()) return;
    const int row = std::min(dropRow, cues_.cueCount());
    std::vector<DroppedCue> dropped;
    QStringList refused;
    for (const QString& path : paths)
        collectDropped(path, dropped, refused);
    if (!refused.isEmpty())
        ui.showMessage(QStringLiteral("These cannot be played, so no cue was made of them:\n\r") +
                       refused.join(QStringLiteral("\n\r")));
    if (dropped.empty()) return;
    std::vector<CueRecord> records;
    records.reserve(dropped.size());
    for (const DroppedCue& cue : dropped) {
        // Every field as Add gives it.
        Cue made;
        made.text = cue.text;
        made.settings.soundFile = cue.sound;
        made.settings.fadeTenths = std::clamp(show_.showSettings().fadeSeconds, 0, 864000);
        records.push_back(RecordFromCue(made, cues_.codec()));
    }
    // The first cues of a list are made ready (not started); otherwise the current cue stays
    // current (a cue that plays goes on playing).
    runFileCommand([&] { cues_.insertCues(row, records); });
}

// A path the cue file cannot hold as it is would come back as another file: refused too.
// The cue's text is the file's name without its extension, a folder's playlist the folder's.
void MainWindow::collectDropped(const QString& path, std::vector<DroppedCue>& dropped,
                                QStringList& refused) {
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    const auto add = [&](const QString& sound) {
        if (cues_.codec().encodedLength(sound) > 255 || !cues_.codec().canHold(sound))
            refused << QDir::toNativeSeparators(sound) +
                           QStringLiteral(" (the cue file cannot hold its name)");
        else
            dropped.push_back({info.isDir() ? info.fileName() : info.completeBaseName(), sound});
    };
    if (info.isDir()) {
        const QStringList names = FolderSoundFiles(path);
        if (names.isEmpty()) {
            refused << shown + QStringLiteral(" (a folder without sound files)");
            return;
        }
        QString playlist;
        if (folderAsPlaylist(path, names, playlist)) {
            if (playlist.isEmpty())
                refused << shown + QStringLiteral(" (its playlist cannot be written)");
            else
                add(playlist);
            return;
        }
        for (const QString& name : names)
            collectDropped(QDir(path).filePath(name), dropped, refused);
        return;
    }
    if (PlaylistReader::isPlaylist(path)) {
        if (PlaylistReader::playable(path))
            add(path);
        else
            refused << shown;
        return;
    }
    if (info.isFile() && info.isReadable() && show_.soundOpens(path))
        add(path);
    else
        refused << shown;
}

// Asks whether the folder becomes one playlist cue; true when it does, with `playlist` the
// list's path (empty when it could not be written).
bool MainWindow::folderAsPlaylist(const QString& folder, const QStringList& names,
                                  QString& playlist) {
    const QString path = QDir(folder).filePath(QStringLiteral("playlist.m3u"));
    if (!ui.askYesNo(QStringLiteral("Make one playlist cue of the folder %1?\n\rYes: one cue that "
                                    "plays its %2 sound file%3 in turn (listed in playlist.m3u "
                                    "in the folder).\n\rNo: a cue for each sound file.")
                         .arg(QDir::toNativeSeparators(folder))
                         .arg(names.size())
                         .arg(names.size() == 1 ? QString() : QStringLiteral("s"))))
        return false;
    // A list someone may have ordered by hand is replaced only when asked; kept, it is played.
    const bool keep =
        QFileInfo(path).isFile() &&
        !ui.askYesNo(QStringLiteral("The folder already holds a playlist:\n\r") +
                     QDir::toNativeSeparators(path) +
                     QStringLiteral("\n\rReplace it with a new list of the folder's files?"));
    playlist = keep || writePlaylist(path, names) ? path : QString();
    return true;
}
