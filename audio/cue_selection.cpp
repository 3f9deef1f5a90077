// Selecting a cue: every way of making a cue current ends here.
#include "dialogs.h"
#include "main_window.h"
#include "shared_state.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace tambrel::audio;

namespace {
// The extension from the last "." on, compared as written (".M3U" is a sound file).
bool isPlaylist(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && path.mid(dot) == QLatin1String(".m3u");
}

bool fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}
} // namespace

bool TForm1::CueListClicked() {
    QTableWidgetItem* first = Cuelist->item(0, 0);
    if (!first || first->text().isEmpty()) return false;
    btnQFade->setEnabled(true);
    s.CurrentCue = selectedRow();
    btnInsert->setEnabled(s.CurrentCue > 0);
    Cueleft->clear();
    btnPause->setEnabled(true);
    ParseCue(s.CurrentCue);
    s.PlaylistCue = false;
    const QString path = s.CueTable.get(CueRow::CueFName, s.CurrentCue);
    const bool background = s.CueTable.get(CueRow::Background, s.CurrentCue) == QLatin1String("1");
    const QString playLabel = QStringLiteral("&Play #") + QString::number(s.CurrentCue + 1);

    const bool slotPlaying = background ? s.BackgroundPlaying : s.NormalPlaying;
    const Handle slotChannel = background ? s.BackgroundChannel : s.NormalChannel;
    const int slotCue = background ? s.BackgroundCueIndex : s.NormalCueIndex;
    // A missing file: the message, and no Play until a cue with its file is selected.
    const auto refuse = [&](const QString& message) {
        tellOperator(message);
        setPlayCaption(QStringLiteral("&Play"));
        btnPlay->setEnabled(false);
    };
    const auto stopSlot = [&] {
        audio.stopChannel(slotChannel);
        if (background)
            ResetBkgdFade();
        else
            ResetNormFade();
        repaintList();
    };

    if (!isPlaylist(path)) {
        if (!fileExists(path)) {
            refuse(
                QStringLiteral("Could not find the associated sound file. Please edit the Cue."));
            return false;
        }
        if (slotPlaying) {
            s.CurrentChannel = slotChannel;
            if (s.CurrentCue != slotCue) {
                stopSlot();
                LoadBass(path);
            }
        } else {
            LoadBass(path);
        }
        setPlayCaption(playLabel);
        btnPlay->setEnabled(true);
        SetCueTime();
        if (s.AutoplayCue && !s.EditorActive && !selectingForActivation) btnPlayClick();
        Cuelist->setFocus();
        return true;
    }

    s.PlaylistCue = true;
    if (!fileExists(path)) {
        refuse(QStringLiteral("Could not find the associated playlist file. Please edit the Cue."));
        return false;
    }
    s.IsBackground = background;
    // A list with nothing to load leaves no other cue's sound behind the Play button.
    if (!slotPlaying && !Playplaylist(path)) {
        setPlayCaption(QStringLiteral("&Play"));
        btnPlay->setEnabled(false);
        return false;
    }
    setPlayCaption(playLabel);
    btnPlay->setEnabled(true);
    if (slotPlaying) {
        s.CurrentChannel = slotChannel;
        if (s.CurrentCue != slotCue) stopSlot();
    }
    return true;
}

// Cue 1 can be made current without touching a slot: its slot is idle or plays cue 1.
bool TForm1::firstCueSelectable() const {
    if (s.CueTable.cueCount() == 0) return true;
    const bool background = s.CueTable.get(CueRow::Background, 0) == QLatin1String("1");
    const bool playing = background ? s.BackgroundPlaying : s.NormalPlaying;
    const int cue = background ? s.BackgroundCueIndex : s.NormalCueIndex;
    return !playing || cue == 0;
}

void TForm1::tellOperator(const QString& text) {
    selectionTold = true;
    if (!quietSelection) ui.showMessage(text);
}
