// "Create playlist from files": playlist.m3u with the sound files of one folder.
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "file_replace.h"
#include "main_window.h"
#include "sound_files.h"
#include "text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>

namespace {
struct ListError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

void MainWindow::makePlaylist() {
    ui.showMessage(
        QStringLiteral("The next screen will let you select the directory where the sound files "
                       "are now and the playlist file will be saved."));
    const QString folder =
        ui.pickFolder(QStringLiteral("Select source directory of the files"),
                      QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    if (folder.isEmpty()) return;
    const QString path = folder + QStringLiteral("/playlist.m3u");
    // A list someone may have ordered and commented by hand is replaced only when asked.
    if (QFileInfo(path).isFile() &&
        !ui.askYesNo(QStringLiteral("The folder already holds a playlist:\n\r") + path +
                     QStringLiteral("\n\rReplace it with a new list of the folder's files?")))
        return;
    // Where to come back to, worked out before the working folder moves: the cue file's
    // folder (or, with no cue file, where we were).
    const QString returnFolder = cues_.fileName().isEmpty()
                                     ? QDir::currentPath()
                                     : QFileInfo(cues_.fileName()).absolutePath();
    newPlaylist = path;
    listedFiles = -1;
    const bool entered = QDir::setCurrent(folder);
    try {
        if (!entered) throw ListError("no folder");
        listFolderSounds();
    } catch (const std::exception&) {
        ui.showMessage(
            QStringLiteral("There was a problem creating the list. Please check the directory."));
    }
    QDir::setCurrent(returnFolder);
    if (listedFiles < 0) return;
    // The next new cue starts with the list as its sound file.
    cueEditor->showPlaylistFile(path);
    ui.showMessage(QStringLiteral("%1 sound file%2 listed in %3.\n\rThe next cue you add or insert "
                                  "starts with this playlist as its sound file.")
                       .arg(listedFiles)
                       .arg(listedFiles == 1 ? QString() : QStringLiteral("s"))
                       .arg(QDir::toNativeSeparators(path)));
}

// Every sound file of the folder, in the order a person reads their names ("2" before "10").
void MainWindow::listFolderSounds() {
    QStringList names;
    try {
        if (!QDir(QDir::currentPath()).exists()) throw ListError("folder gone");
        names = FolderSoundFiles(QDir::currentPath());
        if (names.isEmpty()) {
            // The operator agreed to replace an old list: an empty one is of no use either.
            QFile::remove(newPlaylist);
            ui.showMessage(QStringLiteral("The folder holds no sound file. No playlist was made."));
            return;
        }
        if (!writePlaylist(newPlaylist, names)) throw ListError("cannot write the list");
    } catch (const std::exception&) {
        ui.showMessage(QStringLiteral("There was a problem creating the list."));
        return;
    }
    listedFiles = int(names.size());
}

bool MainWindow::writePlaylist(const QString& path, const QStringList& names) {
    const QString prefix = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray list;
    for (const QString& name : names)
        list += (prefix + name).toUtf8() + '\n';
    // An old list being replaced stays whole until the new one is on the disk.
    try {
        ReplaceFileContents(path, list);
        return true;
    } catch (const FileWriteError&) {
        return false;
    }
}
