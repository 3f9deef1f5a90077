// The "Time" box: the cue's length, the time left and the time played.
#include "main_window.h"
#include "shared_state.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <utility>

using namespace tambrel::audio;

QString TForm1::TimeText(int seconds) {
    return QString::asprintf("%2.2d:%2.2d", seconds / 60, seconds % 60);
}

// Module music has a measurable length too, so every channel is measured.
void TForm1::SetCueTime() {
    const int64_t bytes = audio.lengthBytes(s.CurrentChannel);
    if (bytes >= 0 && AudioEngine::lastError() == kOk)
        s.CueLengthSecs = int(audio.bytesToSeconds(s.CurrentChannel, bytes));
    Cuetime->setText(TimeText(s.CueLengthSecs));
}

void TForm1::Timer1Timer() {
    const int64_t position = audio.positionBytes(s.CurrentChannel);
    const int played = int(audio.bytesToSeconds(s.CurrentChannel, std::max<int64_t>(0, position)));
    Cueleft->setText(TimeText(std::max(0, played)));
    Cueleft->repaint();
    const int left = s.CueLengthSecs - std::max(0, played);
    Cuetime->setText(TimeText(left));
    Cuetime->repaint();
    if (!s.NormalLoop && !s.BackgroundLoop && left == 0) Timer1->stop();
}

// The first selection after an activation never stops, reloads or starts a slot (no
// auto-play), and a message it caused is not shown again by the activations that follow.
void TForm1::Timer2Timer() {
    Timer2->stop();
    const bool fromActivation = std::exchange(activationSelection, false);
    if (Cuelist->rowCount() < 1) return;
    // The editor opened meanwhile (its controls hold the operator's cue, not cue 1), or a
    // slot started: the highlight goes back to the current cue.
    if (editorVisible() || (fromActivation && !firstCueSelectable())) {
        if (s.CurrentCue >= 0 && s.CurrentCue < Cuelist->rowCount()) selectRow(s.CurrentCue);
        return;
    }
    Cuelist->setFocus();
    selectRow(0);
    quietSelection = fromActivation && activationSelectionTold;
    selectionTold = false;
    selectingForActivation = fromActivation;
    CueListClicked();
    selectingForActivation = false;
    if (fromActivation) activationSelectionTold = selectionTold;
    quietSelection = false;
}
