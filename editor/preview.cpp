// Trying the cue out from the editor: Test, Stop, and the level, EQ and reverb controls
// acting on the loaded cue at once.
#include "dialogs.h"
#include "editor_window.h"
#include "level_sliders.h"
#include "main_window.h"
#include "shared_state.h"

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
    ApplyLevels(main.engine(), s.CurrentChannel, RXslider1, RXslider2);
    QCoreApplication::processEvents();
    s.SliderLock = false;
    s.CueChanged = true;
}

// End levels change no sound now: they are the cross time's target at the next Play.
void TForm4::NewEVol(bool leftMoved) {
    s.SliderLock = true;
    FollowLinkedPartner(elinked->isChecked(), leftMoved, RXslider3, RXslider4);
    s.SliderLock = false;
    s.CueChanged = true;
}

void TForm4::SliderNChange(int band) {
    static const int centres[] = {80, 250, 1000, 4000, 8000};
    QSlider* sliders[] = {slider1, slider2, slider3, slider4, slider5};
    QLabel* labels[] = {Label13, Label5, Label20, Label21, Label22};
    const int gain = sliders[band - 1]->value();
    labels[band - 1]->setText(QString::number(gain));
    if (!s.EditorFillLock) main.SetEq(band, centres[band - 1], gain);
    s.CueChanged = true;
}

void TForm4::applyReverbSetting(bool mix) {
    ReverbParams& record = s.IsBackground ? s.BackgroundReverbParams : s.NormalReverbParams;
    const Handle fx = s.FxHandles[s.IsBackground ? 11 : 5];
    ReverbParameters p;
    if (main.engine().getReverbParameters(fx, p)) {
        record.inputGain = p.inputGain;
        record.mix = p.mix;
        record.time = p.time;
        record.hfRatio = p.hfRatio;
    }
    if (mix) {
        const double h = -reverb1->value();
        record.mix = float(-0.012 * h * h * h);
    } else {
        record.time = float(reverb2->value());
    }
    main.engine().setReverbParameters(fx,
                                      {record.inputGain, record.mix, record.time, record.hfRatio});
    s.CueChanged = true;
}

void TForm4::Reverb1Change() {
    Label23->setText(QString::number(20 + reverb1->value()));
    if (!s.EditorFillLock) applyReverbSetting(true);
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
    if (!s.EditorFillLock) applyReverbSetting(false);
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
    main.selectRow(ok ? row : 0);
    // A refused cue (its file is missing) plays nothing, not the channel loaded last.
    if (!main.CueListClicked()) return;
    main.btnPlayClick();
    btnTest->setFocus();
}

void TForm4::btnStopClick() {
    main.stopCurrent();
}

// The cross-time tracker: the main sliders follow the channel's glide ten times a second.
// It runs on the clock, not on its own ticks (which a busy machine delays), and when the
// cross time is over the sliders show the end levels themselves.
void TForm4::FadeTTimer() {
    s.SliderLock = true;
    using namespace std::chrono;
    s.CrossElapsed = int(duration_cast<milliseconds>(steady_clock::now() - s.CrossStarted).count());
    const bool over = s.CrossElapsed >= s.CrossDurationMs;
    int left = s.CrossEndLeft, right = s.CrossEndRight;
    if (!over) {
        float pan = 0, volume = 0;
        main.engine().getAttribute(s.CurrentChannel, Attribute::Pan, pan);
        main.engine().getAttribute(s.CurrentChannel, Attribute::Volume, volume);
        CalcLRFromPanAndVolume(left, right, pan, volume);
    }
    main.RXslider1->setValue(left);
    main.RXslider2->setValue(right);
    QCoreApplication::processEvents();
    if (over) {
        FadeT->stop();
        s.CrossElapsed = 0;
        s.CrossActive = false;
        main.btnPause->setEnabled(true);
    }
    s.SliderLock = false;
}
