#include "show_document.h"

#include "companion_file.h"
#include "cue_list_model.h"
#include "file_replace.h"
#include "show_controller.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

ShowDocument::ShowDocument(CueListModel& cueList, ShowController& controller,
                           std::function<void(const QString&)> operatorTold)
    : cues(cueList), show(controller), tell(std::move(operatorTold)) {}

void ShowDocument::choose(const QString& path) {
    cues.clearHistory();
    if (!SameFile(path, cues.fileName())) show.showReplaced();
    cues.setFileName(path);
    cues.setLoaded(false);
}

bool ShowDocument::read(const QString& path) {
    if (reading_) return false;
    reading_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{reading_};

    try {
        CloseCueFile(cues.file());
    } catch (const CueFileError&) {
        // no file was open
    }
    if (!OpenCueFile(cues.file(), path)) {
        // A file that is there but cannot serve as a cue file is not called missing.
        const QString problem = CueFileOpenProblem(cues.file());
        tell(!problem.isEmpty() ? problem
                                : QStringLiteral("Could not find previous Cue file. Please use "
                                                 "the menu option to locate your file."));
        return false;
    }
    cues.setLoaded(true);
    takeLock(path);
    if (recoverInterruptedWrite(path) && !OpenCueFile(cues.file(), path)) {
        tell(CueFileOpenProblem(cues.file()));
        return false;
    }
    reportTrailingBytes(path);
    reportCompanion(cues.read());
    show.markPlayingCues();
    return true;
}

void ShowDocument::close() {
    if (!cues.file().isOpen()) return;
    // Only a really empty file goes: one holding part of a record (cut short by a crash, or
    // opened by mistake), or whose show keeps its outputs in a companion, stays as it is.
    const bool empty = QFileInfo(cues.file().path).size() == 0 &&
                       !QFileInfo::exists(CompanionPathOf(cues.file().path));
    const QString path = cues.file().path;
    CloseCueFile(cues.file());
    lock.release();
    if (empty) {
        QFile::remove(path);
        cues.setFileName(QString());
    }
}

// One writer per show: while another copy of the program holds the show, this one opens it
// for reading only, and says so once.
void ShowDocument::takeLock(const QString& path) {
    if (lock.acquire(path) != ShowLock::Result::Theirs) {
        lockToldFor.clear();
        return;
    }
    cues.file().readOnly = true;
    if (lockToldFor == lock.showPath()) return;
    lockToldFor = lock.showPath();
    tell(QStringLiteral("The show is open in another copy of Tambrel (") + lock.holder() +
         QStringLiteral(").\n\rIt is open here for reading only: nothing you change can be "
                        "stored until the other copy closes it."));
}

// Only the copy that writes the show mends a write that was cut short (by a crash, a kill, a
// power cut or a failed disk): another copy may be writing right now. Returns true when the
// file was put back, so that it is opened again.
bool ShowDocument::recoverInterruptedWrite(const QString& path) {
    if (cues.file().readOnly) return false;
    const QString name = QFileInfo(path).fileName();
    // A journal that cannot be put back is kept, and nothing is written until it is.
    const auto kept = [&](const QString& what, const QString& file, const FileWriteError& e) {
        cues.file().readOnly = true;
        tell(QStringLiteral("A change to the %1 was cut short, and it could not be put back "
                            "from its journal %2: %3\n\rThe show is open for reading only; the "
                            "journal is kept.")
                 .arg(what, JournalPathOf(file), QString::fromLocal8Bit(e.what())));
    };
    // The companion is written before the cue file: one cut short left the cue file as it
    // was, and the companion as it was is put back the same way.
    const QString companion = CompanionPathOf(path);
    try {
        RecoverInterruptedWrite(companion);
    } catch (const FileWriteError& e) {
        kept(QStringLiteral("companion file %1").arg(companion), companion, e);
        return false;
    }
    try {
        switch (RecoverInterruptedWrite(path)) {
        case InterruptedWrite::None:
            return false;
        case InterruptedWrite::Unused:
            tell(QStringLiteral("A change to the cue file %1 was cut short before it "
                                "began (its journal was found unfinished). The show "
                                "is as it was; the journal was removed.")
                     .arg(name));
            return false;
        case InterruptedWrite::Restored:
            tell(QStringLiteral("A change to the cue file %1 was cut short (a crash, a "
                                "power cut or a failed write). The show was put back "
                                "as it was before that change, from its journal.")
                     .arg(name));
            return true;
        }
    } catch (const FileWriteError& e) {
        kept(QStringLiteral("cue file %1").arg(name), path, e);
    }
    return false;
}

// What the companion brought is said once for each show: a damaged one is moved aside (and
// is not found again), but a show open for reading only reads it again at every read.
void ShowDocument::reportCompanion(const QString& notice) {
    const QString shown = QFileInfo(cues.file().path).absoluteFilePath() + notice;
    if (notice.isEmpty() || companionToldFor == shown) return;
    companionToldFor = shown;
    tell(notice);
}

// A file that is not a whole number of cues is shown with its whole cues and said so, once
// for each show; the part is kept until a new cue is written over it.
void ShowDocument::reportTrailingBytes(const QString& path) {
    const int part = CueTrailingBytes(cues.file());
    const QString show = QFileInfo(path).absoluteFilePath();
    if (part == 0 || damageToldFor == show) return;
    damageToldFor = show;
    tell(QStringLiteral("The cue file %1 ends with part of a cue (%2 bytes after its "
                        "last whole cue), left by an interrupted write or another "
                        "program.\n\rIts %3 whole cues are shown; the part is kept "
                        "until the next cue added takes its place.")
             .arg(QFileInfo(path).fileName())
             .arg(part)
             .arg(CueRecordCount(cues.file())));
}
