// Filling the editor: the selected cue's settings, or a new cue's. Filling is no operator's
// move: the locks keep the change handlers off the playing channel.
#include "advance_positions.h"
#include "cue_list_model.h"
#include "cue_settings.h"
#include "editor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <utility>

namespace {
// Holds both editor flags set for the lifetime of the lock and puts back the values they had
// before, not false, so a fill started inside another fill keeps the outer one's locks. Copying is
// deleted so that the restore happens once.
struct FillLocks {
    bool &filling, &moving;
    bool fill, slider;
    FillLocks(bool& fillingControls, bool& movingLevels)
        : filling(fillingControls), moving(movingLevels), fill(std::exchange(filling, true)),
          slider(std::exchange(moving, true)) {}
    ~FillLocks() {
        filling = fill;
        moving = slider;
    }
    FillLocks(const FillLocks&) = delete;
    FillLocks& operator=(const FillLocks&) = delete;
};
} // namespace

void CueEditor::showCue(int index, const QString& text, const CueSettings& cue) {
    // While the locks are held, the sliders' and fields' setValue and setText still reach the
    // change handlers, but those handlers send no levels, EQ or reverb to playback.
    FillLocks locks(fillingControls_, movingLevels_);
    cueTextEdit->setText(text);
    setSoundFileName(cue.soundFile);
    fillFileFields();
    showSoundSettings(cue);
    fadePreviousBox->setChecked(cue.fadePrevious);
    // The extras come from the cue file's record at `index`, not from `cue`, so `index` must name
    // a cue that `cues_` holds.
    extras_ = cues_.cue(index).extras;
    showOutputChoice();
    showCueNumber(index + 1);
}

// Unlike showCue, this marks the cue changed: it is called for the operator's Copy Above, whose
// output must be saved with the copy.
void CueEditor::setShownExtras(const CueExtras& extras) {
    extras_ = extras;
    showOutputChoice();
    cueChanged_ = true;
}

void CueEditor::showOutputChoice() {
    // The box is rebuilt with its signals blocked, so clear, addItem and setCurrentIndex fire no
    // selection handler. The first item's data is an empty string and stands for the slot's
    // output.
    const QSignalBlocker quiet(outputChoice);
    outputChoice->clear();
    outputChoice->addItem(QStringLiteral("its slot's output"), QString());
    for (const ShowOutput& output : cues_.outputs())
        outputChoice->addItem(output.name, output.name);
    int at = outputChoice->findData(extras_.output);
    // The cue names an output the show's list lacks: an extra item keeps that name as its data and
    // selects it, so the stored name is not lost on the next save.
    if (at < 0) {
        outputChoice->addItem(extras_.output + QStringLiteral(" (removed)"), extras_.output);
        outputChoice->setItemData(outputChoice->count() - 1,
                                  QStringLiteral("The show no longer has the output \"%1\": "
                                                 "the cue plays to its slot's.")
                                      .arg(extras_.output),
                                  Qt::ToolTipRole);
        at = outputChoice->count() - 1;
    }
    outputChoice->setCurrentIndex(at);
}

void CueEditor::showSoundSettings(const CueSettings& cue) {
    startLevelLeft->setValue(cue.startLeft);
    startLevelRight->setValue(cue.startRight);
    // The link is read back from the sliders after setValue, so it compares the values the sliders
    // hold: 80/80 checks it, 80/60 clears it.
    startLevelsLinked->setChecked(startLevelLeft->value() == startLevelRight->value());
    endLevelLeft->setValue(cue.endLeft);
    endLevelRight->setValue(cue.endRight);
    endLevelsLinked->setChecked(endLevelLeft->value() == endLevelRight->value());
    crossTimeEdit->setText(QString::number(cue.crossTenths));
    loopBox->setChecked(cue.loop);
    QSlider* bands[] = {eq80Hz, eq250Hz, eq1kHz, eq4kHz, eq8kHz};
    // Fills as many bands as the cue has gains, from the 80 Hz band up.
    for (size_t i = 0; i < cue.eqGains.size(); ++i)
        bands[i]->setValue(cue.eqGains[i]);
    reverbMix->setValue(cue.reverbMix);
    reverbTime->setValue(cue.reverbTime);
    fadeTimeEdit->setText(QString::number(cue.fadeTenths));
    backgroundBox->setChecked(cue.slot == SlotId::Background);
    advanceSlider->setValue(AdvancePosition(cue.shownAdvance()));
    autoPlayBox->setChecked(cue.autoplay);
}

// Only stored here; the next showNewCue takes it as the new cue's sound file.
void CueEditor::showPlaylistFile(const QString& path) {
    madePlaylist = path;
}

void CueEditor::setMode(EditorMode mode) {
    mode_ = mode;
    switch (mode) {
    case EditorMode::Edit:
        setWindowTitle(QStringLiteral("Edit an existing Cue"));
        break;
    case EditorMode::Add:
        setWindowTitle(QStringLiteral("Adding a new Cue"));
        break;
    case EditorMode::Insert:
        setWindowTitle(QStringLiteral("Inserting a new Cue"));
        break;
    }
}

void CueEditor::setMode(EditorMode mode, int cueNumber) {
    setMode(mode);
    showCueNumber(cueNumber);
}

void CueEditor::showCueNumber(int cueNumber) {
    cueNumber_ = cueNumber;
    cueNumberLabel->setText(QString::number(cueNumber));
}

// The mode and caption are set before the locks, so only the control fills below run under them.
void CueEditor::showNewCue(EditorMode mode, int cueNumber, int fadeDuration) {
    setMode(mode);
    FillLocks locks(fillingControls_, movingLevels_);
    cueTextEdit->clear();
    soundFileEdit->clear();
    soundPathEdit->clear();
    // A playlist just made is the new cue's sound file.
    if (!madePlaylist.isEmpty()) {
        // std::exchange hands over the path and empties madePlaylist, so a made playlist fills one
        // new cue only.
        setSoundFileName(std::exchange(madePlaylist, QString()));
        fillFileFields();
    }
    startLevelsLinked->setChecked(true);
    startLevelLeft->setValue(100);
    startLevelRight->setValue(100);
    endLevelLeft->setValue(0);
    endLevelRight->setValue(0);
    endLevelsLinked->setChecked(true);
    crossTimeEdit->setText(QStringLiteral("0"));
    fadeTimeEdit->setText(QString::number(fadeDuration));
    for (QSlider* band : {eq80Hz, eq250Hz, eq1kHz, eq4kHz, eq8kHz})
        band->setValue(0);
    // The mix's label shows 20 plus the value, so -20 reads as 0.
    reverbMix->setValue(-20);
    reverbTime->setValue(0);
    advanceSlider->setValue(1);
    // The tooltip is set by hand: a slider already at 1 reports no change, so the advance handler
    // may not run.
    advanceSlider->setToolTip(QStringLiteral("No"));
    autoPlayBox->setChecked(false);
    backgroundBox->setChecked(false);
    loopBox->setChecked(false);
    fadePreviousBox->setChecked(false);
    // Empty extras select the first item, the slot's own output.
    extras_ = {};
    showOutputChoice();
    showCueNumber(cueNumber);
}
