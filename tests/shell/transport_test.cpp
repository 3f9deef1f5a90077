#include "command_table.h"
#include "cue_list_view.h"
#include "prefs_store.h"
#include "show_fixture.h"
#include "text_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>

using namespace tambrel::audio;

namespace {

class Transport : public ShowFixture {
  protected:
    QColor strip(int row) { return child<CueListView>(*form, "cueList")->stripColour(row); }
    const QColor lime{0x00, 0xFF, 0x00}, darkBlue{0x00, 0x00, 0x8B}, dodgerBlue{0x1E, 0x90, 0xFF};
    bool playing(Handle h) { return engine->state(h) == ChannelState::Playing; }
};

CueFields cue(const QString& file, AdvanceMode advance = AdvanceMode::None,
              SlotId slot = SlotId::Normal, bool autoplay = false) {
    CueFields c;
    c.file = file;
    c.advance = advance;
    c.slot = slot;
    c.autoplay = autoplay;
    return c;
}

} // namespace

TEST_F(Transport, PlayMarksTheCueAndItsEndAdvancesAtEnd) {
    const QString shortTone = tone("short.wav", 0.3), longTone = tone("long.wav", 2.0);
    MainWindow& f =
        openShow({cue(shortTone, AdvanceMode::NextAtEnd), cue(longTone), cue(shortTone)});
    select(0);
    f.run({CommandId::Go});
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(show->normal().cueIndex, 0);
    EXPECT_EQ(strip(0), lime);
    EXPECT_TRUE(show->timeRunning());
    // The end comes back through the notification thread and the UI thread's event loop.
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_EQ(strip(0), dodgerBlue);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(f.selectedRow(), 1);
    EXPECT_EQ(child<QPushButton>(f, "goButton")->text(), "&Play #2");
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
}

TEST_F(Transport, NoAdvanceWhileTheEditorShowsOrPastTheLastCue) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openShow({cue(t, AdvanceMode::NextAtEnd), cue(t, AdvanceMode::NextAtEnd)});
    select(0);
    cueEditor->show();
    f.run({CommandId::Go});
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_EQ(show->currentCue(), 0);
    cueEditor->hide();
    select(1);
    f.run({CommandId::Go});
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(f.selectedRow(), 1);
}

TEST_F(Transport, StopAllStopsBothSlots) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow({cue(t), cue(t, AdvanceMode::None, SlotId::Background)});
    select(0);
    f.run({CommandId::Go});
    select(1);
    f.run({CommandId::Go});
    f.run({CommandId::StopAll});
    EXPECT_FALSE(show->normal().playing);
    EXPECT_FALSE(show->background().playing);
    EXPECT_EQ(strip(0), dodgerBlue);
    EXPECT_EQ(strip(1), darkBlue);
    EXPECT_FALSE(playing(show->normal().channel));
    EXPECT_FALSE(playing(show->background().channel));
}

TEST_F(Transport, CrossTimeMovesTheSlidersAndGivesPauseBack) {
    const QString t = tone("t.wav", 3.0);
    CueFields c = cue(t);
    c.startLeft = c.startRight = 100;
    c.endLeft = 20, c.endRight = 60, c.crossTenths = 5; // half a second
    MainWindow& f = openShow({c, cue(t, AdvanceMode::None, SlotId::Background)});
    select(0);
    f.run({CommandId::Go});
    EXPECT_FALSE(child<QPushButton>(f, "pauseButton")->isEnabled());
    EXPECT_TRUE(show->crossTracking());
    ASSERT_TRUE(waitFor([&] { return child<QPushButton>(f, "pauseButton")->isEnabled(); }));
    EXPECT_FALSE(show->crossActive());
    // When the cross time is over the sliders show the end levels, however late the
    // tracker's ticks came.
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), 20);
    EXPECT_EQ(child<QSlider>(f, "levelRight")->value(), 60);
    // The glide's own "finished" notification leaves the playing slot alone.
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(strip(0), lime);
    EXPECT_TRUE(playing(show->normal().channel));
}

TEST_F(Transport, TimeTextsAndTheDisplayStoppingItself) {
    EXPECT_EQ(MinutesSecondsText(185), "03:05");
    EXPECT_EQ(MinutesSecondsText(6000), "100:00");
    EXPECT_EQ(MinutesSecondsText(0), "00:00");
    const QString shortTone = tone("short.wav", 0.9), longTone = tone("long.wav", 3.0);
    CueFields looped = cue(shortTone);
    looped.loop = true;
    MainWindow& f = openShow({cue(shortTone), cue(longTone), looped});
    select(0);
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text(), "00:00");
    f.run({CommandId::Go});
    show->tick();
    EXPECT_FALSE(show->timeRunning());
    select(1);
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text(), "00:03");
    EXPECT_EQ(child<QLabel>(f, "timePlayed")->text(), "");
    select(2);
    f.run({CommandId::Go});
    show->tick();
    EXPECT_TRUE(show->timeRunning()); // a looping cue keeps the display running
}

TEST_F(Transport, TenthsAndLookAheadAreOptionsThatAreKept) {
    const struct {
        int tenths;
        const char* text;
    } texts[] = {{0, "00:00.0"}, {1234, "02:03.4"}, {36009, "60:00.9"}, {-5, "-00:00.5"}};
    for (const auto& t : texts)
        EXPECT_EQ(MinutesTenthsText(t.tenths), t.text) << t.tenths;
    // In whole seconds the time left counts down with the time played, as before tenths.
    const CueTime time{18, 37};
    EXPECT_EQ(time.playedSeconds(), 1);
    EXPECT_EQ(time.leftSeconds(), 2);
    EXPECT_EQ(time.leftTenths(), 19);
    EXPECT_EQ(CueTime::tenthsOf(2.99), 29);

    MainWindow& f = openShow({cue(tone("t.wav", 2.5))});
    select(0);
    auto* tenths = child<QAction>(f, "tenthsAction");
    EXPECT_FALSE(tenths->isChecked()); // off until the operator turns it on
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text(), "00:02");
    tenths->trigger();
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text(), "00:02.5");
    f.run({CommandId::Go});
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(f, "timePlayed")->text() >= "00:00.3"; }));
    const QString played = child<QLabel>(f, "timePlayed")->text();
    const QString left = child<QLabel>(f, "timeLeft")->text();
    EXPECT_EQ(MinutesTenthsText(25 - played.mid(3).remove('.').toInt()), left);
    tenths->trigger();
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text().size(), 5);
    // Looking ahead is an option of the same menu, kept the same way.
    child<QAction>(f, "lookAheadAction")->trigger();
    EXPECT_TRUE(show->lookAhead());
    // Stored when toggled: File > Exit, which writes no settings, does not lose them.
    tenths->trigger();
    EXPECT_TRUE(PrefsStore().readBool("Settings", "Tenths", false));
    EXPECT_TRUE(PrefsStore().readBool("Settings", "LookAhead", false));
    tenths->trigger();
    f.run({CommandId::Stop});
    f.close();
    EXPECT_FALSE(PrefsStore().readBool("Settings", "Tenths", true));
    EXPECT_TRUE(PrefsStore().readBool("Settings", "LookAhead", false));
}

// A close request closes at once, as it always did; with the option on, a close while
// something sounds asks first, and No (the default answer) keeps the show going.
TEST_F(Transport, ClosingWhileSoundPlaysAsksOnlyWhenTheOperatorWantsIt) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow({cue(t)});
    select(0);
    auto* ask = child<QAction>(f, "askBeforeCloseAction");
    EXPECT_FALSE(ask->isChecked());
    ask->trigger();
    EXPECT_TRUE(PrefsStore().readBool("Settings", "AskBeforeClose", false));
    f.run({CommandId::Go});
    ASSERT_TRUE(show->normal().playing);
    const int asked = int(dialogs.messages.size());
    dialogs.answers = {false};
    EXPECT_FALSE(f.close());
    ASSERT_EQ(int(dialogs.messages.size()), asked + 1);
    EXPECT_EQ(dialogs.messages.last(), "Sound is still playing. Close Tambrel and stop it?");
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    f.run({CommandId::Stop});
    EXPECT_TRUE(f.close()); // nothing sounds: no question
    EXPECT_EQ(int(dialogs.messages.size()), asked + 1);
}

TEST_F(Transport, PanicFadeAllAndStopAllHaveKeysAndHelpListsThem) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow({cue(t), cue(t)});
    show->setPanicMs(5000); // long enough that the second press surely comes within it
    select(0);
    QWidget* list = child<QTableView>(f, "cueList");
    const auto playFirst = [&] {
        pressKey(list, Qt::Key_Space, Qt::NoModifier, " ");
        ASSERT_TRUE(show->normal().playing);
    };
    playFirst();
    pressKey(list, Qt::Key_Escape); // from the list: a fade, the cue still sounds
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(show->normal().fadingOut);
    pressKey(&f, Qt::Key_Escape); // from the window, within the panic time: all stops
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
    // A held Escape is one press: it fades, it does not stop.
    playFirst();
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    pressKey(list, Qt::Key_Escape);
    QCoreApplication::sendEvent(list, &held);
    EXPECT_TRUE(show->normal().playing);
    pressKey(list, Qt::Key_X, Qt::NoModifier, "x"); // Stop All
    EXPECT_FALSE(show->normal().playing);
    playFirst();
    pressKey(list, Qt::Key_O, Qt::NoModifier, "o"); // Fade All
    EXPECT_TRUE(show->normal().fadingOut);
    EXPECT_EQ(f.selectedRow(), 0); // none of them moved the list

    child<QAction>(f, "keysAction")->trigger();
    auto* keys = child<QTextBrowser>(f, "keysText");
    EXPECT_TRUE(keys->isVisible());
    for (const CommandRow& command : kCommandTable) {
        for (const CommandKey& key : command.keys) {
            if (!key.name) continue;
            EXPECT_TRUE(keys->toPlainText().contains(QString::fromUtf8(key.name).left(5)))
                << key.name;
        }
    }
    EXPECT_TRUE(KeyTableMarkdown().contains("| Escape | **Panic**"));
}

TEST_F(Transport, KeysStartOneCommandEach) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow({cue(t), cue(t), cue(t)});
    select(0);
    QWidget* list = child<QTableView>(f, "cueList");
    pressKey(list, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(show->normal().playing);
    // Holding the GO key does not restart the cue over and over.
    waitFor([&] { return engine->positionBytes(show->normal().channel) > 8 * 4410; });
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QCoreApplication::sendEvent(list, &repeat);
    waitFor([] { return false; }, 50);
    EXPECT_GT(engine->positionBytes(show->normal().channel), 8 * 4410);
    pressKey(list, Qt::Key_A, Qt::NoModifier, "a"); // lower case: the window's handler pauses
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Paused);
    // Shift: the list's handler stops (it only notes the Shift), the window's handler resumes.
    pressKey(list, Qt::Key_E, Qt::ShiftModifier | Qt::NoModifier, "E");
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_TRUE(f.editGesture());
    pressKey(list, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_FALSE(f.editGesture());
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Paused);
    pressKey(list, Qt::Key_E, Qt::NoModifier, "e");
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    pressKey(list, Qt::Key_S, Qt::NoModifier, "S");
    EXPECT_FALSE(show->normal().playing);

    // With Enter/Return as the play key, Space still plays (window handler), once.
    child<QAction>(f, "playKeyReturnAction")->trigger();
    EXPECT_EQ(form->settings().playKey, Qt::Key_Return);
    pressKey(&f, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(show->normal().playing);
    pressKey(list, Qt::Key_S, Qt::NoModifier, "S");
    pressKey(list, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(show->normal().playing);
    pressKey(list, Qt::Key_S, Qt::NoModifier, "S");
    pressKey(list, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(show->normal().playing);
    child<QAction>(f, "playKeySpaceAction")->trigger();
    EXPECT_EQ(form->settings().playKey, Qt::Key_Space);

    // Arrows move the current cue one row at a time and stop at the ends.
    pressKey(list, Qt::Key_Up);
    EXPECT_EQ(show->currentCue(), 0);
    pressKey(list, Qt::Key_Down);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(f.selectedRow(), 1);
    pressKey(list, Qt::Key_Down);
    pressKey(list, Qt::Key_Down);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(f.selectedRow(), 2);
}

// Keys whose character shares a number with an arrow's old code ("&" and "(", unshifted on
// a French keyboard's 1 and 5) are no arrows: they move neither the cue nor the levels.
TEST_F(Transport, KeysThatAreNoArrowsMoveNothing) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& f = openShow({cue(t), cue(t), cue(t)});
    select(1);
    QWidget* list = child<QTableView>(f, "cueList");
    const int left = child<QSlider>(f, "levelLeft")->value();
    for (const auto& [key, text] : {std::pair{Qt::Key_Ampersand, "&"}, {Qt::Key_ParenLeft, "("}}) {
        pressKey(list, key, Qt::NoModifier, text);
        pressKey(&f, key, Qt::NoModifier, text);
        EXPECT_EQ(show->currentCue(), 1) << text;
        EXPECT_EQ(f.selectedRow(), 1) << text;
    }
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &control);
    pressKey(list, Qt::Key_ParenLeft, Qt::NoModifier, "(");
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), left);
    EXPECT_FALSE(show->anythingSounding());
}

TEST_F(Transport, ControlLatchStepsTheLevels) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& f = openShow({cue(t), cue(t), cue(t)});
    select(0);
    child<QCheckBox>(f, "levelsLinked")->setChecked(false);
    QWidget* list = child<QTableView>(f, "cueList");
    // Control pressed and let go: the latch stays set. (Qt reports a modifier key's own
    // press with its modifier and its release without.)
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &control);
    QKeyEvent controlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(list, &controlUp);
    EXPECT_TRUE(f.controlLatched());
    const std::pair<int, int> downs[] = {{4, 4}, {5, 0}, {50, 45}};
    for (const auto& [from, to] : downs) {
        child<QSlider>(f, "levelLeft")->setValue(from);
        child<QSlider>(f, "levelRight")->setValue(from);
        f.levelSteps(Qt::Key_Down);
        EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), to) << from;
        EXPECT_EQ(child<QSlider>(f, "levelRight")->value(), to) << from;
    }
    const std::pair<int, int> ups[] = {{96, 96}, {95, 100}};
    for (const auto& [from, to] : ups) {
        child<QSlider>(f, "levelLeft")->setValue(from);
        f.levelSteps(Qt::Key_Up);
        EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), to) << from;
    }
    child<QSlider>(f, "levelLeft")->setValue(50);
    child<QSlider>(f, "levelRight")->setValue(50);
    pressKey(list, Qt::Key_Down); // latch set: levels go down and the next cue is selected
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(),
              100); // the next cue's start level replaced it
    EXPECT_EQ(show->currentCue(), 1);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::ControlModifier);
    QCoreApplication::sendEvent(&f, &release);
    EXPECT_FALSE(f.controlLatched());
}

TEST_F(Transport, RightClickAndShiftClickOpenTheEditor) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& f = openShow({cue(t), cue(t)});
    f.resize(858, 700);
    f.show();
    select(0);
    QWidget* viewport = child<QTableView>(f, "cueList")->viewport();
    const auto click = [&](Qt::MouseButton button, int y) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, y), QPointF(60, y), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, y), QPointF(60, y), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
    };
    const int rowHeight = child<QTableView>(f, "cueList")->rowHeight(0);
    click(Qt::RightButton, rowHeight * 10); // below the last row: nothing opens, the flag stays
    EXPECT_FALSE(cueEditor->isVisible());
    EXPECT_TRUE(f.editGesture());
    click(Qt::LeftButton, rowHeight + rowHeight / 2);
    EXPECT_TRUE(cueEditor->isVisible());
    EXPECT_EQ(cueEditor->windowTitle(), "Edit an existing Cue");
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "2");
}

TEST_F(Transport, FirstSelectionTimerMakesTheFirstCueCurrent) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& f = openShow({cue(t), cue(t)});
    f.selectRow(1);
    child<QTimer>(f, "firstSelectionTimer")->start();
    ASSERT_TRUE(
        waitFor([&] { return !child<QTimer>(f, "firstSelectionTimer")->isActive(); }, 2000));
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_EQ(f.selectedRow(), 0);
    EXPECT_EQ(child<QPushButton>(f, "goButton")->text(), "&Play #1");
}

// Each transport button's underlined letter is the key that runs it: the letter pressed in
// the list does what the button does.
TEST_F(Transport, EachButtonsUnderlinedLetterIsItsKey) {
    const QString t = tone("t.wav", 4.0);
    MainWindow& f = openShow({cue(t)});
    select(0);
    const auto letter = [](QPushButton* b) {
        const QString text = b->text();
        return text.at(text.indexOf('&') + 1).toUpper();
    };
    const auto press = [&](QPushButton* b) {
        const QChar c = letter(b);
        pressKey(child<QTableView>(f, "cueList"), c.unicode(), Qt::NoModifier, QString(c));
    };
    press(child<QPushButton>(f, "goButton"));
    const Handle h = show->normal().channel;
    EXPECT_EQ(engine->state(h), ChannelState::Playing);
    press(child<QPushButton>(f, "pauseButton"));
    EXPECT_EQ(engine->state(h), ChannelState::Paused);
    press(child<QPushButton>(f, "resumeButton"));
    EXPECT_EQ(engine->state(h), ChannelState::Playing);
    press(child<QPushButton>(f, "pauseButton"));
    press(child<QPushButton>(f, "rewindButton"));
    EXPECT_NE(engine->state(show->normal().channel), ChannelState::Paused);
    EXPECT_TRUE(child<QPushButton>(f, "goButton")->isEnabled());
    press(child<QPushButton>(f, "goButton"));
    press(child<QPushButton>(f, "stopButton"));
    EXPECT_FALSE(show->normal().playing);
    press(child<QPushButton>(f, "goButton"));
    press(child<QPushButton>(f, "fadeButton"));
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
}
