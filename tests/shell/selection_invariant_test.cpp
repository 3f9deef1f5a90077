// After every command that can change the selection, the highlighted row is the current cue,
// the Play button names it, and GO plays it: its slot takes that cue, with that cue's file.
#include "show_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <map>

using namespace tambrel::audio;

namespace {

// Checks that after a command the current cue, the list's selection, the Play button and what GO
// actually plays all agree.
class SelectionInvariant : public ShowFixture {
  protected:
    std::map<QString, int> lengths; // sound file -> whole seconds

    // Each length gets its own file, written only the first time it is asked for; the length is
    // recorded so a playing channel can be matched to the file it should hold.
    QString sound(int seconds) {
        const QString path = file(QStringLiteral("s%1.wav").arg(seconds));
        if (!lengths.count(path)) tone(QStringLiteral("s%1.wav").arg(seconds), seconds);
        lengths[path] = seconds;
        return path;
    }
    // Five cues, cue n playing a file of n seconds.
    std::vector<CueFields> fiveCues() {
        std::vector<CueFields> cues;
        for (int i = 1; i <= 5; ++i) {
            CueFields c;
            c.text = QStringLiteral("Cue %1").arg(i);
            c.file = sound(i);
            cues.push_back(c);
        }
        return cues;
    }
    void expectInvariant(const std::string& command) {
        SCOPED_TRACE(command);
        // The current cue as the controller holds it is the reference every other check is held
        // to.
        const int cue = show->currentCue();
        ASSERT_TRUE(cues->hasCue(cue));
        EXPECT_EQ(form->selectedRow(), cue);
        EXPECT_TRUE(child<QTableView>(*form, "cueList")
                        ->selectionModel()
                        ->isRowSelected(cue, QModelIndex()));
        EXPECT_TRUE(show->playEnabled());
        // The button counts from 1: current cue index 2 reads "&Play #3".
        EXPECT_EQ(child<QPushButton>(*form, "goButton")->text(),
                  QStringLiteral("&Play #%1").arg(cue + 1));
        form->run({CommandId::Go});
        const bool bg = cues->slotOf(cue) == SlotId::Background;
        const Slot& slot = bg ? show->background() : show->normal();
        EXPECT_TRUE(slot.playing);
        EXPECT_EQ(slot.cueIndex, cue);
        EXPECT_EQ(engine->state(slot.channel), ChannelState::Playing);
        // Whole seconds, truncated, are compared with the file's length, so a slot left holding
        // another cue's file is caught; cue index 2 plays s3.wav and must read 3.
        const int seconds =
            int(engine->bytesToSeconds(slot.channel, engine->lengthBytes(slot.channel)));
        EXPECT_EQ(seconds, lengths[cues->cue(cue).settings.soundFile]);
        EXPECT_TRUE(cues->sounding(cue));
    }
    void exitSaving() {
        // The editor asks whether to store the change on leaving; the queued answer says yes.
        dialogs.answers = {true};
        cueEditor->exitEditor();
    }
};

// One command under test; prepare may be empty and then the show opens as five plain cues.
struct Case {
    std::string name;
    std::function<void(std::vector<CueFields>&)> prepare; // the show before it opens
    std::function<void(MainWindow&)> command;
};

TEST_F(SelectionInvariant, HoldsAfterEveryCommandThatSelects) {
    const std::vector<Case> cases = {
        {"click", {}, [this](MainWindow& f) { f.cueListCellClicked(2, 3); }},
        {"click below the last row",
         {},
         [this](MainWindow& f) {
             select(2);
             f.show();
             QWidget* rows = child<QTableView>(f, "cueList")->viewport();
             // Clicks near the bottom of the viewport, below the fifth row; the window is shown
             // first so the viewport has its real height.
             QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(40, rows->height() - 4));
         }},
        {"down key",
         {},
         [this](MainWindow& f) {
             select(1);
             pressKey(child<QTableView>(f, "cueList"), Qt::Key_Down);
         }},
        {"up key",
         {},
         [this](MainWindow& f) {
             select(3);
             pressKey(child<QTableView>(f, "cueList"), Qt::Key_Up);
         }},
        {"open another show",
         {},
         [this](MainWindow& f) {
             auto cues = fiveCues();
             // The other show has its first and last cues swapped and is opened while cue 3 plays.
             std::swap(cues[0], cues[4]);
             writeShow(file("other.cue"), cues);
             select(2);
             f.run({CommandId::Go});
             dialogs.files = {file("other.cue")};
             f.openCueFile();
         }},
        {"quick cue check",
         {},
         [this](MainWindow& f) {
             select(1);
             f.quickCueCheck();
         }},
        {"add",
         {},
         [this](MainWindow& f) {
             select(1);
             f.addPressed();
             child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("New");
             cueEditor->setSoundFileName(sound(3));
             cueEditor->fillFileFields();
             exitSaving();
         }},
        {"insert in front of the current cue",
         {},
         [this](MainWindow& f) {
             select(2);
             f.run({CommandId::Go});
             f.insertCue();
             child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("New");
             cueEditor->setSoundFileName(sound(1));
             cueEditor->fillFileFields();
             exitSaving();
         }},
        {"delete",
         {},
         [this](MainWindow& f) {
             select(2);
             dialogs.answers = {true};
             f.deleteCue();
         }},
        {"editor stores another file",
         {},
         [this](MainWindow& f) {
             select(1);
             f.editCue();
             cueEditor->setSoundFileName(sound(4));
             cueEditor->fillFileFields();
             child<QCheckBox>(*cueEditor, "loopBox")->setChecked(true);
             exitSaving();
         }},
        {"editor stores the playing cue",
         {},
         [this](MainWindow& f) {
             select(1);
             f.run({CommandId::Go});
             f.editCue();
             cueEditor->setSoundFileName(sound(5));
             cueEditor->fillFileFields();
             exitSaving();
         }},
        {"editor up",
         {},
         [this](MainWindow& f) {
             select(2);
             f.run({CommandId::Go});
             f.editCue();
             cueEditor->moveCueUp();
             cueEditor->exitEditor();
         }},
        {"editor down",
         {},
         [this](MainWindow& f) {
             select(0);
             f.editCue();
             cueEditor->moveCueDown();
             cueEditor->exitEditor();
         }},
        {"advance at start",
         [](std::vector<CueFields>& cues) {
             // The comma sets both fields: cue 2 goes to the background slot and cue 1 moves the
             // selection on when its GO is given.
             cues[1].slot = SlotId::Background, cues[0].advance = AdvanceMode::NextAtGo;
         },
         [this](MainWindow& f) {
             select(0);
             f.run({CommandId::Go});
         }},
        {"advance at end",
         [](std::vector<CueFields>& cues) { cues[0].advance = AdvanceMode::NextAtEnd; },
         [this](MainWindow& f) {
             select(0);
             f.run({CommandId::Go});
             // Cue 1 lasts one second; up to five seconds are allowed for its end to move the
             // current cue to cue 2.
             ASSERT_TRUE(waitFor([&] { return show->currentCue() == 1; }, 5000));
         }},
        {"rewind",
         {},
         [this](MainWindow& f) {
             select(3);
             f.run({CommandId::Go});
             f.run({CommandId::Pause});
             f.run({CommandId::Rewind});
         }},
        {"remote select, next, previous",
         {},
         [this](MainWindow& f) {
             // Selection moves by command only, with no GO, and the last Previous steps back once
             // more.
             f.run({CommandId::Select, 4});
             f.run({CommandId::Next, 0});
             f.run({CommandId::Previous, 0});
             f.run({CommandId::Previous, 0});
         }},
    };
    // Each case opens a fresh five-cue show, starts from the first row, runs its command, checks
    // the invariant and stops playback before the next case.
    for (const Case& c : cases) {
        auto cues = fiveCues();
        if (c.prepare) c.prepare(cues);
        MainWindow& f = openShow(cues);
        select(0);
        c.command(f);
        expectInvariant(c.name);
        stop();
    }
}

} // namespace
