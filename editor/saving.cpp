// Storing the edited cue into the cue file (its extras with it), moving it up or down, copying
// the cue above.
#include "advance_positions.h"
#include "cue_list_host.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "show_controller.h"
#include "time_limits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>

namespace {

// A field of tenths of a second: empty counts as 0; anything else must be a whole number
// from 0 to kMaxTenths.
bool tenthsField(QLineEdit* field, int& value) {
    if (field->text().trimmed().isEmpty()) field->setText(QStringLiteral("0"));
    bool ok = false;
    value = field->text().trimmed().toInt(&ok);
    return ok && value >= 0 && value <= kMaxTenths;
}

// A folder typed without its trailing separator still names the file inside it.
QString JoinFolderAndName(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

struct BusyCursor {
    QWidget* w;
    explicit BusyCursor(QWidget* widget) : w(widget) { w->setCursor(Qt::WaitCursor); }
    ~BusyCursor() { w->unsetCursor(); }
};

} // namespace

bool CueEditor::saveCue() {
    if (cueTextEdit->text().isEmpty() || soundFileEdit->text().isEmpty()) {
        ui.showMessage(QStringLiteral("You need both a Cue line and a File Name."));
        return false;
    }
    const QString joined = JoinFolderAndName(soundPathEdit->text(), soundFileEdit->text());
    if (!soundPathFits(joined)) {
        soundFileEdit->clear();
        soundPathEdit->clear();
        return false;
    }
    // Everything that can refuse the save is checked before any record moves.
    int crossTime = 0, fadeTime = 0;
    if (!tenthsField(crossTimeEdit, crossTime)) {
        ui.showMessage(QStringLiteral("The Cross Time must be a whole number from 0 to 864000 "
                                      "(tenths of a second)."));
        crossTimeEdit->setFocus();
        return false;
    }
    if (!tenthsField(fadeTimeEdit, fadeTime)) {
        ui.showMessage(QStringLiteral("The Fade Duration must be a whole number from 0 to 864000 "
                                      "(tenths of a second)."));
        fadeTimeEdit->setFocus();
        return false;
    }
    if (!soundPathStorable(joined)) return false;
    const int insertRow = list.selectedRow();
    if (mode_ == EditorMode::Insert && insertRow < 0) {
        ui.showMessage(
            QStringLiteral("Please select the cue in the list that the new cue goes in front of."));
        return false;
    }
    // The text may keep a "?" for a character the code page lacks; the operator hears of it.
    if (!cues_.codec().canHold(cueTextEdit->text()))
        ui.showMessage(QStringLiteral("Some characters of the cue line cannot be stored in the "
                                      "cue file; they are stored as \"?\"."));
    soundFileName_ = joined;
    BusyCursor busy(this);

    Cue edited;
    edited.text = cueTextEdit->text();
    CueSettings& s = edited.settings;
    s.soundFile = soundFileName_;
    s.startLeft = startLevelLeft->value();
    s.startRight = startLevelRight->value();
    s.endLeft = endLevelLeft->value();
    s.endRight = endLevelRight->value();
    s.loop = loopBox->isChecked();
    s.crossTenths = crossTime;
    s.eqGains = {eq80Hz->value(), eq250Hz->value(), eq1kHz->value(), eq4kHz->value(),
                 eq8kHz->value()};
    s.reverbMix = reverbMix->value();
    s.reverbTime = reverbTime->value();
    s.advanceMode = AdvanceAtPosition(advanceSlider->value());
    s.autoplay = autoPlayBox->isChecked();
    s.slot = backgroundBox->isChecked() ? SlotId::Background : SlotId::Normal;
    s.fadeTenths = fadeTime;
    s.fadePrevious = fadePreviousBox->isChecked();
    const CueRecord r = RecordFromCue(edited, cues_.codec());

    // The caption turns to Edit only once the new record is on disk: a failed write leaves
    // the operator's new cue in the editor, to try again.
    return list.runFileCommand([&] {
        int k = 0;
        const bool newCue = mode_ != EditorMode::Edit;
        const bool inserted = mode_ == EditorMode::Insert;
        switch (mode_) {
        case EditorMode::Edit: {
            // The cue the editor shows (after Add or Insert that is the new cue, not the
            // one selected in the list).
            k = cueNumber_ - 1;
            if (!cues_.hasCue(k)) k = playback.currentCue();
            break;
        }
        case EditorMode::Add:
            k = cues_.cueCount();
            break;
        case EditorMode::Insert:
            k = insertRow;
            break;
        }
        playback.setCueFadeMs(TenthsToMs(fadeTime));
        if (inserted)
            cues_.insertCue(k, r, extras_);
        else
            cues_.storeCue(k, r, extras_);
        if (newCue) setMode(EditorMode::Edit);
        cueChanged_ = false;
    });
}

void CueEditor::moveCueUp() {
    if (cueChanged_ && !saveCue()) return;
    const int i = cueNumber_ - 1;
    if (i <= 0) return;
    list.runFileCommand([&] {
        cues_.swapCues(i - 1, i);
        showCueNumber(i);
    });
}

void CueEditor::moveCueDown() {
    if (cueChanged_ && !saveCue()) return;
    const int i = cueNumber_ - 1;
    if (i < 0 || i >= cues_.cueCount() - 1) return;
    list.runFileCommand([&] {
        cues_.swapCues(i, i + 1);
        showCueNumber(i + 2);
    });
}

void CueEditor::copyCueAbove() {
    const int above = cueNumber_ - 2;
    if (!cues_.hasCue(above)) return;
    const CueSettings& copied = cues_.cue(above).settings;
    // Unlinked first: the levels are copied as they are, not moved together.
    startLevelsLinked->setChecked(copied.startLeft == copied.startRight);
    endLevelsLinked->setChecked(copied.endLeft == copied.endRight);
    showSoundSettings(copied);
    // The output goes with the settings: the copy plays where the cue above plays.
    setShownExtras(cues_.cue(above).extras);
}
