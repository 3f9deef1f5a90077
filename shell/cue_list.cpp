// The cue list grid: reading the cue file into it, drawing, fonts, clicks, the clock.
#include "cue_list_model.h"
#include "cue_settings.h"
#include "dialogs.h"
#include "file_replace.h"
#include "main_window.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTableView>

void MainWindow::readCues(const QString& path) {
    if (readingCues_) return;
    readingCues_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{readingCues_};

    try {
        CloseCueFile(cues_.file());
    } catch (const CueFileError&) {
        // no file was open
    }
    if (!OpenCueFile(cues_.file(), path)) {
        // A file that is there but cannot serve as a cue file is not called missing.
        const QString problem = CueFileOpenProblem(cues_.file());
        ui.showMessage(!problem.isEmpty()
                           ? problem
                           : QStringLiteral("Could not find previous Cue file. Please use the "
                                            "menu option to locate your file."));
        return;
    }
    cues_.setLoaded(true);
    takeShowLock(path);
    if (recoverInterruptedWrite(path) && !OpenCueFile(cues_.file(), path)) {
        ui.showMessage(CueFileOpenProblem(cues_.file()));
        return;
    }
    reportTrailingBytes(path);
    cues_.read();
    if (cues_.cueCount() == 0) return;
    cueList->setColumnWidth(1, 16);
    fitTextColumn();
    show_.markPlayingCues();
    cueList->viewport()->update();
}

// One writer per show: while another copy of the program holds the show, this one opens it
// for reading only, and says so once.
void MainWindow::takeShowLock(const QString& path) {
    if (showLock.acquire(path) != ShowLock::Result::Theirs) {
        lockToldFor.clear();
        return;
    }
    cues_.file().readOnly = true;
    if (lockToldFor == showLock.showPath()) return;
    lockToldFor = showLock.showPath();
    ui.showMessage(QStringLiteral("The show is open in another copy of Tambrel (") +
                   showLock.holder() +
                   QStringLiteral(").\n\rIt is open here for reading only: nothing you change "
                                  "can be stored until the other copy closes it."));
}

// Only the copy that writes the show mends a write that was cut short (by a crash, a kill, a
// power cut or a failed disk): another copy may be writing right now. Returns true when the
// file was put back, so that it is opened again.
bool MainWindow::recoverInterruptedWrite(const QString& path) {
    if (cues_.file().readOnly) return false;
    const QString name = QFileInfo(path).fileName();
    try {
        switch (RecoverInterruptedWrite(path)) {
        case InterruptedWrite::None:
            return false;
        case InterruptedWrite::Unused:
            ui.showMessage(QStringLiteral("A change to the cue file %1 was cut short before it "
                                          "began (its journal was found unfinished). The show "
                                          "is as it was; the journal was removed.")
                               .arg(name));
            return false;
        case InterruptedWrite::Restored:
            ui.showMessage(QStringLiteral("A change to the cue file %1 was cut short (a crash, a "
                                          "power cut or a failed write). The show was put back "
                                          "as it was before that change, from its journal.")
                               .arg(name));
            return true;
        }
    } catch (const FileWriteError& e) {
        cues_.file().readOnly = true;
        ui.showMessage(QStringLiteral("A change to the cue file %1 was cut short, and the show "
                                      "could not be put back from its journal %2: %3\n\rThe "
                                      "show is open for reading only; the journal is kept.")
                           .arg(name, JournalPathOf(path), QString::fromLocal8Bit(e.what())));
    }
    return false;
}

// A file that is not a whole number of cues is shown with its whole cues and said so, once
// for each show; the part is kept until a new cue is written over it.
void MainWindow::reportTrailingBytes(const QString& path) {
    const int part = CueTrailingBytes(cues_.file());
    const QString show = QFileInfo(path).absoluteFilePath();
    if (part == 0 || damageToldFor == show) return;
    damageToldFor = show;
    ui.showMessage(QStringLiteral("The cue file %1 ends with part of a cue (%2 bytes after its "
                                  "last whole cue), left by an interrupted write or another "
                                  "program.\n\rIts %3 whole cues are shown; the part is kept "
                                  "until the next cue added takes its place.")
                       .arg(QFileInfo(path).fileName())
                       .arg(part)
                       .arg(CueRecordCount(cues_.file())));
}

int MainWindow::textWidth(const QString& text) const {
    return QFontMetrics(cueList->font()).horizontalAdvance(text);
}

QColor MainWindow::cueListStripColour(int row) const {
    if (cues_.sounding(row)) return QColor(0xFF00FF00u); // lime: playing
    if (cues_.slotOf(row) == SlotId::Background)
        return QColor(0xFF00008Bu); // dark blue: background slot
    return QColor(0xFF1E90FFu);     // dodger blue: normal slot
}

void MainWindow::setStartupColumnWidths() {
    const int first = textWidth(QStringLiteral("8888"));
    cueList->setColumnWidth(0, first);
    cueList->setColumnWidth(1, ScaleToScreen(100));
    cueList->setColumnWidth(2, cueList->width() - first - ScaleToScreen(100));
    const double size = cueList->font().pointSizeF() > 0 ? cueList->font().pointSizeF() : 14;
    cueList->verticalHeader()->setDefaultSectionSize(std::max(24, RoundHalfEven(1.8 * size)));
}

void MainWindow::setListFontFamily(const QString& family) {
    QFont f = cueList->font();
    f.setFamily(family);
    cueList->setFont(f);
}

void MainWindow::setListFontSize(int size) {
    QFont f = cueList->font();
    f.setPointSize(size);
    cueList->setFont(f);
}

bool MainWindow::cueListFilled() const {
    return cues_.cueCount() > 0;
}

int MainWindow::rowCount() const {
    return cues_.rowCount();
}

void MainWindow::focusList() {
    cueList->setFocus();
}

int MainWindow::selectedRow() const {
    return cueList->currentIndex().row();
}

void MainWindow::selectRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    if (selectedRow() != row) {
        const int column = std::max(0, cueList->currentIndex().column());
        cueList->setCurrentIndex(cues_.index(row, column));
    }
    cueList->selectRow(row);
    cueList->scrollTo(cues_.index(row, 0));
}

void MainWindow::cueListCellClicked(int /*column*/, int row) {
    chooseCue(row);
    if (editGesture_) editCue();
}

void MainWindow::showClock() {
    // The locale's long time format, without the time zone name Qt adds to it.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    clock->setText(QLocale::system().toString(QTime::currentTime(), format.trimmed()));
    checkOutput();
}
