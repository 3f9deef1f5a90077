// The transport panel: Play, Pause, Resume, Stop, Rewind.
#include "dialogs.h"
#include "editor_window.h"
#include "level_law.h"
#include "main_window.h"
#include "notifications.h"
#include "shared_state.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

using namespace tambrel::audio;

void TForm1::btnPlayClick() {
    // A playlist that played to its end has let its last item go: GO starts the list again.
    if (s.PlaylistCue && s.CurrentCue >= 0 && s.CurrentCue < s.CueTable.cueCount()) {
        audio.state(s.CurrentChannel);
        if (AudioEngine::lastError() == kErrHandle) {
            s.IsBackground = s.CueTable.get(CueRow::Background, s.CurrentCue) == QLatin1String("1");
            if (!Playplaylist(s.CueTable.get(CueRow::CueFName, s.CurrentCue))) return;
        }
    }
    const bool background = s.CueTable.get(CueRow::Background, s.CurrentCue) == QLatin1String("1");
    if (s.CurrentCue >= 0 && size_t(s.CurrentCue) < s.CueState.size())
        s.CueState[size_t(s.CurrentCue)] = 1;
    (background ? s.BackgroundCueIndex : s.NormalCueIndex) = s.CurrentCue;
    (background ? s.BackgroundPlaying : s.NormalPlaying) = true;
    const Handle channel = background ? s.BackgroundChannel : s.NormalChannel;
    if (s.PlaylistCue) registerEndPlaylist(*this, channel);
    // A looping channel ends only when its file can no longer be read: then as at an end.
    else if (background)
        registerSync<&TForm1::EndBackground>(*this, channel, SyncType::End);
    else
        registerSync<&TForm1::EndNormal>(*this, channel, SyncType::End);
    // Fade Previous: the other slot fades out over this cue's fade time.
    const bool otherPlaying = background ? s.NormalPlaying : s.BackgroundPlaying;
    if (s.FadePrevious && otherPlaying) {
        const Handle other = background ? s.NormalChannel : s.BackgroundChannel;
        const int fadeMs = background ? s.BackgroundFadeMs : s.NormalFadeMs;
        // Registered first: a 0 ms fade may finish before the next call returns.
        if (background)
            registerFadeEnd<&TForm1::EndNormFade>(*this, other);
        else
            registerFadeEnd<&TForm1::EndBkgdFade>(*this, other);
        audio.glideAttribute(other, Attribute::Volume, -1.0f, uint32_t(std::max(0, fadeMs)));
    }
    repaintList();
    NewVol(true);
    // A playlist loops as a list (its items follow each other), never one item on its own.
    const bool loop = (background ? s.BackgroundLoop : s.NormalLoop) && !s.PlaylistCue;
    if (loop) {
        audio.setLooping(s.CurrentChannel, true);
        audio.play(s.CurrentChannel, true);
    } else if (!audio.play(s.CurrentChannel, true)) {
        const int code = AudioEngine::lastError();
        if (code == kErrHandle)
            ui.showMessage(
                QStringLiteral("Please select or highlight a cue before trying to Play."));
        else if (code == kErrStart)
            ui.showMessage(QStringLiteral("Somehow the program was disabled. Please restart."));
        return;
    }
    if (s.CrossActive) {
        btnPause->setEnabled(false);
        s.CrossStarted = std::chrono::steady_clock::now();
        s.CrossEndLeft = Form4->RXslider3->value();
        s.CrossEndRight = Form4->RXslider4->value();
        Form4->FadeT->start();
        float pan = 0, volume = 0;
        CalcPanAndVolume(Form4->RXslider3->value(), Form4->RXslider4->value(), pan, volume);
        const auto ms = uint32_t(s.CrossDurationMs);
        // The balance glides only when it changes.
        float startPan = pan;
        audio.getAttribute(s.CurrentChannel, Attribute::Pan, startPan);
        if (startPan != pan) audio.glideAttribute(s.CurrentChannel, Attribute::Pan, pan, ms);
        audio.glideAttribute(s.CurrentChannel, Attribute::Volume, volume, ms);
    }
    Timer1->start();
    Cuelist->setFocus();
    const int next = s.CurrentCue + 1;
    if (s.AdvanceMode == QLatin1String("0") && !editorVisible() && next < Cuelist->rowCount() &&
        s.CueTable.get(CueRow::Background, next) !=
            s.CueTable.get(CueRow::Background, s.CurrentCue)) {
        selectRow(next);
        CueListClicked();
    }
    Cuelist->setFocus();
}

void TForm1::btnPauseClick() {
    if (audio.state(s.CurrentChannel) != ChannelState::Playing) return;
    audio.pause(s.CurrentChannel);
    Form4->FadeT->stop();
    btnPlay->setEnabled(false);
    btnQFade->setEnabled(false);
    Cuelist->setFocus();
}

void TForm1::btnResumeClick() {
    if (audio.state(s.CurrentChannel) != ChannelState::Paused) return;
    if (s.CrossActive) Form4->FadeT->start();
    audio.play(s.CurrentChannel, false);
    btnPlay->setEnabled(true);
    btnQFade->setEnabled(true);
    Cuelist->setFocus();
}

void TForm1::btnStopClick() {
    if (stopCurrent()) Cuelist->setFocus();
}

// Stops the current channel when it plays or is paused; its slot is idle and the list
// shows it. False when there was nothing to stop.
bool TForm1::stopCurrent() {
    const ChannelState st = audio.state(s.CurrentChannel);
    if (st != ChannelState::Playing && st != ChannelState::Paused) return false;
    audio.stopChannel(s.CurrentChannel);
    Timer1->stop();
    const bool normal = s.CurrentChannel == s.NormalChannel;
    (normal ? s.NormalPlaying : s.BackgroundPlaying) = false;
    const int index = normal ? s.NormalCueIndex : s.BackgroundCueIndex;
    if (index != kNoCue && index >= 0 && size_t(index) < s.CueState.size())
        s.CueState[size_t(index)] = 0;
    repaintList();
    return true;
}

void TForm1::btnRewindClick() {
    if (audio.state(s.CurrentChannel) != ChannelState::Paused) return;
    audio.stopChannel(s.CurrentChannel);
    DoRewind();
    Cuelist->setFocus();
}

void TForm1::DoRewind() {
    Cueleft->clear();
    CueListClicked();
    btnPlay->setEnabled(true);
    btnQFade->setEnabled(true);
}
