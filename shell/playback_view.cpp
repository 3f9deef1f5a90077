// The main window as the view of the show's playback: its transport buttons, level sliders,
// time box and list call the show controller and show what it reports.
#include "dialogs.h"
#include "editor_window.h"
#include "level_meter.h"
#include "level_sliders.h"
#include "main_window.h"
#include "shared_state.h"
#include "show_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <utility>

void TForm1::connectShow() {
    show_.setEditorShown([this] { return editorVisible(); });
    connect(&show_, &ShowController::message, this,
            [this](const QString& text) { ui.showMessage(text); });
    connect(&show_, &ShowController::levelsMoved, this, [this](int left, int right) {
        const bool lock = std::exchange(s.SliderLock, true);
        RXslider1->setValue(left);
        RXslider2->setValue(right);
        s.SliderLock = lock;
    });
    connect(&show_, &ShowController::linkedChanged, Linked, &QCheckBox::setChecked);
    connect(Linked, &QCheckBox::toggled, &show_, &ShowController::setLinked);
    connect(&show_, &ShowController::cueShown, this, [this](int index, const CueSettings& cue) {
        if (Form4) Form4->showCue(index, cueText(index), cue);
    });
    connect(&show_, &ShowController::currentCueChanged, this, &TForm1::selectRow);
    connect(&show_, &ShowController::cueStatesChanged, this, &TForm1::repaintList);
    connect(&show_, &ShowController::transportChanged, this, [this] {
        btnPlay->setEnabled(show_.playEnabled());
        btnPause->setEnabled(show_.pauseEnabled());
        btnQFade->setEnabled(show_.fadeEnabled());
        if (btnPlay->text() != show_.playCaption()) setPlayCaption(show_.playCaption());
    });
    connect(&show_, &ShowController::loopShown, AniIndicator1, &QWidget::setVisible);
    // The loop indicator turns only while its cue sounds; the meter wakes with the sound.
    connect(&show_, &ShowController::cueStatesChanged, this, &TForm1::showSounding);
    connect(&show_, &ShowController::transportChanged, this, &TForm1::showSounding);
    connect(&show_, &ShowController::lengthShown, this,
            [this](int seconds) { Cuetime->setText(TimeText(seconds)); });
    connect(&show_, &ShowController::progressShown, this, [this](int played, int left) {
        Cueleft->setText(TimeText(played));
        Cueleft->repaint();
        Cuetime->setText(TimeText(left));
        Cuetime->repaint();
    });
    connect(&show_, &ShowController::progressCleared, Cueleft, &QLabel::clear);
}

bool TForm1::CueListClicked() {
    if (!cueListFilled()) return false;
    btnInsert->setEnabled(selectedRow() > 0);
    const bool accepted = show_.selectCue(selectedRow());
    Cuelist->setFocus();
    return accepted;
}

void TForm1::btnPlayClick() {
    show_.go();
    Cuelist->setFocus();
}

void TForm1::btnPauseClick() {
    show_.pause();
    Cuelist->setFocus();
}

void TForm1::btnResumeClick() {
    show_.resume();
    Cuelist->setFocus();
}

void TForm1::btnStopClick() {
    if (show_.stop()) Cuelist->setFocus();
}

void TForm1::btnRewindClick() {
    show_.rewind();
    Cuelist->setFocus();
}

void TForm1::btnQFadeClick() {
    show_.fade();
    Cuelist->setFocus();
}

void TForm1::btnfadeallClick() {
    show_.fadeAll();
    Cuelist->setFocus();
}

void TForm1::btnstopallClick() {
    show_.stopAll();
    Cuelist->setFocus();
}

void TForm1::RXslider1Change() {
    Label6->setText(QString::number(RXslider1->value()));
    if (!s.SliderLock) NewVol(true);
}

void TForm1::RXslider2Change() {
    Label7->setText(QString::number(RXslider2->value()));
    if (!s.SliderLock) NewVol(false);
}

// The operator moved a level slider: with the pair linked the partner follows.
void TForm1::NewVol(bool leftMoved) {
    s.SliderLock = true;
    FollowLinkedPartner(Linked->isChecked(), leftMoved, RXslider1, RXslider2);
    show_.setLevels(RXslider1->value(), RXslider2->value());
    s.SliderLock = false;
}

bool TForm1::editorVisible() const {
    return Form4 && Form4->isVisible();
}

void TForm1::MeterTimerTimer() {
    float left = 0, right = 0;
    if (audio.outputPeaks(left, right)) Meter->setPeaks(left, right);
    // Silence that shows as silence: the meter sleeps until something sounds again.
    if (Meter->atRest() && !show_.anythingSounding()) MeterTimer->stop();
}

void TForm1::showSounding() {
    if (show_.anythingSounding() && isVisible() && !MeterTimer->isActive()) MeterTimer->start();
    const bool turning = show_.currentCueSounding();
    if ((AniIndicator1->maximum() == 0) != turning) AniIndicator1->setRange(0, turning ? 0 : 1);
    if (!turning) AniIndicator1->setValue(1);
}

void TForm1::repaintList() {
    Cuelist->viewport()->update();
}

QString TForm1::TimeText(int seconds) {
    return QString::asprintf("%2.2d:%2.2d", seconds / 60, seconds % 60);
}

// The first selection after an activation never stops, reloads or starts a slot (no
// auto-play), and a message it caused is not shown again by the activations that follow.
void TForm1::Timer2Timer() {
    Timer2->stop();
    const bool fromActivation = std::exchange(activationSelection, false);
    if (Cuelist->rowCount() < 1) return;
    // The editor opened meanwhile (its controls hold the operator's cue, not cue 1), or a
    // slot started: the highlight goes back to the current cue.
    if (editorVisible() || (fromActivation && !show_.firstCueSelectable())) {
        const int cue = show_.currentCue();
        if (cue >= 0 && cue < Cuelist->rowCount()) selectRow(cue);
        return;
    }
    Cuelist->setFocus();
    selectRow(0);
    show_.setQuietMessages(fromActivation && activationSelectionTold);
    show_.resetTold();
    show_.setSelectingForActivation(fromActivation);
    CueListClicked();
    show_.setSelectingForActivation(false);
    if (fromActivation) activationSelectionTold = show_.told();
    show_.setQuietMessages(false);
}
