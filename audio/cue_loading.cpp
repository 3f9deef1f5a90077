// Loading a cue: its fields into the playback state and the editor's controls (ParseCue),
// its sound onto its slot with levels and effects (LoadBass).
#include "dialogs.h"
#include "editor_window.h"
#include "level_sliders.h"
#include "main_window.h"
#include "shared_state.h"
#include "text_helpers.h"
#include "time_limits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <stdexcept>

using namespace tambrel::audio;

namespace {

// Thrown by fieldInt and by ParseCue's advance check, and caught only in ParseCue, so any controls
// set before the failing field keep their new values.
struct ParseError : std::runtime_error {
    ParseError() : std::runtime_error("not a number") {}
};

// A cell that does not read as a whole number, such as an empty one, throws ParseError instead of
// giving 0.
int fieldInt(const SharedState& s, CueRow row, int cue) {
    bool ok = false;
    const int v = s.CueTable.get(row, cue).toInt(&ok);
    if (!ok) throw ParseError();
    return v;
}

// An exact text match: only the cell "1" counts as set, so " 1" or "true" read as unset.
bool fieldIs(const SharedState& s, CueRow row, int cue, const char* text) {
    return s.CueTable.get(row, cue) == QLatin1String(text);
}

// Sliders placed from a playing channel's volume and pan, the way the list shows them.
void slidersFromChannel(float volume, float pan, int& left, int& right) {
    // The louder side takes the full volume and the other side loses the pan amount. Volume 0.8
    // with pan 0.3 gives left 50 and right 80; with pan -0.3 it gives left 80 and right 50. int()
    // truncates toward zero.
    if (pan > 0) {
        left = int((volume - pan) * 100);
        right = int(volume * 100);
    } else {
        left = int(volume * 100);
        right = int((volume + pan) * 100);
    }
}

} // namespace

void TForm1::ParseCue(int index) {
    // Held so that the setValue calls below do not reach NewVol through RXslider1Change and
    // RXslider2Change.
    s.SliderLock = true;
    try {
        // A cue that is already sounding in its slot takes its sliders from the live channel's
        // attributes rather than from the table, and Timer1 is started.
        const bool onBackground = index == s.BackgroundCueIndex && s.BackgroundPlaying;
        const bool onNormal = index == s.NormalCueIndex && s.NormalPlaying;
        if (onBackground || onNormal) {
            s.CurrentChannel =
                index == s.BackgroundCueIndex ? s.BackgroundChannel : s.NormalChannel;
            float pan = 0, volume = 0;
            audio.getAttribute(s.CurrentChannel, Attribute::Pan, pan);
            audio.getAttribute(s.CurrentChannel, Attribute::Volume, volume);
            int left = 0, right = 0;
            slidersFromChannel(volume, pan, left, right);
            RXslider1->setValue(left);
            RXslider2->setValue(right);
            Timer1->start();
        } else {
            RXslider1->setValue(fieldInt(s, CueRow::SVL, index));
            RXslider2->setValue(fieldInt(s, CueRow::SVR, index));
        }
        // Linked is ticked only when the two levels are exactly equal.
        Linked->setChecked(RXslider1->value() == RXslider2->value());
        s.IsBackground = fieldIs(s, CueRow::Background, index, "1");
        const bool loop = fieldIs(s, CueRow::Loop, index, "1");
        if (s.IsBackground) {
            // The background slot's effects sit at FxHandles 6 to 11 and the normal slot's at 0 to
            // 5, matching the six effects LoadBass adds from FxBase.
            s.FxBase = 6;
            s.BackgroundLoop = loop;
        } else {
            s.FxBase = 0;
            s.NormalLoop = loop;
        }
        AniIndicator1->setVisible(loop);
        const QString fade = s.CueTable.get(CueRow::Fade, index);
        // The Fade cell's leading '-' is kept apart in FadePrevious, and the number itself goes
        // through Magnitude and TenthsToMs.
        s.CueFadeMs = TenthsToMs(Magnitude(fieldInt(s, CueRow::Fade, index)));
        s.AdvanceMode = s.CueTable.get(CueRow::Advance, index).left(1);
        s.AutoplayCue = fieldIs(s, CueRow::Autoplay, index, "1");
        s.FadePrevious = fade.startsWith(QLatin1Char('-'));
        (s.IsBackground ? s.BackgroundFadeMs : s.NormalFadeMs) = s.CueFadeMs;
        s.CrossTime = fieldInt(s, CueRow::Dur, index);
        // A Dur of 1 or more starts a cross timed from that value; 0 or a negative value turns it
        // off.
        if (s.CrossTime >= 1) {
            s.CrossActive = true;
            s.CrossElapsed = 0;
            s.CrossDurationMs = TenthsToMs(s.CrossTime);
        } else {
            s.CrossActive = false;
        }

        s.EditorFillLock = true;
        TForm4& e = *Form4;
        QTableWidgetItem* words = Cuelist->item(index, 2);
        e.Edit1->setText(words ? words->text() : QString());
        e.setSoundFileName(s.CueTable.get(CueRow::CueFName, index));
        e.fillFileFields();
        e.RXslider1->setValue(fieldInt(s, CueRow::SVL, index));
        e.RXslider2->setValue(fieldInt(s, CueRow::SVR, index));
        e.slinked->setChecked(e.RXslider1->value() == e.RXslider2->value());
        e.RXslider3->setValue(fieldInt(s, CueRow::EVL, index));
        e.RXslider4->setValue(fieldInt(s, CueRow::EVR, index));
        e.elinked->setChecked(e.RXslider3->value() == e.RXslider4->value());
        e.Mixtime->setText(s.CueTable.get(CueRow::Dur, index));
        e.Loop->setChecked(loop);
        e.slider1->setValue(fieldInt(s, CueRow::EQ1, index));
        e.slider2->setValue(fieldInt(s, CueRow::EQ2, index));
        e.slider3->setValue(fieldInt(s, CueRow::EQ3, index));
        e.slider4->setValue(fieldInt(s, CueRow::EQ4, index));
        e.slider5->setValue(fieldInt(s, CueRow::EQ5, index));
        e.reverb1->setValue(fieldInt(s, CueRow::RB1, index));
        e.reverb2->setValue(fieldInt(s, CueRow::RB2, index));
        // For "-25" the editor shows "25", and the minus shows as the autofades box instead.
        e.Fadetime->setText(s.FadePrevious ? TextAfter(QStringLiteral("-"), fade) : fade);
        e.Background->setChecked(s.IsBackground);
        bool advanceOk = false;
        const int advance = s.AdvanceMode.toInt(&advanceOk);
        if (!advanceOk) throw ParseError();
        e.autoadvtb->setValue(advance);
        e.autoplay->setChecked(s.AutoplayCue);
        e.autofades->setChecked(s.FadePrevious);
        e.Cuenum->setText(QString::number(index + 1));
        // Both locks are released only when every field has parsed.
        s.EditorFillLock = false;
        s.SliderLock = false;
    } catch (const ParseError&) {
        // The locks stay set until the next good parse or level change.
        tellOperator(QStringLiteral("There was a problem parsing the cue. Please try again."));
    }
}

void TForm1::LoadBass(const QString& path) {
    // The slot's old channel is freed before the new one is made, even if loading then fails.
    Handle& slot = s.IsBackground ? s.BackgroundChannel : s.NormalChannel;
    audio.freeChannel(slot);
    // The path is cut to 255 characters before it is converted for the engine.
    const std::string utf8 = path.left(255).toStdString();
    s.CurrentChannel = audio.createStream(utf8);
    // A stream is tried first, then a module; ModuleLoaded records which of the two succeeded.
    if (s.CurrentChannel != 0) {
        s.ModuleLoaded = false;
    } else {
        s.CurrentChannel = audio.loadModule(utf8);
        s.ModuleLoaded = true;
    }
    if (s.CurrentChannel == 0) {
        tellOperator(QStringLiteral("Having trouble playing ") + path + QLatin1Char(' ') +
                     QString::number(AudioEngine::lastError()));
        Cuelist->setFocus();
        return;
    }
    ChannelInfo info;
    audio.channelInfo(s.CurrentChannel, info);
    // An 8-bit source is freed and refused, and the slot is not given the new handle.
    if (info.eightBit) {
        tellOperator(QStringLiteral("16-bit stereo sources only. Please select another."));
        audio.freeChannel(s.CurrentChannel);
        return;
    }
    // The levels are applied to CurrentChannel before that channel is stored in the slot.
    NewVol(true);
    slot = s.CurrentChannel;
    // FxBase is set again here, so the six new handles land in this slot's range whatever ParseCue
    // left.
    s.FxBase = s.IsBackground ? 6 : 0;
    for (int i = 0; i < 5; ++i)
        s.FxHandles[size_t(s.FxBase + i)] = audio.addEffect(slot, EffectType::PeakingEq, 1);
    s.FxHandles[size_t(s.FxBase + 5)] = audio.addEffect(slot, EffectType::Reverb, 1);
    s.NormalEqParams.bandwidth = 12.0f;
    s.BackgroundEqParams.bandwidth = 12.0f;
    const TForm4& e = *Form4;
    // Centres in Hz for bands 1 to 5, each paired with the editor slider of the same position;
    // SetEq uses the band number to pick FxHandles at base + band - 1.
    const int centres[] = {80, 250, 1000, 4000, 8000};
    const QSlider* bands[] = {e.slider1, e.slider2, e.slider3, e.slider4, e.slider5};
    for (int band = 1; band <= 5; ++band)
        SetEq(band, centres[band - 1], bands[band - 1]->value());
    s.NormalReverbParams.hfRatio = 0.1f;
    s.BackgroundReverbParams.hfRatio = 0.1f;
    ReverbParams& reverb = s.IsBackground ? s.BackgroundReverbParams : s.NormalReverbParams;
    // The mix follows a cubic curve. reverb1 at 10 gives h = -10 and a mix of -0.012 × -1000 = 12,
    // while reverb1 at -10 gives -12.
    const double h = -e.reverb1->value();
    reverb.mix = float(-0.012 * h * h * h);
    reverb.time = float(e.reverb2->value());
    // Index 11 or 5 is FxBase + 5, the reverb added above.
    audio.setReverbParameters(s.FxHandles[s.IsBackground ? 11 : 5],
                              {reverb.inputGain, reverb.mix, reverb.time, reverb.hfRatio});
}

void TForm1::SetEq(int band, int centre, int gain) {
    EqParams& eq = s.IsBackground ? s.BackgroundEqParams : s.NormalEqParams;
    eq.centre = float(centre);
    eq.gain = float(gain);
    eq.bandwidth = 12.0f;
    // For the normal slot the base is always 0, which equals the FxBase set for it.
    const int base = s.IsBackground ? s.FxBase : 0;
    audio.setEqParameters(s.FxHandles[size_t(base + band - 1)], {eq.centre, eq.bandwidth, eq.gain});
}

void TForm1::NewVol(bool leftMoved) {
    // Held while FollowLinkedPartner moves the other slider, so that slider's change handler does
    // not call NewVol again.
    s.SliderLock = true;
    FollowLinkedPartner(Linked->isChecked(), leftMoved, RXslider1, RXslider2);
    ApplyLevels(audio, s.CurrentChannel, RXslider1, RXslider2);
    s.SliderLock = false;
}

void TForm1::RXslider1Change() {
    // The label always follows the slider, but the levels are applied only while SliderLock is
    // clear; after a failed parse that lock stays set.
    Label6->setText(QString::number(RXslider1->value()));
    if (!s.SliderLock) NewVol(true);
}

void TForm1::RXslider2Change() {
    Label7->setText(QString::number(RXslider2->value()));
    if (!s.SliderLock) NewVol(false);
}
