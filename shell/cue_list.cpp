// The cue list grid: reading the cue file into it, drawing, fonts, clicks, the clock.
#include "cue_reader.h"
#include "cue_settings.h"
#include "dialogs.h"
#include "file_replace.h"
#include "main_window.h"
#include "shared_state.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTableWidget>

void MainWindow::readCues(const QString& path) {
    if (s.ReadingCues) return;
    s.ReadingCues = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{s.ReadingCues};

    try {
        CloseCueFile(s.CueDataFile);
    } catch (const CueFileError&) {
        // no file was open
    }
    if (!OpenCueFile(s.CueDataFile, path)) {
        // A file that is there but cannot serve as a cue file is not called missing.
        const QString problem = CueFileOpenProblem(s.CueDataFile);
        ui.showMessage(!problem.isEmpty()
                           ? problem
                           : QStringLiteral("Could not find previous Cue file. Please use the "
                                            "menu option to locate your file."));
        return;
    }
    s.CueFileLoaded = true;
    takeShowLock(path);
    if (recoverInterruptedWrite(path) && !OpenCueFile(s.CueDataFile, path)) {
        ui.showMessage(CueFileOpenProblem(s.CueDataFile));
        return;
    }
    reportTrailingBytes(path);
    const int n = CueRecordCount(s.CueDataFile);
    if (n <= 0) return;

    cueList->setRowCount(n);
    cueList->setColumnWidth(1, 16);
    fitTextColumn();
    const auto cell = [this](int row, int column) {
        QTableWidgetItem* item = cueList->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            cueList->setItem(row, column, item);
        }
        return item;
    };
    ReadCueTable(s, [&](int i, const QString& words) {
        QTableWidgetItem* number = cell(i, 0);
        number->setText(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        cell(i, 1)->setText(QString());
        QTableWidgetItem* text = cell(i, 2);
        text->setText(words);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    });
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
    s.CueDataFile.readOnly = true;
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
    if (s.CueDataFile.readOnly) return false;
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
        s.CueDataFile.readOnly = true;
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
    const int part = CueTrailingBytes(s.CueDataFile);
    const QString show = QFileInfo(path).absoluteFilePath();
    if (part == 0 || damageToldFor == show) return;
    damageToldFor = show;
    ui.showMessage(QStringLiteral("The cue file %1 ends with part of a cue (%2 bytes after its "
                                  "last whole cue), left by an interrupted write or another "
                                  "program.\n\rIts %3 whole cues are shown; the part is kept "
                                  "until the next cue added takes its place.")
                       .arg(QFileInfo(path).fileName())
                       .arg(part)
                       .arg(CueRecordCount(s.CueDataFile)));
}

int MainWindow::textWidth(const QString& text) const {
    return QFontMetrics(cueList->font()).horizontalAdvance(text);
}

QColor MainWindow::cueListStripColour(int row) const {
    if (row >= 0 && size_t(row) < s.CueState.size() && s.CueState[size_t(row)] != 0)
        return QColor(0xFF00FF00u); // lime: playing
    if (CueSlot(s.CueTable, row) == SlotId::Background)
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
    const QTableWidgetItem* first = cueList->item(0, 0);
    return first && !first->text().isEmpty();
}

QString MainWindow::cueText(int index) const {
    const QTableWidgetItem* words = cueList->item(index, 2);
    return words ? words->text() : QString();
}

int MainWindow::rowCount() const {
    return cueList->rowCount();
}

void MainWindow::focusList() {
    cueList->setFocus();
}

int MainWindow::selectedRow() const {
    return cueList->currentRow();
}

// Empties every cell; the rows stay until the list is read again.
void MainWindow::clearCueList() {
    for (int r = 0; r < cueList->rowCount(); ++r)
        for (int c = 0; c < cueList->columnCount(); ++c)
            if (QTableWidgetItem* item = cueList->item(r, c)) item->setText(QString());
}

void MainWindow::selectRow(int row) {
    if (row < 0 || row >= cueList->rowCount()) return;
    if (cueList->currentRow() != row)
        cueList->setCurrentCell(row, cueList->currentColumn() < 0 ? 0 : cueList->currentColumn());
    cueList->selectRow(row);
    cueList->scrollToItem(cueList->item(row, 0));
}

void MainWindow::cueListCellClicked(int /*column*/, int row) {
    if (row != selectedRow()) selectRow(row);
    loadSelectedCue();
    if (editGesture_) editCue();
}

void MainWindow::showClock() {
    // The locale's long time format, without the time zone name Qt adds to it.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    clock->setText(QLocale::system().toString(QTime::currentTime(), format.trimmed()));
    checkOutput();
}
