// The File menu's cue file commands: Open Existing File, Backup/Save As, Quick Cue Check.
#include "backup.h"
#include "companion_file.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "file_replace.h"
#include "main_window.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QStandardPaths>
#include <QTableView>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {
// An existing folder ending in "/": a dialog given a folder that does not exist takes its
// last part for a file name ("Documents").
QString existingFolder(const QString& folder) {
    return QFileInfo(folder).isDir() ? QDir(folder).absolutePath() + QLatin1Char('/')
                                     : QDir::homePath() + QLatin1Char('/');
}

QString documentsFolder() {
    return existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// A name without an extension gets ".cue", as the Open dialog lists only those.
QString withCueExtension(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".cue") : path;
}
} // namespace

QString MainWindow::showFolder() const {
    return cues_.fileName().isEmpty() ? documentsFolder()
                                      : existingFolder(QFileInfo(cues_.fileName()).absolutePath());
}

void MainWindow::newCueFile() {
    QString path =
        ui.newFile(QStringLiteral("New Cue File"), QStringLiteral("Cue Files|*.cue"), showFolder());
    if (path.isEmpty()) return;
    path = withCueExtension(path);
    if (QFileInfo::exists(path)) {
        if (!ui.askYesNo(QStringLiteral("The file %1 already exists. Would you like to open it "
                                        "as it is? Nothing in it is changed.")
                             .arg(path)))
            return;
    } else {
        // Made only where no file is: one that appeared meanwhile is never emptied.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            ui.showMessage(QStringLiteral("The cue file %1 cannot be made: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        ::close(fd);
        setEarlierCompanionAside(path);
    }
    openCueFileAt(path);
}

// A new show starts without a companion: one left beside the name by an earlier show of that
// name belongs to no record of the new one, and is kept aside, never taken over.
void MainWindow::setEarlierCompanionAside(const QString& path) {
    const QString companion = CompanionPathOf(path);
    if (!QFileInfo::exists(companion)) return;
    const QString aside = KeepCompanionAside(companion, QStringLiteral("earlier"));
    ui.showMessage(
        aside.isEmpty()
            ? QStringLiteral("The companion file %1 of an earlier show of this name could not be "
                             "moved aside: the new show may take its outputs over.")
                  .arg(QDir::toNativeSeparators(companion))
            : QStringLiteral("The companion file of an earlier show of this name was found "
                             "beside the new cue file; it is kept as %1.")
                  .arg(QDir::toNativeSeparators(aside)));
}

void MainWindow::openCueFile() {
    const QString path = ui.openFile(QStringLiteral("Select Cue file"),
                                     QStringLiteral("Cue Files (*.CUE)|*.CUE"), documentsFolder());
    if (!path.isEmpty()) openCueFileAt(path);
}

void MainWindow::openCueFileAt(const QString& path) {
    document_.choose(path);
    cueListPanel->setEnabled(false);
    runFileCommand([&] {
        readCues(cues_.fileName());
        if (!cues_.loaded()) return;
        cueListPanel->setToolTip(QString());
        cueListPanel->setEnabled(true);
        setWindowTitle(QStringLiteral("Tambrel - using ") + QFileInfo(cues_.fileName()).fileName());
        if (cues_.cueCount() > 0) chooseCue(0);
    });
}

void MainWindow::backupShow() {
    const bool withSounds =
        ui.askYesNo(QStringLiteral("Would you like to copy all the sound files as well?\rThe "
                                   "backup Cue File will be changed accordingly."));
    QString target = ui.saveFile(QStringLiteral("Backup File Location and Name"), showFolder());
    if (target.isEmpty()) return;
    target = withCueExtension(TextBefore(QStringLiteral("\r"), target));
    // The files themselves are compared: another name of the working file (relative, through
    // a link, another case) must never be deleted and copied over itself.
    if (target == cues_.fileName() || SameFile(target, cues_.fileName())) {
        ui.showMessage(QStringLiteral("To be a backup, the new file must either have a different "
                                      "name or location. Please try again."));
        return;
    }
    setCursor(Qt::WaitCursor);
    runFileCommand([&] {
        std::vector<CueRecord> records = cues_.storedRecords();
        if (withSounds && !backupSounds(records, QFileInfo(target).absolutePath())) return;
        std::vector<CueExtras> extras;
        extras.reserve(size_t(cues_.cueCount()));
        for (int i = 0; i < cues_.cueCount(); ++i)
            extras.push_back(cues_.cue(i).extras);
        WriteBackupShow(target, records, extras, cues_.outputs(), cues_.keepsCompanion());
        readCues(cues_.fileName());
        ui.showMessage(QStringLiteral("The backup was written to ") +
                       QFileInfo(target).absoluteFilePath() + QLatin1Char('.'));
    });
    unsetCursor();
}

// Copies the show's sound files next to the backup and points the records at the copies.
// False (after telling why) when nothing is to be written: a path the cue file cannot
// hold, a failed copy, or Cancel.
bool MainWindow::backupSounds(std::vector<CueRecord>& records, const QString& folder) {
    QStringList sounds;
    for (const CueRecord& r : records)
        sounds << SoundFileOf(r, cues_.codec());
    const SoundBackupPlan plan = PlanSoundBackup(sounds, folder + QLatin1Char('/'), cues_.codec());
    for (const QString& path : plan.paths)
        if (cues_.codec().encodedLength(path) > 255 || !cues_.codec().canHold(path)) {
            ui.showMessage(QStringLiteral("The backup cue file cannot hold the path of this sound "
                                          "file, so nothing was backed up:\n\r") +
                           path);
            return false;
        }
    // The copies run on a worker thread; the show goes on and the window stays alive.
    std::atomic<bool> cancel{false};
    std::atomic<qint64> copied{0};
    QString error;
    bool ok = false;
    {
        const auto progress = ui.showProgress(QStringLiteral("Copying the sound files..."));
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            ok = CopySounds(plan.copies, cancel, copied, error);
            finished = true;
        });
        while (!finished) {
            progress->setProgress(plan.totalBytes > 0 ? int(copied * 1000 / plan.totalBytes) : 0);
            if (progress->cancelled()) cancel = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        if (ok) progress->setProgress(1000);
    }
    if (!ok) {
        ui.showMessage(cancel ? QStringLiteral("The backup was cancelled. Nothing was written.")
                              : error + QStringLiteral("\n\rNothing was written."));
        return false;
    }
    for (size_t i = 0; i < records.size(); ++i)
        SetSoundFile(records[i], plan.paths[qsizetype(i)], cues_.codec());
    if (!plan.missing.isEmpty())
        ui.showMessage(QStringLiteral("Sound file missing, not copied: ") + plan.missing.first() +
                       (plan.missing.size() > 1
                            ? QStringLiteral(" (and %1 more)").arg(plan.missing.size() - 1)
                            : QString()));
    return true;
}

void MainWindow::quickCueCheck() {
    if (cues_.cueCount() == 0) return;
    for (int i = 0; i < cues_.cueCount(); ++i) {
        if (selectedRow() != i) selectRow(i);
        if (!QFileInfo(cues_.cue(i).settings.soundFile).isFile()) {
            ui.showMessage(QStringLiteral("Sound file missing for Cue #") + QString::number(i + 1));
            cueList->setFocus();
        }
    }
    // The check only points at rows: the highlight goes back to the cue that GO plays.
    selectRow(show_.currentCue());
}
