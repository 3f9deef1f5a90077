#include "record_fixture.h"
#include "show_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tambrel::audio;

namespace {

class Editing : public ShowFixture {
  protected:
    // A show of n cues named "Cue 1" .. "Cue n", all playing `sound`.
    TForm1& openNumbered(int n, const QString& sound) {
        std::vector<CueFields> cues;
        for (int i = 1; i <= n; ++i) {
            CueFields c;
            c.text = QStringLiteral("Cue %1").arg(i);
            c.file = sound;
            cues.push_back(c);
        }
        return openShow(cues);
    }
    QByteArray bytes() { return readFile(showPath()); }
    QByteArray recordAt(int i) { return bytes().mid(i * 444, 444); }
    Cueline decoded(int i) {
        CueRecordBytes b{};
        const QByteArray r = recordAt(i);
        std::memcpy(b.data(), r.constData(), 444);
        return DecodeCueline(b);
    }
    // Fills the editor as the operator would for a new cue.
    void typeCue(const QString& text, const QString& path) {
        form4->Edit1->setText(text);
        form4->setSoundFileName(path);
        form4->fillFileFields();
    }
};

} // namespace

TEST_F(Editing, AddAppendsARecordAndContinuesInEditMode) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(7, t);
    const QByteArray before = bytes();
    f.btnAddClick();
    EXPECT_EQ(form4->windowTitle(), "Adding a new Cue");
    EXPECT_EQ(form4->Cuenum->text(), "8");
    EXPECT_EQ(form4->Fadetime->text(), "10");
    EXPECT_EQ(form4->reverb1->value(), -20);
    EXPECT_EQ(form4->autoadvtb->toolTip(), "No");
    EXPECT_FALSE(form4->Panel2->isEnabled());
    typeCue("The eighth", t);
    form4->SaveChange();
    EXPECT_EQ(form4->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(bytes().left(7 * 444), before); // nothing else moved
    EXPECT_EQ(decoded(7).CueWords, "The eighth");
    EXPECT_EQ(decoded(7).Fade, 10);
    EXPECT_EQ(f.Cuelist->rowCount(), 8);
    EXPECT_EQ(f.Cuelist->item(7, 2)->text(), "The eighth");
    EXPECT_FALSE(state->CueChanged);
}

TEST_F(Editing, InsertMovesTheTailAndWritesTheNewCueInPlace) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(5, t);
    select(0);
    EXPECT_FALSE(f.btnInsert->isEnabled());
    select(2);
    EXPECT_TRUE(f.btnInsert->isEnabled());
    const QByteArray before = bytes();
    f.btnInsertClick();
    EXPECT_EQ(form4->windowTitle(), "Inserting a new Cue");
    EXPECT_EQ(form4->Cuenum->text(), "3");
    typeCue("Inserted", t);
    form4->SaveChange();
    ASSERT_EQ(bytes().size(), 6 * 444);
    EXPECT_EQ(bytes().left(2 * 444), before.left(2 * 444));
    EXPECT_EQ(decoded(2).CueWords, "Inserted");
    EXPECT_EQ(bytes().mid(3 * 444), before.mid(2 * 444));
    EXPECT_EQ(f.Cuelist->item(2, 2)->text(), "Inserted");
    EXPECT_EQ(f.Cuelist->item(5, 2)->text(), "Cue 5");
}

TEST_F(Editing, InsertWithoutASelectedRowWritesNothing) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(2, t);
    const QByteArray before = bytes();
    f.Cuelist->setCurrentCell(-1, -1);
    form4->setWindowTitle("Inserting a new Cue");
    typeCue("Nowhere", t);
    form4->SaveChange();
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(dialogs.messages.last().startsWith("Please select the cue"));
}

TEST_F(Editing, EditOverwritesOnlyItsRecordAndCutsLongTexts) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(3, t);
    select(1);
    const QByteArray before = bytes();
    f.btnEditClick();
    EXPECT_EQ(form4->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(form4->Cuenum->text(), "2");
    EXPECT_TRUE(form4->Panel2->isEnabled());
    form4->Edit1->setText(QString(130, 'w'));
    form4->autofades->setChecked(true);
    form4->Fadetime->setText("15");
    form4->Mixtime->clear();
    form4->SaveChange();
    EXPECT_EQ(bytes().left(444), before.left(444));
    EXPECT_EQ(bytes().mid(2 * 444), before.mid(2 * 444));
    EXPECT_EQ(decoded(1).CueWords, QByteArray(120, 'w'));
    EXPECT_EQ(decoded(1).Fade, -15);
    EXPECT_EQ(decoded(1).Dur, 0);
    EXPECT_EQ(form4->Mixtime->text(), "0");
    EXPECT_EQ(show->cueFadeMs(), 1500);
    EXPECT_EQ(f.Cuelist->item(1, 2)->text(), QString(120, 'w'));
}

TEST_F(Editing, ChecksRefuseToSaveBeforeAnyRecordMoves) {
    const QString t = tone("t.wav", 0.3);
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
    state->codec = std::make_unique<LegacyCodec>("CP932"); // two bytes a character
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
    for (const char* mode : {"Edit an existing Cue", "Inserting a new Cue", "Adding a new Cue"}) {
        for (const Case& c : cases) {
            form4->setWindowTitle(mode);
            form4->Edit1->setText(c.text);
            form4->Edit2->setText(c.name);
            form4->Edit3->setText(c.folder);
            form4->Mixtime->setText(c.cross);
            form4->Fadetime->setText(c.fade);
            EXPECT_FALSE(form4->SaveChange());
            EXPECT_EQ(dialogs.messages.last(), c.message) << mode;
            EXPECT_EQ(bytes(), before) << mode;
            EXPECT_EQ(form4->windowTitle(), mode);
        }
    }
}

TEST_F(Editing, DeleteFirstMiddleLastAndOnlyCue) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(5, t);
    const QByteArray original = bytes();
    select(0);
    dialogs.answers = {false};
    f.btnDeleteClick();
    EXPECT_EQ(dialogs.messages.last(), "Delete Cue #1?");
    EXPECT_EQ(bytes(), original);

    dialogs.answers = {true};
    f.btnDeleteClick(); // the first: the new first cue is selected
    EXPECT_EQ(bytes(), original.mid(444));
    EXPECT_EQ(f.Cuelist->rowCount(), 4);
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_EQ(f.Cuelist->item(0, 2)->text(), "Cue 2");

    select(2); // "Cue 4"
    dialogs.answers = {true};
    f.btnDeleteClick();
    EXPECT_EQ(dialogs.messages.last(), "Delete Cue #3?");
    EXPECT_EQ(bytes(), original.mid(444, 2 * 444) + original.mid(4 * 444));
    EXPECT_EQ(show->currentCue(), 1);

    select(2); // the last
    dialogs.answers = {true};
    f.btnDeleteClick();
    EXPECT_EQ(bytes(), original.mid(444, 2 * 444));
    dialogs.answers = {true, true};
    select(0);
    f.btnDeleteClick();
    select(0);
    f.btnDeleteClick(); // the only cue: the file is empty, one emptied row stays
    EXPECT_EQ(bytes().size(), 0);
    EXPECT_EQ(f.Cuelist->rowCount(), 1);
    EXPECT_EQ(f.Cuelist->item(0, 2)->text(), "");
    EXPECT_TRUE(state->CueDataFile.isOpen());
    dialogs.answers = {true};
    f.btnDeleteClick(); // nothing left to delete: the file is not touched
    EXPECT_EQ(bytes().size(), 0);
}

TEST_F(Editing, UpDownAndTheEnds) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(5, t);
    const QByteArray original = bytes();
    select(3);
    f.btnEditClick();
    form4->CueUpClick();
    EXPECT_EQ(recordAt(2), original.mid(3 * 444, 444));
    EXPECT_EQ(recordAt(3), original.mid(2 * 444, 444));
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(form4->Cuenum->text(), "3");
    EXPECT_EQ(show->currentCue(), 2);
    form4->CueDnClick();
    EXPECT_EQ(bytes(), original);
    form4->Cuenum->setText("1");
    form4->CueUpClick();
    form4->Cuenum->setText("5");
    form4->CueDnClick();
    EXPECT_EQ(bytes(), original);
}

TEST_F(Editing, SameCopiesThePlaySettingsOfTheCueAbove) {
    const QString t = tone("t.wav", 0.3);
    std::vector<CueFields> cues(5);
    for (auto& c : cues)
        c.file = t;
    cues[3].svl = 30, cues[3].svr = 70, cues[3].dur = 12, cues[3].fade = -40;
    cues[3].eq = {1, 2, 3, 4, 5};
    cues[3].rb1 = -5, cues[3].rb2 = 900;
    cues[3].loop = "1", cues[3].background = "1", cues[3].advance = "2", cues[3].autoplay = "1";
    cues[4].text = "Mine";
    openShow(cues);
    select(4);
    form->btnEditClick();
    EXPECT_TRUE(form4->btnClone->isEnabled());
    form4->autofades->setChecked(false);
    form4->btnCloneClick();
    TForm4& e = *form4;
    EXPECT_EQ(e.RXslider1->value(), 30);
    EXPECT_EQ(e.RXslider2->value(), 70);
    EXPECT_FALSE(e.slinked->isChecked());
    EXPECT_EQ(e.Mixtime->text(), "12");
    EXPECT_EQ(e.Fadetime->text(), "40");
    EXPECT_FALSE(e.autofades->isChecked()); // not copied
    EXPECT_EQ(e.slider3->value(), 3);
    EXPECT_EQ(e.reverb2->value(), 900);
    EXPECT_TRUE(e.Loop->isChecked());
    EXPECT_TRUE(e.Background->isChecked());
    EXPECT_EQ(e.autoadvtb->value(), 2);
    EXPECT_EQ(e.Edit1->text(), "Mine");
    EXPECT_TRUE(state->CueChanged);
}

TEST_F(Editing, TestInAddModeAppendsAndPlays) {
    const QString t = tone("t.wav", 2.0);
    TForm1& f = openNumbered(2, t);
    select(0);
    f.btnAddClick();
    typeCue("Tested", t);
    form4->autoplay->setChecked(true);
    state->CueChanged = true;
    form4->btnTestClick();
    EXPECT_EQ(form4->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(bytes().size(), 3 * 444);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    // Stop from the editor while paused marks the cue idle.
    f.btnPauseClick();
    form4->btnStopClick();
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(state->CueState[2], 0);
}

TEST_F(Editing, LiveEqAndReverbGoToTheLastParsedCuesSlot) {
    const QString t = tone("t.wav", 3.0);
    std::vector<CueFields> cues(2);
    cues[0].file = cues[1].file = t;
    cues[1].background = "1";
    TForm1& f = openShow(cues);
    select(0);
    f.btnPlayClick();
    select(1); // the background cue is parsed last
    form4->slider2->setValue(9);
    EqParameters eq;
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[1], eq));
    EXPECT_FLOAT_EQ(eq.gain, 9);
    ASSERT_TRUE(engine->getEqParameters(show->normal().eq[1], eq));
    EXPECT_FLOAT_EQ(eq.gain, 0); // the playing normal cue is left alone
    form4->reverb1->setValue(-10);
    EXPECT_EQ(form4->Label23->text(), "10");
    ReverbParameters rv;
    ASSERT_TRUE(engine->getReverbParameters(show->background().reverb, rv));
    EXPECT_FLOAT_EQ(rv.mix, -12.0f);
    EXPECT_TRUE(state->CueChanged);
}

TEST_F(Editing, LevelSlidersLinkAndMarkTheCueChanged) {
    const QString t = tone("t.wav", 1.0);
    openNumbered(1, t);
    select(0);
    state->CueChanged = false;
    form4->slinked->setChecked(true);
    form4->RXslider1->setValue(60);
    EXPECT_EQ(form4->RXslider2->value(), 60);
    EXPECT_TRUE(state->CueChanged);
    float volume = 0;
    waitFor([&] {
        return engine->getAttribute(show->currentChannel(), Attribute::Volume, volume) &&
               volume == 0.6f;
    });
    EXPECT_FLOAT_EQ(volume, 0.6f);
    state->CueChanged = false;
    form4->elinked->setChecked(true);
    form4->RXslider4->setValue(33);
    EXPECT_EQ(form4->RXslider3->value(), 33);
    EXPECT_TRUE(state->CueChanged);
    EXPECT_FLOAT_EQ(volume, 0.6f);
}

TEST_F(Editing, ExitAsksAndSavesOnlyWithYes) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(2, t);
    select(0);
    const QByteArray before = bytes();
    f.btnEditClick();
    form4->Edit1->setText("Changed");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form4.get(), &escape);
    EXPECT_TRUE(form4->isVisible()); // only Exit closes it
    dialogs.answers = {false};
    form4->btnExitClick();
    EXPECT_EQ(dialogs.messages.last(),
              "Changes were made to this cue. Would you like to Save them before Exiting?");
    EXPECT_FALSE(form4->isVisible());
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(state->EditorClosed);
    f.btnEditClick();
    EXPECT_EQ(form4->Edit1->text(), "Changed"); // nothing reloaded the controls
    form4->Edit1->setText("Saved");
    dialogs.answers = {true};
    form4->btnExitClick();
    EXPECT_EQ(decoded(0).CueWords, "Saved");
    EXPECT_FALSE(state->EditorActive);
    // Each of these changes alone makes Exit ask.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Background", [&] { form4->Background->click(); }},
        {"Fade Previous", [&] { form4->autofades->click(); }},
        {"Cross Time", [&] { QTest::keyClicks(form4->Mixtime, "7"); }},
        {"Fade Duration", [&] { QTest::keyClicks(form4->Fadetime, "7"); }}};
    for (const auto& [name, change] : changes) {
        f.btnEditClick();
        const int asked = int(dialogs.messages.size());
        change();
        dialogs.answers = {false};
        form4->btnExitClick();
        EXPECT_EQ(int(dialogs.messages.size()), asked + 1) << name;
    }
}

// A refused check keeps the editor open with what the operator typed; Test then plays
// nothing and reloads nothing.
TEST_F(Editing, ARefusedSaveKeepsTheEditsAndTheWindow) {
    const QString t = tone("t.wav", 2.0);
    TForm1& f = openNumbered(2, t);
    select(1);
    const QByteArray before = bytes();
    f.btnEditClick();
    form4->Edit1->setText("Typed");
    form4->Mixtime->setText("1.5");
    dialogs.answers = {true};
    form4->btnExitClick();
    EXPECT_TRUE(form4->isVisible());
    EXPECT_EQ(form4->Edit1->text(), "Typed");
    EXPECT_EQ(form4->Mixtime->text(), "1.5");
    form4->btnTestClick();
    EXPECT_EQ(form4->Edit1->text(), "Typed");
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(bytes(), before);
    form4->Mixtime->setText("3");
    dialogs.answers = {true};
    form4->btnExitClick();
    EXPECT_FALSE(form4->isVisible());
    EXPECT_EQ(decoded(1).CueWords, "Typed");
    EXPECT_EQ(decoded(1).Dur, 3);
}

// Test on a cue whose sound file is missing plays nothing, not the channel loaded last.
TEST_F(Editing, TestOfACueWithAMissingFilePlaysNothing) {
    const QString t = tone("t.wav", 2.0);
    CueFields good, missing;
    good.file = t;
    missing.file = file("gone.wav");
    TForm1& f = openShow({good, missing});
    select(0);
    select(1);
    f.btnEditClick();
    form4->btnTestClick();
    EXPECT_EQ(dialogs.messages.last(),
              "Could not find the associated sound file. Please edit the Cue.\n\r" + missing.file);
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(state->CueState[0], 0);
    EXPECT_EQ(state->CueState[1], 0);
    EXPECT_NE(engine->state(show->normal().channel), ChannelState::Playing);
}

// Add: the mode turns to Edit only once the record is written; after a failed write the
// new cue's values stay and a second try appends it.
TEST_F(Editing, AFailedAddStaysInAddModeWithTheNewCue) {
    const QString t = tone("t.wav", 0.3);
    openNumbered(2, t).btnAddClick();
    typeCue("Third", t);
    CloseCueFile(state->CueDataFile); // the write fails (the command opens it again after)
    EXPECT_FALSE(form4->SaveChange());
    EXPECT_EQ(form4->windowTitle(), "Adding a new Cue");
    EXPECT_EQ(form4->Edit1->text(), "Third");
    EXPECT_EQ(bytes().size(), 2 * 444);
    EXPECT_TRUE(form4->SaveChange());
    EXPECT_EQ(form4->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(bytes().size(), 3 * 444);
    EXPECT_EQ(decoded(2).CueWords, "Third");
}

// The reverb time track bar stops on its steps of 300 when dragged.
TEST_F(Editing, ReverbTimeSnapsToItsSteps) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(1, t);
    select(0);
    f.btnEditClick();
    for (const auto& [dragged, stored] : {std::pair{686, 600}, {751, 900}, {2999, 3000}}) {
        form4->reverb2->setValue(dragged);
        EXPECT_EQ(form4->reverb2->value(), stored) << dragged;
        EXPECT_EQ(form4->Label24->text(), QString::number(stored)) << dragged;
    }
    EXPECT_TRUE(form4->SaveChange());
    EXPECT_EQ(decoded(0).RB2, 3000);
}

TEST_F(Editing, ABrokenCueFileIsOpenAgainAfterAFailedCommand) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(3, t);
    select(2);
    // Another program truncated the file behind our back: the move fails midway.
    QFile::resize(showPath(), 2 * 444);
    f.btnEditClick();
    form4->CueUpClick();
    EXPECT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(state->CueDataFile.isOpen());
    EXPECT_EQ(state->CueDataFile.path, showPath());
    EXPECT_EQ(bytes().size() % 444, 0);
}

TEST_F(Editing, AShowOfTwentyCuesIsBuiltFromAnEmptyFileThroughTheWindows) {
    const QString t = tone("t.wav", 0.3);
    writeFile(showPath(), QByteArray());
    setting("CueFile:Last", showPath());
    setting("Settings:AutoOpen", true);
    start();
    TForm1& f = *form;
    f.FormActivate();
    ASSERT_TRUE(f.Panel1->isEnabled());
    for (int i = 1; i <= 20; ++i) {
        f.btnAddClick();
        typeCue(QStringLiteral("Cue %1").arg(i), t);
        form4->RXslider1->setValue(i);
        dialogs.answers = {true};
        form4->btnExitClick(); // "Save them before Exiting?" Yes
        ASSERT_FALSE(form4->isVisible()) << i;
        f.FormActivate();
    }
    ASSERT_EQ(bytes().size(), 20 * 444);
    // Move cue 20 to the top, one place at a time, from the editor.
    select(19);
    f.btnEditClick();
    for (int i = 0; i < 19; ++i)
        form4->CueUpClick();
    form4->btnExitClick();
    QStringList expected{"Cue 20"};
    for (int i = 1; i <= 19; ++i)
        expected << QStringLiteral("Cue %1").arg(i);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(QString::fromLatin1(decoded(i).CueWords), expected[i]) << i;
        EXPECT_EQ(f.Cuelist->item(i, 2)->text(), expected[i]) << i;
        EXPECT_EQ(f.Cuelist->item(i, 0)->text(), QString::number(i + 1));
    }
    EXPECT_EQ(decoded(0).SVL, 20);
    select(0);
    f.btnPlayClick();
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
}

TEST_F(Editing, ClosingTheEditorReselectsTheEditedCueWithoutTheFirstSelectionTimer) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(4, t);
    select(2);
    f.btnEditClick();
    EXPECT_TRUE(state->EditorActive);
    form4->btnExitClick();
    EXPECT_TRUE(state->EditorClosed);
    EXPECT_FALSE(state->EditorActive);
    f.selectRow(0);
    f.FormActivate();
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_FALSE(state->EditorClosed);
    f.FormActivate(); // a return from another application moves nothing
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_FALSE(f.Timer2->isActive());
}

TEST_F(Editing, AFilePickedInTheEditorIsNotForgottenWhenTheWindowIsActiveAgain) {
    const QString t = tone("t.wav", 0.3), other = tone("other.wav", 0.3, 660);
    TForm1& f = openNumbered(1, t);
    select(0);
    f.btnEditClick();
    EXPECT_FALSE(state->CueChanged);
    dialogs.files = {other};
    form4->ImageControl1Click();
    form4->FormActivate(); // the editor becomes active again when the file dialog closes
    EXPECT_TRUE(state->CueChanged);
    dialogs.answers = {true};
    form4->btnExitClick();
    EXPECT_EQ(decoded(0).CueFName, other.toUtf8());
}

// With no stored place, the editor first opens over the middle of the main window.
TEST_F(Editing, TheEditorFirstOpensCentredOnTheMainWindow) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(1, t);
    f.show();
    f.move(200, 150);
    select(0);
    f.btnEditClick();
    const QPoint offset = form4->geometry().center() - f.geometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);
}

// Characters the cue file's code page lacks: a sound-file path is refused before anything
// is written (it could never be found again); the cue text is stored with "?" and the
// operator is told.
TEST_F(Editing, CharactersTheCueFileCannotHold) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(2, t);
    state->codec = std::make_unique<LegacyCodec>("CP1252");
    select(0);
    f.btnEditClick();
    const QByteArray before = bytes();
    const QString foreign = QString::fromUtf8("/\xd0\xb6\xd0\xb8\xd0\xb2/");
    form4->Edit3->setText(foreign);
    EXPECT_FALSE(form4->SaveChange());
    EXPECT_TRUE(dialogs.messages.last().contains(foreign + "t.wav"));
    EXPECT_EQ(bytes(), before);
    form4->Edit3->setText(dir.path() + "/");
    form4->Edit1->setText(QString::fromUtf8("Entr\xc3\xa9"
                                            "e \xe2\x86\x92 act 2"));
    EXPECT_TRUE(form4->SaveChange());
    EXPECT_TRUE(dialogs.messages.last().contains("stored as \"?\""));
    EXPECT_EQ(decoded(0).CueWords, QByteArray("Entr\xe9"
                                              "e ? act 2"));
}

// Add and Insert open the editor with every control at its new-cue value, whatever cue the
// editor showed last.
TEST_F(Editing, ANewCueStartsClean) {
    const QString t = tone("t.wav", 0.3);
    CueFields fading;
    fading.file = t;
    fading.fade = -25;
    fading.evl = 30;
    fading.evr = 60;
    fading.loop = "1";
    fading.background = "1";
    fading.autoplay = "1";
    TForm1& f = openShow({fading, fading});
    for (const auto& open : {std::function<void()>([&] { f.btnAddClick(); }),
                             std::function<void()>([&] { f.btnInsertClick(); })}) {
        select(1);
        ASSERT_TRUE(form4->autofades->isChecked());
        open();
        EXPECT_FALSE(form4->autofades->isChecked());
        EXPECT_TRUE(form4->elinked->isChecked());
        EXPECT_FALSE(form4->Loop->isChecked());
        EXPECT_FALSE(form4->Background->isChecked());
        EXPECT_FALSE(form4->autoplay->isChecked());
        EXPECT_EQ(form4->RXslider3->value(), 0);
        EXPECT_EQ(form4->RXslider4->value(), 0);
        EXPECT_EQ(form4->Fadetime->text(), "10");
        form4->btnExitClick();
    }
}

// The sound file fields: a folder typed without its separator still names the file, the
// picker offers every format the program plays and opens where the cue's file is.
TEST_F(Editing, TheFileFieldsJoinAndThePickerOffersWhatPlays) {
    const QString t = tone("t.wav", 0.3);
    TForm1& f = openNumbered(1, t);
    f.btnEditClick();
    form4->Edit3->setText(dir.path()); // no trailing "/"
    form4->Edit2->setText("t.wav");
    dialogs.answers = {true};
    form4->btnExitClick();
    EXPECT_EQ(QString::fromLatin1(decoded(0).CueFName), dir.path() + "/t.wav");

    for (const char* pattern :
         {"*.flac", "*.opus", "*.oga", "*.ogg", "*.OGG", "*.wav", "*.mod", "*.xm", "*.m3u"})
        EXPECT_TRUE(form4->dialogFilter.contains(QLatin1String(pattern) + ";") ||
                    form4->dialogFilter.contains(QLatin1String(pattern) + "|"))
            << pattern;
    EXPECT_TRUE(form4->dialogFilter.endsWith("|All Files|*"));
    EXPECT_EQ(form4->pickerFolder(), dir.path()); // the cue's own folder
}
