// "Create playlist from files": playlist.m3u with the sound files of one folder.
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "shared_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <stdexcept>

namespace {
struct ListError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

void TForm1::menm3uClick() {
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
    const QString returnFolder =
        s.CueFileName.isEmpty() ? QDir::currentPath() : QFileInfo(s.CueFileName).absolutePath();
    newPlaylist = path;
    Form4->showPlaylistFile(path);
    const bool entered = QDir::setCurrent(folder);
    try {
        if (!entered) throw ListError("no folder");
        if (QFileInfo(path).isFile()) QFile::remove(path); // a failure is not reported
        Makelist();
    } catch (const std::exception&) {
        ui.showMessage(
            QStringLiteral("There was a problem creating the list. Please check the directory."));
    }
    QDir::setCurrent(returnFolder);
}

void TForm1::Makelist() {
    try {
        for (const char* pattern :
             {"*.mp3", "*.wav", "*.m4a", "*.ogg", "*.aac", "*.alac", "*.aiff"}) {
            QDir dir(QDir::currentPath());
            if (!dir.exists()) throw ListError("folder gone");
            // Any kind of entry, case-sensitive, in the order the folder lists them.
            dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                          QDir::CaseSensitive);
            dir.setSorting(QDir::Unsorted);
            dir.setNameFilters({QLatin1String(pattern)});
            const QStringList names = dir.entryList();
            if (!names.isEmpty()) Makefile(names);
        }
    } catch (const std::exception&) {
        ui.showMessage(QStringLiteral("There was a problem creating the list."));
    }
}

void TForm1::Makefile(const QStringList& names) {
    const QString& path = newPlaylist;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw ListError("cannot open the list");
    const QString prefix = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& name : names) {
        if (name.indexOf(QLatin1Char('.')) < 1) continue; // ".name" files are skipped
        const QByteArray line = (prefix + name).toUtf8() + '\n';
        if (file.write(line) != line.size()) throw ListError("cannot write the list");
    }
    if (!file.flush()) throw ListError("cannot write the list");
    file.close();
    if (file.error() != QFileDevice::NoError) throw ListError("cannot close the list");
}
