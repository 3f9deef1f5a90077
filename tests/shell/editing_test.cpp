/*
 * Tests of the cue editor and of the main window's editing commands, driven through the widgets
 * against a show file on disk. Each test opens a show through the Editing fixture and acts as an
 * operator would: it selects a row, opens the editor, sets controls, then saves, exits, moves or
 * deletes. It then checks the file's raw bytes, the decoded records, the cue list table and the
 * audio engine's state. The file is read as fixed 444-byte slices, one per cue, so cue i starts at
 * i × 444. Answers to questions are queued in dialogs.answers before the call that asks, and every
 * message shown is collected in dialogs.messages.
 */
#include "record_fixture.h"
#include "show_fixture.h"
#include "waveform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>

using namespace tambrel::audio;

namespace {

class Editing : public ShowFixture {
  protected:
    // A show of n cues named "Cue 1" .. "Cue n", all playing `sound`.
    MainWindow& openNumbered(int n, const QString& sound) {
        // Cue i sits at row i − 1, so row 0 shows "Cue 1". The delete and move tests count on this
        // when they read a row's text to see which cue moved.
        std::vector<CueFields> cues;
        for (int i = 1; i <= n; ++i) {
            CueFields c;
            c.text = QStringLiteral("Cue %1").arg(i);
            c.file = sound;
            cues.push_back(c);
        }
        return openShow(cues);
    }
    // Reads the whole file on every call, so each check sees what has been written up to that
    // moment.
    QByteArray bytes() { return readFile(showPath()); }
    // Cue i's bytes: for i = 2 that is offsets 888 to 1331.
    QByteArray recordAt(int i) { return bytes().mid(i * 444, 444); }
    // Cue i as the file stores it.
    Cue stored(int i) {
        CueRecordBytes b{};
        const QByteArray r = recordAt(i);
        std::memcpy(b.data(), r.constData(), 444);
        // Texts are decoded with the CP1252 page here, whatever page the show was opened with.
        return CueFromRecord(DecodeCueRecord(b), LegacyCodec("CP1252"));
    }
    // Fills the editor as the operator would for a new cue.
    void typeCue(const QString& text, const QString& path) {
        child<QLineEdit>(*cueEditor, "cueTextEdit")->setText(text);
        // The full path goes in through setSoundFileName and then fillFileFields, which is used in
        // place of the file picker.
        cueEditor->setSoundFileName(path);
        cueEditor->fillFileFields();
    }
};

} // namespace

// Add on a seven-cue show opens the editor with new-cue defaults and numbers the cue 8. Saving
// appends one record and switches the editor to Edit.
TEST_F(Editing, AddAppendsARecordAndContinuesInEditMode) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(7, t);
    const QByteArray before = bytes();
    f.addPressed();
    EXPECT_EQ(cueEditor->windowTitle(), "Adding a new Cue");
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "8");
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "fadeTimeEdit")->text(), "10");
    EXPECT_EQ(child<QSlider>(*cueEditor, "reverbMix")->value(), -20);
    EXPECT_EQ(child<QSlider>(*cueEditor, "advanceSlider")->toolTip(), "No");
    // The move panel is off for a cue that has no place in the file yet; in Edit mode it is on.
    EXPECT_FALSE(child<QWidget>(*cueEditor, "movePanel")->isEnabled());
    typeCue("The eighth", t);
    cueEditor->saveCue();
    EXPECT_EQ(cueEditor->windowTitle(), "Edit an existing Cue");
    // The first 7 × 444 = 3108 bytes are untouched, so the new record can only have gone after
    // them.
    EXPECT_EQ(bytes().left(7 * 444), before); // nothing else moved
    EXPECT_EQ(stored(7).text, "The eighth");
    EXPECT_EQ(stored(7).settings.fadeTenths, 10);
    EXPECT_FALSE(stored(7).settings.fadePrevious);
    EXPECT_EQ(f.rowCount(), 8);
    // Column 2 of the cue list holds the cue text.
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 7, 2), "The eighth");
    // A save clears the changed flag, so a later Exit has nothing to ask about.
    EXPECT_FALSE(cueEditor->cueChanged());
}

// Insert puts the new cue at the selected row and moves every later record one place down.
TEST_F(Editing, InsertMovesTheTailAndWritesTheNewCueInPlace) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(5, t);
    select(0);
    // With the first row selected Insert is refused; with row 2 selected it is offered.
    EXPECT_FALSE(child<QPushButton>(f, "insertButton")->isEnabled());
    select(2);
    EXPECT_TRUE(child<QPushButton>(f, "insertButton")->isEnabled());
    const QByteArray before = bytes();
    f.insertCue();
    EXPECT_EQ(cueEditor->windowTitle(), "Inserting a new Cue");
    // The label is 1-based: row 2 shows "3".
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "3");
    typeCue("Inserted", t);
    cueEditor->saveCue();
    ASSERT_EQ(bytes().size(), 6 * 444);
    EXPECT_EQ(bytes().left(2 * 444), before.left(2 * 444));
    EXPECT_EQ(stored(2).text, "Inserted");
    // The old records 2 to 4 now start one record later, at offset 3 × 444.
    EXPECT_EQ(bytes().mid(3 * 444), before.mid(2 * 444));
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 2, 2), "Inserted");
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 5, 2), "Cue 5");
}

TEST_F(Editing, InsertWithoutASelectedRowWritesNothing) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(2, t);
    const QByteArray before = bytes();
    // An invalid index leaves no row selected.
    child<QTableView>(f, "cueList")->setCurrentIndex(QModelIndex());
    // Insert mode is set on the editor directly, since no selected row exists for insertCue to
    // use.
    cueEditor->setMode(EditorMode::Insert);
    typeCue("Nowhere", t);
    cueEditor->saveCue();
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(dialogs.messages.last().startsWith("Please select the cue"));
}

// Edit rewrites only the selected record; the records before and after it keep their bytes.
TEST_F(Editing, EditOverwritesOnlyItsRecordAndCutsLongTexts) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(3, t);
    select(1);
    const QByteArray before = bytes();
    f.editCue();
    EXPECT_EQ(cueEditor->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "2");
    EXPECT_TRUE(child<QWidget>(*cueEditor, "movePanel")->isEnabled());
    // 130 characters are typed; the stored text and the table both hold the first 120.
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText(QString(130, 'w'));
    child<QCheckBox>(*cueEditor, "fadePreviousBox")->setChecked(true);
    child<QLineEdit>(*cueEditor, "fadeTimeEdit")->setText("15");
    // An empty Cross Time field is stored as 0, and the field is refilled with "0" after the save.
    child<QLineEdit>(*cueEditor, "crossTimeEdit")->clear();
    cueEditor->saveCue();
    EXPECT_EQ(bytes().left(444), before.left(444));
    EXPECT_EQ(bytes().mid(2 * 444), before.mid(2 * 444));
    EXPECT_EQ(stored(1).text, QString(120, 'w'));
    EXPECT_EQ(stored(1).settings.fadeTenths, 15);
    EXPECT_TRUE(stored(1).settings.fadePrevious);
    EXPECT_EQ(stored(1).settings.crossTenths, 0);
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "crossTimeEdit")->text(), "0");
    // 15 tenths × 100 = 1500 ms.
    EXPECT_EQ(show->cueFadeMs(), 1500);
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 1, 2), QString(120, 'w'));
}

// Every check must refuse to save in each of the three modes, leave the file's bytes unchanged and
// keep the editor's mode, which the window title shows.
TEST_F(Editing, ChecksRefuseToSaveBeforeAnyRecordMoves) {
    const QString t = tone("t.wav", 0.3);
    // Set before the show is opened. The last case depends on two bytes per character.
    codePage = "CP932"; // two bytes a character
    openNumbered(3, t);
    select(1);
    const QByteArray before = bytes();
    struct Case {
        QString text, name, folder, cross, fade, message;
    };
    const QString crossMessage =
        "The Cross Time must be a whole number from 0 to 864000 (tenths of a second).";
    const QString fadeMessage =
        "The Fade Duration must be a whole number from 0 to 864000 (tenths of a second).";
    const QString tooLong = "Cue file path and name is too long (>255 letters). Please shorten it.";
    // Worked limits: 62 folder characters + 200 name characters = 262 > 255. The cross and fade
    // fields must be whole numbers within 0..864000, so "1.5", "ten", negatives, 2147483647 and
    // 99999999 all fail.
    const Case cases[] = {
        {"", "t.wav", dir.path() + "/", "0", "10", "You need both a Cue line and a File Name."},
        {"x", "", dir.path() + "/", "0", "10", "You need both a Cue line and a File Name."},
        {"x", QString(200, 'n'), "/" + QString(60, 'f') + "/", "0", "10", tooLong},
        {"x", "t.wav", dir.path() + "/", "1.5", "10", crossMessage},
        {"x", "t.wav", dir.path() + "/", "2147483647", "10", crossMessage},
        {"x", "t.wav", dir.path() + "/", "-1", "10", crossMessage},
        {"x", "t.wav", dir.path() + "/", "0", "ten", fadeMessage},
        {"x", "t.wav", dir.path() + "/", "0", "-5", fadeMessage},
        {"x", "t.wav", dir.path() + "/", "0", "99999999", fadeMessage},
        // Counted in the code page's bytes: a path that does not fit is refused, not cut.
        {"x", QString(130, QChar(0x3042)), "/", "0", "10", tooLong},
    };
    // Each mode comes with the title it must still show after a refused save; Add must not turn
    // into Edit.
    const std::pair<EditorMode, const char*> modes[] = {{EditorMode::Edit, "Edit an existing Cue"},
                                                        {EditorMode::Insert, "Inserting a new Cue"},
                                                        {EditorMode::Add, "Adding a new Cue"}};
    for (const auto& [editorMode, mode] : modes) {
        for (const Case& c : cases) {
            // The mode is set again for each case, so no case starts in a mode left over from an
            // earlier one.
            cueEditor->setMode(editorMode);
            child<QLineEdit>(*cueEditor, "cueTextEdit")->setText(c.text);
            child<QLineEdit>(*cueEditor, "soundFileEdit")->setText(c.name);
            child<QLineEdit>(*cueEditor, "soundPathEdit")->setText(c.folder);
            child<QLineEdit>(*cueEditor, "crossTimeEdit")->setText(c.cross);
            child<QLineEdit>(*cueEditor, "fadeTimeEdit")->setText(c.fade);
            EXPECT_FALSE(cueEditor->saveCue());
            EXPECT_EQ(dialogs.messages.last(), c.message) << mode;
            EXPECT_EQ(bytes(), before) << mode;
            EXPECT_EQ(cueEditor->windowTitle(), mode);
        }
    }
}

// Delete asks first; No changes nothing. Yes removes the record and closes the gap in the file.
TEST_F(Editing, DeleteFirstMiddleLastAndOnlyCue) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(5, t);
    const QByteArray original = bytes();
    select(0);
    // One No answer for the question that follows.
    dialogs.answers = {false};
    f.deleteCue();
    EXPECT_EQ(dialogs.messages.last(), "Delete Cue #1?");
    EXPECT_EQ(bytes(), original);

    dialogs.answers = {true};
    f.deleteCue(); // the first: the new first cue is selected
    // Everything after the first record, that is cues 2 to 5.
    EXPECT_EQ(bytes(), original.mid(444));
    EXPECT_EQ(f.rowCount(), 4);
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 0, 2), "Cue 2");

    // After the first deletion the rows are Cue 2 to Cue 5, so row 2 is "Cue 4".
    select(2); // "Cue 4"
    dialogs.answers = {true};
    f.deleteCue();
    EXPECT_EQ(dialogs.messages.last(), "Delete Cue #3?");
    // What stays is Cue 2 and Cue 3, then Cue 5 from offset 4 × 444.
    EXPECT_EQ(bytes(), original.mid(444, 2 * 444) + original.mid(4 * 444));
    // After row 2 is deleted, the current cue is row 1.
    EXPECT_EQ(show->currentCue(), 1);

    select(2); // the last
    dialogs.answers = {true};
    f.deleteCue();
    EXPECT_EQ(bytes(), original.mid(444, 2 * 444));
    // Two Yes answers, one for each of the two deletions that follow.
    dialogs.answers = {true, true};
    select(0);
    f.deleteCue();
    select(0);
    f.deleteCue(); // the only cue: the file is empty, one emptied row stays
    EXPECT_EQ(bytes().size(), 0);
    EXPECT_EQ(f.rowCount(), 1);
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 0, 2), "");
    // With the last cue gone the file stays open, so an Add can follow without reopening it.
    EXPECT_TRUE(cues->file().isOpen());
    dialogs.answers = {true};
    f.deleteCue(); // nothing left to delete: the file is not touched
    EXPECT_EQ(bytes().size(), 0);
}

// Up swaps the edited record with the one above it, and the selection, number label and current
// cue follow it. At the first and last cue the moves write nothing.
TEST_F(Editing, UpDownAndTheEnds) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(5, t);
    const QByteArray original = bytes();
    select(3);
    f.editCue();
    cueEditor->moveCueUp();
    EXPECT_EQ(recordAt(2), original.mid(3 * 444, 444));
    // Records 2 and 3 have swapped: 444 bytes each, nothing else moves.
    EXPECT_EQ(recordAt(3), original.mid(2 * 444, 444));
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "3");
    EXPECT_EQ(show->currentCue(), 2);
    cueEditor->moveCueDown();
    EXPECT_EQ(bytes(), original);
    // Cue numbers are 1-based here: 1 is the first of five and 5 the last.
    cueEditor->setMode(EditorMode::Edit, 1);
    cueEditor->moveCueUp();
    cueEditor->setMode(EditorMode::Edit, 5);
    cueEditor->moveCueDown();
    EXPECT_EQ(bytes(), original);
}

// Same copies the play settings of cue 3 into the editor for cue 4. Fade Previous and the cue text
// are not copied, and the cue is marked changed.
TEST_F(Editing, SameCopiesThePlaySettingsOfTheCueAbove) {
    const QString t = tone("t.wav", 0.3);
    std::vector<CueFields> cues(5);
    for (auto& c : cues)
        c.file = t;
    // Left and right start levels differ, so after the copy the start levels cannot be shown as
    // linked.
    cues[3].startLeft = 30, cues[3].startRight = 70, cues[3].crossTenths = 12;
    cues[3].fadeTenths = 40, cues[3].fadePrevious = true;
    cues[3].eqGains = {1, 2, 3, 4, 5};
    cues[3].reverbMix = -5, cues[3].reverbTime = 900;
    cues[3].loop = true, cues[3].slot = SlotId::Background;
    cues[3].advance = AdvanceMode::NextAtEnd, cues[3].autoplay = true;
    cues[4].text = "Mine";
    openShow(cues);
    select(4);
    form->editCue();
    EXPECT_TRUE(child<QPushButton>(*cueEditor, "sameButton")->isEnabled());
    // Cleared first, while cue 3 has it set, so a copy of Fade Previous would show.
    child<QCheckBox>(*cueEditor, "fadePreviousBox")->setChecked(false);
    cueEditor->copyCueAbove();
    CueEditor& e = *cueEditor;
    EXPECT_EQ(child<QSlider>(e, "startLevelLeft")->value(), 30);
    EXPECT_EQ(child<QSlider>(e, "startLevelRight")->value(), 70);
    EXPECT_FALSE(child<QCheckBox>(e, "startLevelsLinked")->isChecked());
    EXPECT_EQ(child<QLineEdit>(e, "crossTimeEdit")->text(), "12");
    EXPECT_EQ(child<QLineEdit>(e, "fadeTimeEdit")->text(), "40");
    EXPECT_FALSE(child<QCheckBox>(e, "fadePreviousBox")->isChecked()); // not copied
    // eq1kHz is the third band, and the third of {1, 2, 3, 4, 5} is 3.
    EXPECT_EQ(child<QSlider>(e, "eq1kHz")->value(), 3);
    EXPECT_EQ(child<QSlider>(e, "reverbTime")->value(), 900);
    EXPECT_TRUE(child<QCheckBox>(e, "loopBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(e, "backgroundBox")->isChecked());
    // NextAtEnd shows as slider position 2.
    EXPECT_EQ(child<QSlider>(e, "advanceSlider")->value(), 2);
    EXPECT_EQ(child<QLineEdit>(e, "cueTextEdit")->text(), "Mine");
    EXPECT_TRUE(cueEditor->cueChanged());
}

// Test on an unsaved new cue first writes it as record 2, switches to Edit, selects it and plays
// it on the normal channel.
TEST_F(Editing, TestInAddModeAppendsAndPlays) {
    const QString t = tone("t.wav", 2.0);
    MainWindow& f = openNumbered(2, t);
    select(0);
    f.addPressed();
    typeCue("Tested", t);
    child<QCheckBox>(*cueEditor, "autoPlayBox")->setChecked(true);
    // Marked changed so Test has an unsaved cue to write; the file reaching three records shows
    // that it did.
    cueEditor->setCueChanged(true);
    cueEditor->testCue();
    EXPECT_EQ(cueEditor->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(bytes().size(), 3 * 444);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    // Stop from the editor while paused marks the cue idle.
    f.run({CommandId::Pause});
    cueEditor->stopTest();
    EXPECT_FALSE(show->normal().playing);
    EXPECT_FALSE(cues->sounding(2));
}

// Live EQ and reverb changes reach the slot of the cue the editor loaded last, here the background
// cue. The normal cue that is already playing keeps its EQ.
TEST_F(Editing, LiveEqAndReverbGoToTheLastParsedCuesSlot) {
    const QString t = tone("t.wav", 3.0);
    std::vector<CueFields> cues(2);
    cues[0].file = cues[1].file = t;
    cues[1].slot = SlotId::Background;
    MainWindow& f = openShow(cues);
    select(0);
    f.run({CommandId::Go});
    select(1); // the background cue is parsed last
    child<QSlider>(*cueEditor, "eq250Hz")->setValue(9);
    EqParameters eq;
    // eq[1] is the band that the eq250Hz slider drives in this test.
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[1], eq));
    EXPECT_FLOAT_EQ(eq.gain, 9);
    ASSERT_TRUE(engine->getEqParameters(show->normal().eq[1], eq));
    EXPECT_FLOAT_EQ(eq.gain, 0); // the playing normal cue is left alone
    child<QSlider>(*cueEditor, "reverbMix")->setValue(-10);
    // The label shows the slider's magnitude, 10 for −10.
    EXPECT_EQ(child<QLabel>(*cueEditor, "reverbMixValue")->text(), "10");
    ReverbParameters rv;
    ASSERT_TRUE(engine->getReverbParameters(show->background().reverb, rv));
    EXPECT_FLOAT_EQ(rv.mix, -12.0f);
    EXPECT_TRUE(cueEditor->cueChanged());
}

// With the link box checked, moving one level slider moves its partner and marks the cue changed.
// A start level reaches the current channel's volume.
TEST_F(Editing, LevelSlidersLinkAndMarkTheCueChanged) {
    const QString t = tone("t.wav", 1.0);
    openNumbered(1, t);
    select(0);
    cueEditor->setCueChanged(false);
    child<QCheckBox>(*cueEditor, "startLevelsLinked")->setChecked(true);
    child<QSlider>(*cueEditor, "startLevelLeft")->setValue(60);
    EXPECT_EQ(child<QSlider>(*cueEditor, "startLevelRight")->value(), 60);
    EXPECT_TRUE(cueEditor->cueChanged());
    float volume = 0;
    // Polls the engine until the volume reads 0.6, which is slider value 60 out of 100.
    waitFor([&] {
        return engine->getAttribute(show->currentChannel(), Attribute::Volume, volume) &&
               volume == 0.6f;
    });
    EXPECT_FLOAT_EQ(volume, 0.6f);
    // Cleared again so that only the end-level change can set the flag.
    cueEditor->setCueChanged(false);
    child<QCheckBox>(*cueEditor, "endLevelsLinked")->setChecked(true);
    child<QSlider>(*cueEditor, "endLevelRight")->setValue(33);
    EXPECT_EQ(child<QSlider>(*cueEditor, "endLevelLeft")->value(), 33);
    EXPECT_TRUE(cueEditor->cueChanged());
    EXPECT_FLOAT_EQ(volume, 0.6f);
}

// Only Exit closes the editor. It asks about unsaved changes: No closes the editor without
// writing, Yes saves. Each kind of change listed below must on its own make Exit ask.
TEST_F(Editing, ExitAsksAndSavesOnlyWithYes) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(2, t);
    select(0);
    const QByteArray before = bytes();
    f.editCue();
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("Changed");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(cueEditor.get(), &escape);
    EXPECT_TRUE(cueEditor->isVisible()); // only Exit closes it
    dialogs.answers = {false};
    cueEditor->exitEditor();
    EXPECT_EQ(dialogs.messages.last(),
              "Changes were made to this cue. Would you like to Save them before Exiting?");
    EXPECT_FALSE(cueEditor->isVisible());
    EXPECT_EQ(bytes(), before);
    // Reopening shows the controls as they were left, not the stored record.
    f.editCue();
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(),
              "Changed"); // nothing reloaded the controls
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("Saved");
    dialogs.answers = {true};
    cueEditor->exitEditor();
    EXPECT_EQ(stored(0).text, "Saved");
    // Each of these changes alone makes Exit ask.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Background", [&] { child<QCheckBox>(*cueEditor, "backgroundBox")->click(); }},
        {"Fade Previous", [&] { child<QCheckBox>(*cueEditor, "fadePreviousBox")->click(); }},
        {"Cross Time",
         [&] { QTest::keyClicks(child<QLineEdit>(*cueEditor, "crossTimeEdit"), "7"); }},
        {"Fade Duration",
         [&] { QTest::keyClicks(child<QLineEdit>(*cueEditor, "fadeTimeEdit"), "7"); }}};
    for (const auto& [name, change] : changes) {
        f.editCue();
        // The message count is taken before the change, so exactly one new message shows the
        // question was asked.
        const int asked = int(dialogs.messages.size());
        change();
        // No, so nothing is written and every change is checked against the same stored cue.
        dialogs.answers = {false};
        cueEditor->exitEditor();
        EXPECT_EQ(int(dialogs.messages.size()), asked + 1) << name;
    }
}

// A refused check keeps the editor open with what the operator typed; Test then plays
// nothing and reloads nothing.
TEST_F(Editing, ARefusedSaveKeepsTheEditsAndTheWindow) {
    const QString t = tone("t.wav", 2.0);
    MainWindow& f = openNumbered(2, t);
    // The invalid Cross Time below makes the save that Exit's Yes starts fail.
    select(1);
    const QByteArray before = bytes();
    f.editCue();
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("Typed");
    child<QLineEdit>(*cueEditor, "crossTimeEdit")->setText("1.5");
    dialogs.answers = {true};
    cueEditor->exitEditor();
    EXPECT_TRUE(cueEditor->isVisible());
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(), "Typed");
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "crossTimeEdit")->text(), "1.5");
    cueEditor->testCue();
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(), "Typed");
    // Test after a refused check must not play the cue.
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(bytes(), before);
    child<QLineEdit>(*cueEditor, "crossTimeEdit")->setText("3");
    dialogs.answers = {true};
    cueEditor->exitEditor();
    EXPECT_FALSE(cueEditor->isVisible());
    EXPECT_EQ(stored(1).text, "Typed");
    EXPECT_EQ(stored(1).settings.crossTenths, 3);
}

// Test on a cue whose sound file is missing plays nothing, not the channel loaded last.
TEST_F(Editing, TestOfACueWithAMissingFilePlaysNothing) {
    const QString t = tone("t.wav", 2.0);
    CueFields good, missing;
    good.file = t;
    missing.file = file("gone.wav");
    MainWindow& f = openShow({good, missing});
    // Cue 0 is selected first so a channel is already loaded; Test on cue 1 must not play that
    // channel.
    select(0);
    select(1);
    f.editCue();
    cueEditor->testCue();
    EXPECT_EQ(dialogs.messages.last(),
              "Could not find the associated sound file. Please edit the Cue.\n\r" + missing.file);
    EXPECT_FALSE(show->normal().playing);
    EXPECT_FALSE(cues->sounding(0));
    EXPECT_FALSE(cues->sounding(1));
    EXPECT_NE(engine->state(show->normal().channel), ChannelState::Playing);
}

// Add: the mode turns to Edit only once the record is written; after a failed write the
// new cue's values stay and a second try appends it.
TEST_F(Editing, AFailedAddStaysInAddModeWithTheNewCue) {
    const QString t = tone("t.wav", 0.3);
    openNumbered(2, t).addPressed();
    typeCue("Third", t);
    // Closing the cue file makes the next write fail.
    CloseCueFile(cues->file()); // the write fails (the command opens it again after)
    EXPECT_FALSE(cueEditor->saveCue());
    EXPECT_EQ(cueEditor->windowTitle(), "Adding a new Cue");
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(), "Third");
    EXPECT_EQ(bytes().size(), 2 * 444);
    // The second try succeeds because the failed command opened the file again.
    EXPECT_TRUE(cueEditor->saveCue());
    EXPECT_EQ(cueEditor->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(bytes().size(), 3 * 444);
    EXPECT_EQ(stored(2).text, "Third");
}

// The reverb time track bar stops on its steps of 300 when dragged.
TEST_F(Editing, ReverbTimeSnapsToItsSteps) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(1, t);
    select(0);
    f.editCue();
    // The name stored in this binding hides the fixture's stored() method only inside the loop;
    // after the loop stored(0) calls the method again. Each value goes to the nearest multiple of
    // 300: 686 → 600, 751 → 900 (751 / 300 ≈ 2.5, rounded up), 2999 → 3000.
    for (const auto& [dragged, stored] : {std::pair{686, 600}, {751, 900}, {2999, 3000}}) {
        child<QSlider>(*cueEditor, "reverbTime")->setValue(dragged);
        EXPECT_EQ(child<QSlider>(*cueEditor, "reverbTime")->value(), stored) << dragged;
        EXPECT_EQ(child<QLabel>(*cueEditor, "reverbTimeValue")->text(), QString::number(stored))
            << dragged;
    }
    EXPECT_TRUE(cueEditor->saveCue());
    // The last value set, 3000, is the one saved.
    EXPECT_EQ(stored(0).settings.reverbTime, 3000);
}

// A command that fails partway because the file was changed on disk reports an error and leaves
// the cue file open on the same path, still holding whole records.
TEST_F(Editing, ABrokenCueFileIsOpenAgainAfterAFailedCommand) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(3, t);
    select(2);
    // Another program truncated the file behind our back: the move fails midway.
    QFile::resize(showPath(), 2 * 444);
    f.editCue();
    cueEditor->moveCueUp();
    EXPECT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(cues->file().isOpen());
    EXPECT_EQ(cues->file().path, showPath());
    // The file must still hold a whole number of 444-byte records.
    EXPECT_EQ(bytes().size() % 444, 0);
}

// A show is built from an empty file using only the windows: 20 Adds saved through Exit's Yes,
// then the last cue is moved to the top one step at a time. Order, numbering and the moved cue's
// settings are checked.
TEST_F(Editing, AShowOfTwentyCuesIsBuiltFromAnEmptyFileThroughTheWindows) {
    const QString t = tone("t.wav", 0.3);
    writeFile(showPath(), QByteArray());
    // The stored last file and AutoOpen let start() open the empty show.
    setting("CueFile:Last", showPath());
    setting("Settings:AutoOpen", true);
    start();
    MainWindow& f = *form;
    // Activation is called by hand; the list panel must be enabled after it before the loop adds
    // cues.
    f.onActivated();
    ASSERT_TRUE(child<QGroupBox>(f, "cueListPanel")->isEnabled());
    for (int i = 1; i <= 20; ++i) {
        f.addPressed();
        typeCue(QStringLiteral("Cue %1").arg(i), t);
        // Start level i marks each cue, so the stored startLeft of 20 later shows which cue came
        // to the top.
        child<QSlider>(*cueEditor, "startLevelLeft")->setValue(i);
        dialogs.answers = {true};
        cueEditor->exitEditor(); // "Save them before Exiting?" Yes
        ASSERT_FALSE(cueEditor->isVisible()) << i;
        // Called as the main window becomes active again after the editor closes.
        f.onActivated();
    }
    ASSERT_EQ(bytes().size(), 20 * 444);
    // Move cue 20 to the top, one place at a time, from the editor.
    select(19);
    f.editCue();
    for (int i = 0; i < 19; ++i)
        cueEditor->moveCueUp();
    cueEditor->exitEditor();
    QStringList expected{"Cue 20"};
    for (int i = 1; i <= 19; ++i)
        expected << QStringLiteral("Cue %1").arg(i);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(stored(i).text, expected[i]) << i;
        EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), i, 2), expected[i]) << i;
        // Column 0 numbers the rows from 1 after the moves.
        EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), i, 0), QString::number(i + 1));
    }
    EXPECT_EQ(stored(0).settings.startLeft, 20);
    select(0);
    f.run({CommandId::Go});
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
}

// Closing the editor brings the selection back to the edited cue on the next activation, without
// the first-selection timer. A later activation leaves the selection where it is.
TEST_F(Editing, ClosingTheEditorReselectsTheEditedCueWithoutTheFirstSelectionTimer) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(4, t);
    select(2);
    f.editCue();
    cueEditor->exitEditor();
    // The selection is moved away so the activation below has to bring it back to row 2.
    f.selectRow(0);
    f.onActivated();
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_FALSE(child<QTimer>(f, "firstSelectionTimer")->isActive());
    f.onActivated(); // a return from another application moves nothing
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_FALSE(child<QTimer>(f, "firstSelectionTimer")->isActive());
}

// A file picked with the editor's browser marks the cue changed, and the editor's own activation
// after the dialog does not undo that; Yes then stores the picked path.
TEST_F(Editing, AFilePickedInTheEditorIsNotForgottenWhenTheWindowIsActiveAgain) {
    const QString t = tone("t.wav", 0.3), other = tone("other.wav", 0.3, 660);
    MainWindow& f = openNumbered(1, t);
    select(0);
    f.editCue();
    EXPECT_FALSE(cueEditor->cueChanged());
    // The next file dialog returns this path.
    dialogs.files = {other};
    cueEditor->browseSoundFile();
    cueEditor->onActivated(); // the editor becomes active again when the file dialog closes
    EXPECT_TRUE(cueEditor->cueChanged());
    dialogs.answers = {true};
    cueEditor->exitEditor();
    EXPECT_EQ(stored(0).settings.soundFile, other);
}

// With no stored place, the editor first opens over the middle of the main window.
TEST_F(Editing, TheEditorFirstOpensCentredOnTheMainWindow) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(1, t);
    f.show();
    // The main window is moved away from its default place so that centring on it can be told
    // apart from other placement.
    f.move(200, 150);
    select(0);
    f.editCue();
    // Centre against centre; within 4 pixels counted as |dx| + |dy|.
    const QPoint offset = cueEditor->geometry().center() - f.geometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);
}

// Characters the cue file's code page lacks: a sound-file path is refused before anything
// is written (it could never be found again); the cue text is stored with "?" and the
// operator is told.
TEST_F(Editing, CharactersTheCueFileCannotHold) {
    // The first save is refused because of the folder and leaves the file's bytes unchanged. Once
    // the folder is reset, the text saves with a notice and a "?" where its unsupported character
    // was.
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(2, t);
    select(0);
    f.editCue();
    const QByteArray before = bytes();
    const QString foreign = QString::fromUtf8("/\xd0\xb6\xd0\xb8\xd0\xb2/");
    child<QLineEdit>(*cueEditor, "soundPathEdit")->setText(foreign);
    EXPECT_FALSE(cueEditor->saveCue());
    EXPECT_TRUE(dialogs.messages.last().contains(foreign + "t.wav"));
    EXPECT_EQ(bytes(), before);
    child<QLineEdit>(*cueEditor, "soundPathEdit")->setText(dir.path() + "/");
    child<QLineEdit>(*cueEditor, "cueTextEdit")
        ->setText(QString::fromUtf8("Entr\xc3\xa9"
                                    "e \xe2\x86\x92 act 2"));
    EXPECT_TRUE(cueEditor->saveCue());
    EXPECT_TRUE(dialogs.messages.last().contains("stored as \"?\""));
    EXPECT_EQ(stored(0).text, QString::fromUtf8("Entr\xc3\xa9"
                                                "e ? act 2"));
}

// Add and Insert open the editor with every control at its new-cue value, whatever cue the
// editor showed last.
TEST_F(Editing, ANewCueStartsClean) {
    // Both cues carry non-default settings, so selecting row 1 loads them into the editor before
    // each Add or Insert.
    const QString t = tone("t.wav", 0.3);
    CueFields fading;
    fading.file = t;
    fading.fadeTenths = 25, fading.fadePrevious = true;
    fading.endLeft = 30;
    fading.endRight = 60;
    fading.loop = true;
    fading.slot = SlotId::Background;
    fading.autoplay = true;
    MainWindow& f = openShow({fading, fading});
    for (const auto& open : {std::function<void()>([&] { f.addPressed(); }),
                             std::function<void()>([&] { f.insertCue(); })}) {
        // Row 1 rather than row 0, since Insert is refused at the first row.
        select(1);
        ASSERT_TRUE(child<QCheckBox>(*cueEditor, "fadePreviousBox")->isChecked());
        open();
        EXPECT_FALSE(child<QCheckBox>(*cueEditor, "fadePreviousBox")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(*cueEditor, "endLevelsLinked")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*cueEditor, "loopBox")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*cueEditor, "backgroundBox")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*cueEditor, "autoPlayBox")->isChecked());
        EXPECT_EQ(child<QSlider>(*cueEditor, "endLevelLeft")->value(), 0);
        EXPECT_EQ(child<QSlider>(*cueEditor, "endLevelRight")->value(), 0);
        EXPECT_EQ(child<QLineEdit>(*cueEditor, "fadeTimeEdit")->text(), "10");
        cueEditor->exitEditor();
    }
}

// The sound file fields: a folder typed without its separator still names the file, the
// picker offers every format the program plays and opens where the cue's file is.
TEST_F(Editing, TheFileFieldsJoinAndThePickerOffersWhatPlays) {
    // The folder and name fields are joined with a "/" when the folder lacks one. The picker
    // filter covers each listed format and ends with a catch-all entry. The picker opens in the
    // cue's own folder.
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openNumbered(1, t);
    f.editCue();
    child<QLineEdit>(*cueEditor, "soundPathEdit")->setText(dir.path()); // no trailing "/"
    child<QLineEdit>(*cueEditor, "soundFileEdit")->setText("t.wav");
    dialogs.answers = {true};
    cueEditor->exitEditor();
    // The separator is added between the folder and the name.
    EXPECT_EQ(stored(0).settings.soundFile, dir.path() + "/t.wav");

    // A pattern only counts when a ";" or "|" follows it, so it cannot match as the start of a
    // longer pattern.
    for (const char* pattern :
         {"*.flac", "*.opus", "*.oga", "*.ogg", "*.OGG", "*.wav", "*.mod", "*.xm", "*.m3u"})
        EXPECT_TRUE(cueEditor->dialogFilter.contains(QLatin1String(pattern) + ";") ||
                    cueEditor->dialogFilter.contains(QLatin1String(pattern) + "|"))
            << pattern;
    EXPECT_TRUE(cueEditor->dialogFilter.endsWith("|All Files|*"));
    EXPECT_EQ(cueEditor->pickerFolder(), dir.path()); // the cue's own folder
}

// The editor draws the cue's sound, decoded off the window's thread, loud where it is loud and
// flat where it is silent, and marks where Test plays; a sound seen once is drawn at once.
TEST_F(Editing, TheEditorShowsTheSoundAndWhereTestPlays) {
    // The filter silences the tone from 1 s on: 2 s are split into 100 peaks, so peaks 0 to 44 are
    // tone and 55 to 99 are silence. The ten peaks around the edge are not checked.
    const QString half = tone("half.wav", 2.0, 440, {"-af", "volume=enable='gte(t,1)':volume=0"});
    // DecodeOverview's third argument is a cancel flag: false lets decoding run, true returns no
    // peaks.
    const std::atomic<bool> going{false}, cancelled{true};
    const WaveformOverview overview = DecodeOverview(half, 100, going);
    ASSERT_EQ(overview.peaks.size(), 100u);
    EXPECT_GT(*std::min_element(overview.peaks.begin(), overview.peaks.begin() + 45),
              0.1f); // the tone: 1/8 of full scale
    EXPECT_LT(*std::max_element(overview.peaks.begin() + 55, overview.peaks.end()), 0.01f);
    EXPECT_TRUE(DecodeOverview(half, 100, cancelled).peaks.empty());
    writeFile(file("noise.wav"), "no sound in here");
    // A file that is not audio also gives no peaks instead of failing.
    EXPECT_TRUE(DecodeOverview(file("noise.wav"), 100, going).peaks.empty());

    MainWindow& f = openNumbered(2, half);
    select(1);
    f.editCue();
    auto* view = child<WaveformView>(*cueEditor, "waveformView");
    // Decoding runs off the window's thread, so the test waits up to 10 s for the overview.
    ASSERT_TRUE(waitFor([&] { return view->hasOverview(); }, 10000));
    // A negative position means there is no play mark yet.
    EXPECT_LT(view->position(), 0);
    child<QPushButton>(*cueEditor, "testButton")->click();
    ASSERT_TRUE(waitFor([&] { return view->position() > 0.1; }));
    // The position is a fraction of the sound, so it stays at or below 1.0.
    EXPECT_LE(view->position(), 1.0);
    child<QPushButton>(*cueEditor, "stopButton")->click();
    view->showFile(QString()); // another cue's sound, then this one again: no new decode
    view->showFile(half);
    // The overview is back at once, with no wait for a new decode.
    EXPECT_TRUE(view->hasOverview());
}

// An edited cue is stored as the editor has always written it: every control's value, the
// record's other bytes zero. The figure is the record's hash as written before the editor
// built a cue value (its sound file's path, which names the test's folder, blanked).
TEST_F(Editing, AnEditedCueIsStoredByteForByteAsBefore) {
    // Two sets of control values are saved to rows 1 and 2. The second set covers an empty Cross
    // Time, a non-ASCII text and the other ends of several ranges. Each record is hashed with
    // SHA-256 after its path is masked.
    const QString t = tone("t.wav", 0.3);
    openShow({NamedCue("One", t), NamedCue("Two", t), NamedCue("Three", t)});
    for (const bool other : {false, true}) {
        const int row = other ? 2 : 1;
        select(row);
        form->editCue();
        CueEditor& e = *cueEditor;
        // Unlinked so that left and right levels can be set apart.
        child<QCheckBox>(e, "startLevelsLinked")->setChecked(false);
        child<QCheckBox>(e, "endLevelsLinked")->setChecked(false);
        child<QLineEdit>(e, "cueTextEdit")->setText(other ? "Entr\u00e9e" : "Edited");
        child<QSlider>(e, "startLevelLeft")->setValue(other ? 0 : 30);
        child<QSlider>(e, "startLevelRight")->setValue(70);
        child<QSlider>(e, "endLevelLeft")->setValue(10);
        child<QSlider>(e, "endLevelRight")->setValue(other ? 100 : 20);
        // On the second pass the field is empty; as shown earlier, that is stored as 0.
        child<QLineEdit>(e, "crossTimeEdit")->setText(other ? "" : "12");
        child<QCheckBox>(e, "loopBox")->setChecked(other);
        child<QSlider>(e, "eq80Hz")->setValue(1);
        child<QSlider>(e, "eq250Hz")->setValue(-2);
        child<QSlider>(e, "eq1kHz")->setValue(3);
        child<QSlider>(e, "eq4kHz")->setValue(-4);
        child<QSlider>(e, "eq8kHz")->setValue(other ? 15 : 5);
        child<QSlider>(e, "reverbMix")->setValue(other ? -20 : -5);
        child<QSlider>(e, "reverbTime")->setValue(900);
        child<QLineEdit>(e, "fadeTimeEdit")->setText(other ? "0" : "40");
        child<QCheckBox>(e, "fadePreviousBox")->setChecked(true);
        child<QCheckBox>(e, "backgroundBox")->setChecked(!other);
        child<QSlider>(e, "advanceSlider")->setValue(other ? 0 : 2);
        child<QCheckBox>(e, "autoPlayBox")->setChecked(!other);
        ASSERT_TRUE(e.saveCue());
        QByteArray stored = recordAt(row);
        const QByteArray path = t.toUtf8();
        const qsizetype at = stored.indexOf(path);
        // The path must not start the record, so the byte before it exists.
        ASSERT_GT(at, 0);
        // The path and the byte just before it become '#', so the hash does not depend on the test
        // folder.
        stored.replace(at - 1, path.size() + 1, QByteArray(path.size() + 1, '#'));
        const std::string expected =
            other ? "b43f13d79cbff9d0a58f36f79535b9a9c84b6cf01201ac2400c91960adc0eb61"
                  : "537f30c573081a74f812f280341a598c60e9fde1feb373b9b5d94a0d724fc8e2";
        EXPECT_EQ(
            QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex().toStdString(),
            expected)
            << other;
        e.exitEditor();
    }
}
