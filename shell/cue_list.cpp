// The cue list grid: the show read into it, the highlight, clicks, the clock.
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "main_window.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

// The show's file opened and read (ShowDocument); the list is fitted to its cues.
void MainWindow::readCues(const QString& path) {
    if (!document_.read(path) || cues_.cueCount() == 0) return;
    cueList->fitToCues();
    cueList->viewport()->update();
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
    return cueList->selectedRow();
}

void MainWindow::selectRow(int row) {
    cueList->highlight(row);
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
