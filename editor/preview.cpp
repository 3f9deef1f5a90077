// Trying the cue out from the editor: Test, Stop, and the level, EQ and reverb controls
// acting on the loaded cue at once.
#include "cue_list_host.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "level_sliders.h"
#include "show_controller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <cmath>

using namespace tambrel::audio;

void CueEditor::startLevelLeftChanged() {
    startLevelLeftValue->setText(QString::number(startLevelLeft->value()));
    if (!movingLevels_) startLevelMoved(true);
}

void CueEditor::startLevelRightChanged() {
    startLevelRightValue->setText(QString::number(startLevelRight->value()));
    if (!movingLevels_) startLevelMoved(false);
}

void CueEditor::endLevelLeftChanged() {
    endLevelLeftValue->setText(QString::number(endLevelLeft->value()));
    if (!movingLevels_) endLevelMoved(true);
}

void CueEditor::endLevelRightChanged() {
    endLevelRightValue->setText(QString::number(endLevelRight->value()));
    if (!movingLevels_) endLevelMoved(false);
}

// A start level moved by the operator sounds at once: the start pair goes onto the channel.
void CueEditor::startLevelMoved(bool leftMoved) {
    movingLevels_ = true;
    FollowLinkedPartner(startLevelsLinked->isChecked(), leftMoved, startLevelLeft, startLevelRight);
    playback.previewLevels(startLevelLeft->value(), startLevelRight->value());
    QCoreApplication::processEvents();
    movingLevels_ = false;
    cueChanged_ = true;
}

// End levels change no sound now: they are the cross time's target at the next Play.
void CueEditor::endLevelMoved(bool leftMoved) {
    movingLevels_ = true;
    FollowLinkedPartner(endLevelsLinked->isChecked(), leftMoved, endLevelLeft, endLevelRight);
    playback.setEndLevels(endLevelLeft->value(), endLevelRight->value());
    movingLevels_ = false;
    cueChanged_ = true;
}

void CueEditor::eqBandChanged(int band) {
    QSlider* sliders[] = {eq80Hz, eq250Hz, eq1kHz, eq4kHz, eq8kHz};
    QLabel* labels[] = {eq80HzValue, eq250HzValue, eq1kHzValue, eq4kHzValue, eq8kHzValue};
    const int gain = sliders[band - 1]->value();
    labels[band - 1]->setText(QString::number(gain));
    if (!fillingControls_) playback.setEqGain(band, gain);
    cueChanged_ = true;
}

void CueEditor::reverbMixChanged() {
    reverbMixValue->setText(QString::number(20 + reverbMix->value()));
    if (!fillingControls_) {
        playback.setReverbMix(reverbMix->value());
        cueChanged_ = true;
    }
}

void CueEditor::reverbTimeChanged() {
    // A drag stops on the track bar's steps, as the arrow keys do.
    const int step = reverbTime->singleStep();
    const int snapped = int(std::lround(double(reverbTime->value()) / step)) * step;
    if (!fillingControls_ && snapped != reverbTime->value()) {
        reverbTime->setValue(std::min(snapped, reverbTime->maximum()));
        return;
    }
    reverbTimeValue->setText(QString::number(reverbTime->value()));
    if (!fillingControls_) {
        playback.setReverbTime(reverbTime->value());
        cueChanged_ = true;
    }
}

void CueEditor::testCue() {
    if (cueTextEdit->text().isEmpty() || soundFileEdit->text().isEmpty()) {
        ui.showMessage(QStringLiteral("You need both a Cue line and a File Name."));
        return;
    }
    // A refused save keeps the operator's values and tests nothing.
    if (cueChanged_ && (!saveCue() || !cues_.loaded())) return;
    // A refused cue (its file is missing) plays nothing, not the channel loaded last.
    if (!list.chooseCue(cueNumber_ > 0 ? cueNumber_ - 1 : 0)) return;
    playback.go();
    testButton->setFocus();
}

void CueEditor::stopTest() {
    playback.stop();
}
