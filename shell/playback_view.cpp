// The main window as the view of the show's playback: its transport buttons, level sliders,
// time box and list call the show controller and show what it reports.
#include "command_dispatcher.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "editor_window.h"
#include "level_meter.h"
#include "level_sliders.h"
#include "main_window.h"
#include "output_strips.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <utility>

void MainWindow::connectShow() {
    show_.setEditorShown([this] { return editorVisible(); });
    connect(&show_, &ShowController::message, this,
            [this](const QString& text) { ui.showMessage(text); });
    connect(&show_, &ShowController::levelsMoved, this, [this](int left, int right) {
        const bool lock = std::exchange(movingLevels_, true);
        levelLeft->setValue(left);
        levelRight->setValue(right);
        movingLevels_ = lock;
    });
    connect(&show_, &ShowController::linkedChanged, levelsLinked, &QCheckBox::setChecked);
    connect(levelsLinked, &QCheckBox::toggled, &show_, &ShowController::setLinked);
    connect(&show_, &ShowController::cueShown, this, [this](int index, const CueSettings& cue) {
        if (cueEditor) cueEditor->showCue(index, cues_.cue(index).text, cue);
    });
    connect(&show_, &ShowController::currentCueChanged, this, [this](int cue) {
        selectRow(cue);
        insertButton->setEnabled(cue > 0);
    });
    connect(&show_, &ShowController::cueStatesChanged, this, &MainWindow::repaintList);
    connect(&show_, &ShowController::loopShown, loopIndicator, &QWidget::setVisible);
    // The loop indicator turns only while its cue sounds; the meter wakes with the sound.
    connect(&show_, &ShowController::cueStatesChanged, this, &MainWindow::showSounding);
    connect(&show_, &ShowController::transportChanged, this, &MainWindow::showSounding);
    connect(&show_, &ShowController::lengthShown, this,
            [this](const CueTime& time) { timeLeft->setText(time.leftText(show_.showTenths())); });
    connect(&show_, &ShowController::progressShown, this, &MainWindow::showProgress);
    connect(&show_, &ShowController::progressCleared, timePlayed, &QLabel::clear);
    connect(&show_, &ShowController::showSettingsChanged, this, &MainWindow::redrawTime);
}

void MainWindow::showProgress(const CueTime& time) {
    timePlayed->setText(time.playedText(show_.showTenths()));
    timePlayed->repaint();
    timeLeft->setText(time.leftText(show_.showTenths()));
    timeLeft->repaint();
}

// What the time display shows changes at once.
void MainWindow::redrawTime() {
    const bool tenths = show_.showTenths();
    const std::optional<CueTime>& time = show_.timeShown();
    if (!time) return;
    if (!timePlayed->text().isEmpty()) timePlayed->setText(time->playedText(tenths));
    timeLeft->setText(time->leftText(tenths));
}

// The controller makes the cue current; the list's highlight follows it (currentCueChanged).
bool MainWindow::chooseCue(int row) {
    if (!cueListFilled() || row < 0 || row >= cues_.cueCount()) return false;
    // A cue clicked to be edited does not auto-play.
    const bool accepted = editGesture_ ? show_.selectCueWithoutAutoplay(row) : show_.selectCue(row);
    cueList->setFocus();
    return accepted;
}

bool MainWindow::run(const ShowCommand& command) {
    return commands_.run(command);
}

void MainWindow::levelLeftChanged() {
    levelLeftValue->setText(QString::number(levelLeft->value()));
    if (!movingLevels_) levelMoved(true);
}

void MainWindow::levelRightChanged() {
    levelRightValue->setText(QString::number(levelRight->value()));
    if (!movingLevels_) levelMoved(false);
}

// The operator moved a level slider: with the pair linked the partner follows.
void MainWindow::levelMoved(bool leftMoved) {
    movingLevels_ = true;
    FollowLinkedPartner(levelsLinked->isChecked(), leftMoved, levelLeft, levelRight);
    show_.setLevels(levelLeft->value(), levelRight->value());
    movingLevels_ = false;
}

bool MainWindow::editorVisible() const {
    return cueEditor && cueEditor->isVisible();
}

void MainWindow::readMeter() {
    // Each output's peaks are read once (a reading takes them): the console's meter shows the
    // first output (the mains), the strips each.
    std::vector<std::pair<float, float>> peaks(size_t(std::max(1, show_.outputCount())));
    for (size_t i = 0; i < peaks.size(); ++i)
        audio.outputPeaks(int(i), peaks[i].first, peaks[i].second);
    meter->setPeaks(peaks[0].first, peaks[0].second);
    const bool stripsMoving = outputStrips->isVisible() && outputStrips->showPeaks(peaks);
    // Silence that shows as silence: the meters sleep until something sounds again.
    if (meter->atRest() && !stripsMoving && !show_.anythingSounding()) meterTimer->stop();
}

void MainWindow::showSounding() {
    if (show_.anythingSounding() && isVisible() && !meterTimer->isActive()) meterTimer->start();
    const bool turning = show_.currentCueSounding();
    if ((loopIndicator->maximum() == 0) != turning) loopIndicator->setRange(0, turning ? 0 : 1);
    if (!turning) loopIndicator->setValue(1);
}

void MainWindow::repaintList() {
    cueList->viewport()->update();
}

// The first selection after an activation never stops, reloads or starts a slot (no
// auto-play), and a message it caused is not shown again by the activations that follow.
void MainWindow::selectFirstCue() {
    firstSelectionTimer->stop();
    const bool fromActivation = std::exchange(activationSelection, false);
    // The show is named once what GO plays is loaded (a GO before that would play nothing).
    const auto named = qScopeGuard([this, fromActivation] {
        if (fromActivation) showShowName();
    });
    if (rowCount() < 1) return;
    // The editor opened meanwhile (its controls hold the operator's cue, not cue 1), or a
    // slot started: the highlight goes back to the current cue.
    if (editorVisible() || (fromActivation && !show_.firstCueSelectable())) {
        const int cue = show_.currentCue();
        if (cue >= 0 && cue < rowCount()) selectRow(cue);
        return;
    }
    cueList->setFocus();
    show_.setQuietMessages(fromActivation && activationSelectionTold);
    show_.resetTold();
    show_.setSelectingForActivation(fromActivation);
    chooseCue(0);
    show_.setSelectingForActivation(false);
    if (fromActivation) activationSelectionTold = show_.told();
    show_.setQuietMessages(false);
}
