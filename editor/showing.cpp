// Filling the editor: the selected cue's settings, or a new cue's. Filling is no operator's
// move: the locks keep the change handlers off the playing channel.
#include "cue_settings.h"
#include "editor_window.h"
#include "shared_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <utility>

namespace {
struct FillLocks {
    SharedState& s;
    bool fill, slider;
    explicit FillLocks(SharedState& state)
        : s(state), fill(std::exchange(s.EditorFillLock, true)),
          slider(std::exchange(s.SliderLock, true)) {}
    ~FillLocks() {
        s.EditorFillLock = fill;
        s.SliderLock = slider;
    }
    FillLocks(const FillLocks&) = delete;
    FillLocks& operator=(const FillLocks&) = delete;
};
} // namespace

void TForm4::showCue(int index, const QString& text, const CueSettings& cue) {
    FillLocks locks(s);
    Edit1->setText(text);
    setSoundFileName(cue.soundFile);
    fillFileFields();
    RXslider1->setValue(cue.startLeft);
    RXslider2->setValue(cue.startRight);
    slinked->setChecked(RXslider1->value() == RXslider2->value());
    RXslider3->setValue(cue.endLeft);
    RXslider4->setValue(cue.endRight);
    elinked->setChecked(RXslider3->value() == RXslider4->value());
    Mixtime->setText(QString::number(cue.crossTenths));
    Loop->setChecked(cue.loop);
    QSlider* bands[] = {slider1, slider2, slider3, slider4, slider5};
    for (size_t i = 0; i < cue.eqGains.size(); ++i)
        bands[i]->setValue(cue.eqGains[i]);
    reverb1->setValue(cue.reverbMix);
    reverb2->setValue(cue.reverbTime);
    Fadetime->setText(QString::number(cue.fadeTenths));
    Background->setChecked(cue.background);
    autoadvtb->setValue(cue.advance());
    autoplay->setChecked(cue.autoplay);
    autofades->setChecked(cue.fadePrevious);
    Cuenum->setText(QString::number(index + 1));
}

void TForm4::showPlaylistFile(const QString& path) {
    madePlaylist = path;
}

void TForm4::setMode(const QString& title, int cueNumber) {
    setWindowTitle(title);
    Cuenum->setText(QString::number(cueNumber));
}

void TForm4::showNewCue(const QString& title, int cueNumber, int fadeDuration) {
    setWindowTitle(title);
    FillLocks locks(s);
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // A playlist just made is the new cue's sound file.
    if (!madePlaylist.isEmpty()) {
        setSoundFileName(std::exchange(madePlaylist, QString()));
        fillFileFields();
    }
    slinked->setChecked(true);
    RXslider1->setValue(100);
    RXslider2->setValue(100);
    RXslider3->setValue(0);
    RXslider4->setValue(0);
    elinked->setChecked(true);
    Mixtime->setText(QStringLiteral("0"));
    Fadetime->setText(QString::number(fadeDuration));
    for (QSlider* band : {slider1, slider2, slider3, slider4, slider5})
        band->setValue(0);
    reverb1->setValue(-20);
    reverb2->setValue(0);
    autoadvtb->setValue(1);
    autoadvtb->setToolTip(QStringLiteral("No"));
    autoplay->setChecked(false);
    Background->setChecked(false);
    Loop->setChecked(false);
    autofades->setChecked(false);
    Cuenum->setText(QString::number(cueNumber));
}
