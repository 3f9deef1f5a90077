// Fade, Fade All, Stop All, the end-of-cue and end-of-fade events, and advance at end.
#include "editor_window.h"
#include "main_window.h"
#include "notifications.h"
#include "shared_state.h"
#include "time_limits.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace tambrel::audio;

namespace {
void markIdle(SharedState& s, int index) {
    if (index != kNoCue && index >= 0 && size_t(index) < s.CueState.size())
        s.CueState[size_t(index)] = 0;
}
} // namespace

bool TForm1::editorVisible() const {
    return Form4 && Form4->isVisible();
}

void TForm1::repaintList() {
    Cuelist->viewport()->update();
}

void TForm1::ResetNormFade() {
    s.NormalPlaying = false;
    markIdle(s, s.NormalCueIndex);
}

void TForm1::ResetBkgdFade() {
    s.BackgroundPlaying = false;
    markIdle(s, s.BackgroundCueIndex);
}

void TForm1::btnQFadeClick() {
    if (audio.state(s.CurrentChannel) != ChannelState::Playing) return;
    Form4->FadeT->stop();
    s.CrossActive = false;
    // Registered first: a 0 ms fade may finish before the next call returns.
    if (s.CurrentChannel == s.NormalChannel)
        registerFadeEnd<&TForm1::EndNormFade>(*this, s.CurrentChannel);
    else
        registerFadeEnd<&TForm1::EndBkgdFade>(*this, s.CurrentChannel);
    audio.glideAttribute(s.CurrentChannel, Attribute::Volume, -1.0f,
                         uint32_t(std::max(0, s.CueFadeMs)));
    Cuelist->setFocus();
}

void TForm1::btnfadeallClick() {
    s.CrossActive = false;
    const auto ms = uint32_t(SecondsToMs(s.FadeDuration));
    const auto busy = [this](Handle h) {
        const ChannelState st = audio.state(h);
        return st == ChannelState::Playing || st == ChannelState::Paused;
    };
    if (busy(s.NormalChannel)) {
        registerFadeEnd<&TForm1::EndNormFade>(*this, s.NormalChannel);
        audio.glideAttribute(s.NormalChannel, Attribute::Volume, -1.0f, ms,
                             GlideCurve::Logarithmic);
    }
    if (busy(s.BackgroundChannel)) {
        registerFadeEnd<&TForm1::EndBkgdFade>(*this, s.BackgroundChannel);
        audio.glideAttribute(s.BackgroundChannel, Attribute::Volume, -1.0f, ms,
                             GlideCurve::Logarithmic);
    }
    Cuelist->setFocus();
}

void TForm1::btnstopallClick() {
    for (Handle h : {s.NormalChannel, s.BackgroundChannel}) {
        const ChannelState st = audio.state(h);
        if (st == ChannelState::Playing || st == ChannelState::Paused) audio.stopChannel(h);
    }
    Timer1->stop();
    s.BackgroundPlaying = false;
    s.NormalPlaying = false;
    markIdle(s, s.NormalCueIndex);
    markIdle(s, s.BackgroundCueIndex);
    repaintList();
    Cuelist->setFocus();
}

// The end of a slot's cue: the slot is idle and the list may advance.
void TForm1::slotEnded(bool background) {
    if (background)
        ResetBkgdFade();
    else
        ResetNormFade();
    if (!editorVisible()) AdvAtEnd();
    repaintList();
}

// A glide also finishes at the end of a cross time; a channel that still plays has not
// faded out, so its slot stays busy and the list does not move.
void TForm1::slotFaded(bool background) {
    if (audio.state(background ? s.BackgroundChannel : s.NormalChannel) == ChannelState::Playing)
        return;
    Timer1->stop();
    slotEnded(background);
}

void TForm1::EndBackground() {
    slotEnded(true);
}
void TForm1::EndNormal() {
    slotEnded(false);
}
void TForm1::EndNormFade() {
    slotFaded(false);
}
void TForm1::EndBkgdFade() {
    slotFaded(true);
}

void TForm1::AdvAtEnd() {
    if (s.AdvanceMode != QLatin1String("2") || s.CurrentCue + 1 >= Cuelist->rowCount()) return;
    s.CurrentCue += 1;
    selectRow(s.CurrentCue);
    CueListClicked();
}

void TForm1::AdvTimerTimer() {
    AdvTimer->stop();
    AdvAtEnd();
}
