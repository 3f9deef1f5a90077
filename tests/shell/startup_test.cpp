/*
 * Tests the main window's start-up and shut-down against stored settings: a first start on
 * defaults, settings carried across a close and a new start, odd stored values, a cue file named
 * on the command line, and a last cue file that is missing or empty. Each test seeds settings
 * before start(), because the window reads them as it starts. It then checks widgets, the form's
 * settings and the engine, and reads storedSetting() after closeWindow() to see what was written
 * back. onActivated() is called by hand wherever a test needs the activation that loads the last
 * cue file.
 */
#include "app_fixture.h"
#include "record_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

namespace {
// Returns the first checked entry of the device menu, or null when none is checked, as happens
// after a stored device number the menu does not list.
QAction* checkedDevice(MainWindow& f) {
    for (QAction* a : child<QMenu>(f, "deviceMenu")->actions())
        if (a->isChecked()) return a;
    return nullptr;
}
} // namespace

TEST_F(AppFixture, FirstStartWithEmptySettingsUsesEveryDefault) {
    // A null Device value stands for a setting that was never stored; for it the test expects
    // device 1 and the menu's second entry checked.
    setting("Settings:Device", QVariant());
    MainWindow& f = start();
    EXPECT_EQ(f.geometry().size(), QSize(700, 700));
    EXPECT_EQ(f.pos(), QPoint(100, 100));
    EXPECT_TRUE(child<QCheckBox>(f, "levelsLinked")->isChecked());
    EXPECT_FALSE(child<QAction>(f, "autoOpenAction")->isChecked());
    EXPECT_TRUE(child<QAction>(f, "playKeySpaceAction")->isChecked());
    EXPECT_FALSE(child<QAction>(f, "playKeyReturnAction")->isChecked());
    EXPECT_EQ(form->settings().playKey, Qt::Key_Space);
    EXPECT_EQ(form->settings().fadeSeconds, 10);
    EXPECT_EQ(form->settings().outputDevice, 1);
    EXPECT_EQ(child<QMenu>(f, "deviceMenu")->actions().indexOf(checkedDevice(f)), 1);
    EXPECT_EQ(engine->masterLevel(), 100.0f); // the setting goes to the library unscaled
    EXPECT_EQ(f.windowTitle(), "Tambrel - Please Open your Cue file");
    EXPECT_TRUE(child<QLabel>(f, "clock")->styleSheet().contains("#ffff7f50")); // coral
    EXPECT_FALSE(cues->loaded());
    EXPECT_FALSE(show->normal().cueIndex);
    EXPECT_FALSE(show->background().cueIndex);
    // Without auto-open, activation loads nothing and the cue list stays disabled.
    f.onActivated();
    EXPECT_FALSE(cues->loaded());
    EXPECT_FALSE(child<QGroupBox>(f, "cueListPanel")->isEnabled());
    EXPECT_TRUE(dialogs.messages.isEmpty() ||
                dialogs.messages.front().startsWith("Can't initialize")); // no speakers here
}

TEST_F(AppFixture, SettingsSurviveACloseAndANewStart) {
    MainWindow& f = start();
    f.move(140, 120);
    f.resize(800, 700);
    child<QCheckBox>(f, "levelsLinked")->setChecked(false);
    child<QAction>(f, "autoOpenAction")->setChecked(true);
    child<QAction>(f, "playKeyReturnAction")->trigger();
    child<QMenu>(f, "fontFamilyMenu")->actions().at(1)->trigger(); // Courier New
    child<QMenu>(f, "fontSizeMenu")->actions().at(3)->trigger();   // 18
    child<QMenu>(f, "deviceMenu")->actions().at(1)->trigger();
    EXPECT_EQ(dialogs.messages.last(),
              "Device change will be effective when Tambrel is restarted.");
    // Choosing a device is announced for the next start, and the settings read 1 both here and
    // after the new start.
    EXPECT_EQ(form->settings().outputDevice, 1);
    restart();
    MainWindow& g = *form;
    EXPECT_EQ(g.pos(), QPoint(140, 120));
    EXPECT_EQ(g.size(), QSize(800, 700));
    EXPECT_FALSE(child<QCheckBox>(g, "levelsLinked")->isChecked());
    EXPECT_TRUE(child<QAction>(g, "autoOpenAction")->isChecked());
    EXPECT_TRUE(child<QAction>(g, "playKeyReturnAction")->isChecked());
    EXPECT_EQ(form->settings().playKey, Qt::Key_Return);
    EXPECT_EQ(child<QTableView>(g, "cueList")->font().family(), "Courier New");
    EXPECT_EQ(child<QTableView>(g, "cueList")->font().pointSize(), 18);
    EXPECT_EQ(form->settings().outputDevice, 1);
    // The font is stored as its family, its point size and a trailing 0.
    EXPECT_EQ(storedSetting("Settings:Font").toString(), "Courier New,18,0");
    EXPECT_EQ(storedSetting("Settings:ClkColor").toString(), "Coral");
}

// Closing while maximised must not overwrite the stored normal geometry: the width stays 900 and
// Top is still never stored.
TEST_F(AppFixture, MaximisedCloseKeepsThePreviousGeometry) {
    setting("Settings:Width", 900);
    MainWindow& f = start();
    f.setWindowState(Qt::WindowMaximized);
    closeWindow();
    EXPECT_EQ(storedSetting("Settings:Width").toInt(), 900);
    EXPECT_FALSE(storedSetting("Settings:Top").isValid());
}

// Even after the window is destroyed, nothing from this session may be stored, because
// exitProgram() ends without the saving that a close does.
TEST_F(AppFixture, ExitWritesNoSettings) {
    MainWindow& f = start();
    f.move(300, 300);
    f.exitProgram();
    form.reset();
    EXPECT_FALSE(storedSetting("Settings:Top").isValid());
    EXPECT_FALSE(storedSetting("Settings:AutoOpen").isValid());
}

// Each stored value is wrong in its own way and each must fall back: the colour to coral, play key
// 65 to Space, a non-number Top to 100, and device 999 to no checked menu entry. The Arial family
// is kept despite its bad size, and the string 37 is read as the number 37.
TEST_F(AppFixture, OddStoredValuesFallBackWithoutHarm) {
    setting("Settings:ClkColor", "not a colour");
    setting("Settings:PlayKey", 65);
    setting("Settings:Top", "garbage");
    setting("Settings:Font", "Arial,huge,3");
    setting("Settings:Device", 999);
    setting("Settings:BassLevel", "37");
    MainWindow& f = start();
    EXPECT_EQ(engine->masterLevel(), 37.0f);
    EXPECT_TRUE(child<QLabel>(f, "clock")->styleSheet().contains("#ffff7f50"));
    EXPECT_TRUE(child<QAction>(f, "playKeySpaceAction")->isChecked());
    EXPECT_EQ(form->settings().playKey, Qt::Key_Space); // a key the menu never offered
    EXPECT_EQ(f.y(), 100);
    EXPECT_EQ(child<QTableView>(f, "cueList")->font().family(), "Arial");
    EXPECT_EQ(checkedDevice(f), nullptr);
    // A device that is not there: the operator is told which, and the system default plays
    // (where this machine has none, the start-up failure follows).
    EXPECT_EQ(dialogs.messages.value(0),
              "The output device number 999 cannot be opened (it may be unplugged).\n\rTambrel "
              "uses the system default output instead; choose another device in the Options menu.");
    // A single message means the system default output opened; a second message is the start-up
    // failure on a machine with no output.
    const bool defaultPlays = dialogs.messages.size() == 1;
    if (!defaultPlays) {
        EXPECT_EQ(dialogs.messages.value(1),
                  "Can't initialize the default sound card!\n\rPlease check "
                  "your hardware configuration and restart.");
    }
    closeWindow();
    EXPECT_EQ(storedSetting("Settings:PlayKey").toInt(), 32); // the key the window played by
    // The device number is written back as it was read, even though it could not be opened.
    EXPECT_EQ(storedSetting("Settings:Device").toInt(), 999);
}

// An ARGB string appears in lower case in the clock's style sheet but is stored back exactly as
// given.
TEST_F(AppFixture, ArgbClockColourIsKept) {
    setting("Settings:ClkColor", "#FF00FF00");
    MainWindow& f = start();
    EXPECT_TRUE(child<QLabel>(f, "clock")->styleSheet().contains("#ff00ff00"));
    closeWindow();
    EXPECT_EQ(storedSetting("Settings:ClkColor").toString(), "#FF00FF00");
}

// A file named on the command line takes the place of CueFile:Last, but it is read only when
// auto-open is on. The title names it only after cue 1 has been selected.
TEST_F(AppFixture, CommandLineFileIsReadWithAutoOpenAndSavedAsLast) {
    writeFile(file("cmd.cue"), records({1, 2, 3}));
    setting("CueFile:Last", file("other.cue"));
    start({"tambrel", file("cmd.cue")});
    form->onActivated();
    EXPECT_FALSE(cues->loaded()); // "Auto Open Cue File" is off
    EXPECT_EQ(form->rowCount(), 0);
    EXPECT_EQ(cues->fileName(), file("cmd.cue"));

    child<QAction>(*form, "autoOpenAction")->setChecked(true);
    restart({"tambrel", file("cmd.cue")});
    form->onActivated();
    EXPECT_TRUE(cues->loaded());
    EXPECT_EQ(form->rowCount(), 3);
    EXPECT_TRUE(child<QGroupBox>(*form, "cueListPanel")->isEnabled());
    // The title names the show only once cue 1 is ready for GO.
    EXPECT_TRUE(child<QTimer>(*form, "firstSelectionTimer")->isActive());
    EXPECT_NE(form->windowTitle(), "Tambrel - using cmd.cue");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    form->selectFirstCue();
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_EQ(form->windowTitle(), "Tambrel - using cmd.cue");
    closeWindow();
    EXPECT_EQ(storedSetting("CueFile:Last").toString(), file("cmd.cue"));
}

// The test runs once with a missing file and once with a folder. Each has its own message, which
// must appear exactly once across three activations, with nothing loaded.
TEST_F(AppFixture, MissingLastFileIsReportedOnceAtTheFirstActivation) {
    const QString missing =
        "Could not find previous Cue file. Please use the menu option to locate your file.";
    setting("Settings:AutoOpen", true);
    // A folder is not called missing: it gets a message of its own, as often.
    const QString folderMessage = "The cue file " + dir.path() + " is a folder, not a cue file.";
    for (const auto& [bad, expected] :
         {std::pair{file("missing.cue"), missing}, std::pair{dir.path(), folderMessage}}) {
        const QString& message = expected;
        dialogs.messages.clear();
        setting("CueFile:Last", bad);
        start();
        form->onActivated();
        form->onActivated(); // the activation that closing the message causes
        EXPECT_EQ(dialogs.messages.count(message), 1) << bad.toStdString();
        form->onActivated(); // a later return to the window says nothing more
        EXPECT_EQ(dialogs.messages.count(message), 1);
        EXPECT_EQ(form->windowTitle(), "Tambrel - Please Open your Cue file");
        EXPECT_FALSE(cues->loaded());
        stop();
    }
}

// A cue file that is still empty at close is removed, and the stored last file is cleared along
// with it.
TEST_F(AppFixture, AnEmptyCueFileIsDeletedAtClose) {
    writeFile(file("empty.cue"), QByteArray());
    setting("Settings:AutoOpen", true);
    setting("CueFile:Last", file("empty.cue"));
    start();
    form->onActivated();
    EXPECT_TRUE(cues->loaded());
    closeWindow();
    EXPECT_FALSE(QFile::exists(file("empty.cue")));
    EXPECT_EQ(storedSetting("CueFile:Last").toString(), "");
}
