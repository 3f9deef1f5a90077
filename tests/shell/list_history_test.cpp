// Undo and Redo in the main window: Ctrl+Z and Ctrl+Shift+Z through the Edit menu, the file
// holding what the list shows after each step, and playback following the rows.
#include "cue_list_model.h"
#include "new_cue.h"
#include "record_fixture.h"
#include "show_controller.h"
#include "show_fixture.h"

#include <QAction>
#include <QKeySequence>
#include <QTableView>

using namespace tambrel::audio;

namespace {

class ListHistory : public ShowFixture {
  protected:
    QStringList rows(MainWindow& f) {
        QStringList shown;
        for (int row = 0; row < f.rowCount(); ++row)
            shown << cellText(child<QTableView>(f, "cueList"), row, 2);
        return shown;
    }
};

} // namespace

TEST_F(ListHistory, UndoRedoFollowTheFileAndLeaveThePlayingCueAlone) {
    const QString t = tone("t.wav", 3.0);
    CueFields background = NamedCue("Two", t);
    background.slot = SlotId::Background;
    MainWindow& f = openShow({NamedCue("One", t), background, NamedCue("Three", t)});
    auto* undo = child<QAction>(f, "undoAction");
    auto* redo = child<QAction>(f, "redoAction");
    EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(redo->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_FALSE(undo->isEnabled());
    const QByteArray opened = readFile(showPath());

    select(1);
    f.run({CommandId::Go}); // "Two" plays on the background slot
    ASSERT_TRUE(show->background().playing);
    const Handle playing = show->background().channel;
    select(0);
    dialogs.answers = {true};
    f.deleteCue(); // "One" goes: "Two" is cue 1 now, still playing
    const QByteArray deleted = readFile(showPath());
    EXPECT_EQ(rows(f), QStringList({"Two", "Three"}));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(show->background().channel, playing) << "after delete";
    EXPECT_EQ(engine->state(playing), ChannelState::Playing) << "after delete";

    undo->trigger();
    EXPECT_EQ(readFile(showPath()), opened);
    EXPECT_EQ(rows(f), QStringList({"One", "Two", "Three"}));
    EXPECT_TRUE(redo->isEnabled());
    // The playing cue was never touched, and its strip follows its row.
    EXPECT_EQ(show->background().channel, playing);
    EXPECT_EQ(engine->state(playing), ChannelState::Playing);
    EXPECT_EQ(show->background().cueIndex, 1);
    EXPECT_EQ(cues->sounding(1), 1);
    // What the operator sees is what GO plays.
    EXPECT_EQ(f.selectedRow(), show->currentCue());
    EXPECT_EQ(show->playCueNumber(), show->currentCue() + 1);

    // Ctrl+Shift+Z reaches Redo from the list also where the menu's shortcut is not seen.
    pressKey(child<QTableView>(f, "cueList"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
             "Z");
    EXPECT_EQ(readFile(showPath()), deleted);
    EXPECT_EQ(rows(f), QStringList({"Two", "Three"}));
    EXPECT_EQ(f.selectedRow(), show->currentCue());
    EXPECT_EQ(show->playCueNumber(), show->currentCue() + 1);
    EXPECT_EQ(engine->state(playing), ChannelState::Playing);

    // Another show: nothing of this one can be undone into it.
    writeShow(file("other.cue"), {NamedCue("Other", t)});
    dialogs.files = {file("other.cue")};
    f.openCueFile();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(readFile(showPath()), deleted);
}

// Undoing the only cue's Add leaves a list without cues, and the play button names none.
TEST_F(ListHistory, UndoingTheLastCueLeavesNothingToPlay) {
    const QString t = tone("t.wav", 0.5);
    writeFile(file("new.cue"), QByteArray());
    MainWindow& f = openShow({NamedCue("One", t)});
    dialogs.files = {file("new.cue")};
    f.openCueFile();
    EXPECT_EQ(show->playCueNumber(), 0);
    cues->storeCue(0, NewCueRecord(cues->codec(), "Added", t)); // as the editor's Add stores it
    f.chooseCue(0);
    EXPECT_EQ(show->playCueNumber(), 1);
    child<QAction>(f, "undoAction")->trigger();
    EXPECT_EQ(readFile(file("new.cue")), QByteArray());
    EXPECT_EQ(cues->cueCount(), 0);
    EXPECT_EQ(show->playCueNumber(), 0);
    f.run({CommandId::Go});
    EXPECT_FALSE(show->normal().playing);
}
