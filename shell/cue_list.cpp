// The cue list grid: the show read into it, drawing, fonts, clicks, the clock.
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

// The show's file opened and read (ShowDocument); the list is fitted to its cues.
void MainWindow::readCues(const QString& path) {
    if (!document_.read(path) || cues_.cueCount() == 0) return;
    cueList->setColumnWidth(1, 16);
    fitTextColumn();
    cueList->viewport()->update();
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
