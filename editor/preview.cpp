// Trying the cue out from the editor: Test, Stop, and the level, EQ and reverb controls
// acting on the loaded cue at once.
#include "cue_list_host.h"
#include "dialogs.h"
#include "editor_window.h"
#include "level_sliders.h"
#include "shared_state.h"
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

void TForm4::RxSlider1Change() {
    Label8->setText(QString::number(RXslider1->value()));
    if (!s.SliderLock) NewSVol(true);
}

void TForm4::RxSlider2Change() {
    Label9->setText(QString::number(RXslider2->value()));
    if (!s.SliderLock) NewSVol(false);
}

void TForm4::RxSlider3Change() {
    Label10->setText(QString::number(RXslider3->value()));
    if (!s.SliderLock) NewEVol(true);
}

void TForm4::RxSlider4Change() {
    Label11->setText(QString::number(RXslider4->value()));
    if (!s.SliderLock) NewEVol(false);
}

// A start level moved by the operator sounds at once: the start pair goes onto the channel.
void TForm4::NewSVol(bool leftMoved) {
    s.SliderLock = true;
    FollowLinkedPartner(slinked->isChecked(), leftMoved, RXslider1, RXslider2);
    playback.previewLevels(RXslider1->value(), RXslider2->value());
    QCoreApplication::processEvents();
    s.SliderLock = false;
    s.CueChanged = true;
}

// End levels change no sound now: they are the cross time's target at the next Play.
void TForm4::NewEVol(bool leftMoved) {
    s.SliderLock = true;
    FollowLinkedPartner(elinked->isChecked(), leftMoved, RXslider3, RXslider4);
    playback.setEndLevels(RXslider3->value(), RXslider4->value());
    s.SliderLock = false;
    s.CueChanged = true;
}

void TForm4::SliderNChange(int band) {
    QSlider* sliders[] = {slider1, slider2, slider3, slider4, slider5};
    QLabel* labels[] = {Label13, Label5, Label20, Label21, Label22};
    const int gain = sliders[band - 1]->value();
    labels[band - 1]->setText(QString::number(gain));
    if (!s.EditorFillLock) playback.setEqGain(band, gain);
    s.CueChanged = true;
}

void TForm4::Reverb1Change() {
    Label23->setText(QString::number(20 + reverb1->value()));
    if (!s.EditorFillLock) {
        playback.setReverbMix(reverb1->value());
        s.CueChanged = true;
    }
}

void TForm4::Reverb2Change() {
    // A drag stops on the track bar's steps, as the arrow keys do.
    const int step = reverb2->singleStep();
    const int snapped = int(std::lround(double(reverb2->value()) / step)) * step;
    if (!s.EditorFillLock && snapped != reverb2->value()) {
        reverb2->setValue(std::min(snapped, reverb2->maximum()));
        return;
    }
    Label24->setText(QString::number(reverb2->value()));
    if (!s.EditorFillLock) {
        playback.setReverbTime(reverb2->value());
        s.CueChanged = true;
    }
}

void TForm4::btnTestClick() {
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) {
        ui.showMessage(QStringLiteral("You need both a Cue line and a File Name."));
        return;
    }
    // A refused save keeps the operator's values and tests nothing.
    if (s.CueChanged && (!SaveChange() || !s.CueFileLoaded)) return;
    bool ok = false;
    const int row = Cuenum->text().toInt(&ok) - 1;
    list.selectRow(ok ? row : 0);
    // A refused cue (its file is missing) plays nothing, not the channel loaded last.
    if (!list.CueListClicked()) return;
    playback.go();
    btnTest->setFocus();
}

void TForm4::btnStopClick() {
    playback.stop();
}
