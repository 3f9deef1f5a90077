// The main window acts on the cue the operator sees and never harms the show file: keys,
// Delete, activations, the editor's defaults, odd and read-only cue files, settings.
#include "command_guard.h"
#include "fixtures.h"
#include "record_fixture.h"
#include "show_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace tambrel::audio;

namespace {

class WindowFaults : public ShowFixture {
  protected:
    std::vector<CueFields> numbered(int n, const QString& sound) {
        std::vector<CueFields> cues(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            cues[size_t(i)].text = QStringLiteral("Cue %1").arg(i + 1);
            cues[size_t(i)].file = sound;
        }
        return cues;
    }
    // The activation that a returning operator or a closing message box causes, with its
    // first selection half a second later.
    void activate() {
        form->onActivated();
        if (child<QTimer>(*form, "firstSelectionTimer")->isActive()) form->selectFirstCue();
    }
};

} // namespace

// Keys that start no command leave the selection where it is; Delete removes the cue its
// question names.
TEST_F(WindowFaults, TypingMovesNothingAndDeleteRemovesTheNamedCue) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openShow(numbered(5, t));
    select(0);
    for (const auto& [key, text] : {std::pair{Qt::Key_3, QString("3")},
                                    {Qt::Key_Period, "."},
                                    {Qt::Key_PageDown, ""},
                                    {Qt::Key_End, ""},
                                    {Qt::Key_C, "c"}}) {
        pressKey(child<QTableView>(f, "cueList"), key, Qt::NoModifier, text);
        EXPECT_EQ(f.selectedRow(), 0) << text.toStdString();
        EXPECT_EQ(show->currentCue(), 0);
    }
    select(2);
    dialogs.answers = {true};
    f.deleteCue();
    EXPECT_EQ(dialogs.messages.last(), "Delete Cue #3?");
    EXPECT_EQ(f.rowCount(), 4);
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 2, 2), "Cue 4");
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 1, 2), "Cue 2");
}

// Rows left on screen from another show: Delete refuses a row the file does not hold, and a
// cut never makes the file longer.
TEST_F(WindowFaults, DeleteNeverGrowsTheFile) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openShow(numbered(3, t));
    writeFile(file("empty.cue"), QByteArray());
    dialogs.files = {file("empty.cue")};
    f.openCueFile();
    ASSERT_EQ(f.rowCount(), 3); // the old rows stay on screen
    f.selectRow(1);
    dialogs.answers = {true};
    f.deleteCue();
    EXPECT_EQ(QFileInfo(file("empty.cue")).size(), 0);
    EXPECT_TRUE(cues->file().isOpen());
}

// Shift with a key in the list: the list ignores it, the window's handler acts.
TEST_F(WindowFaults, ShiftKeysReachTheWindow) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow(numbered(2, t));
    select(0);
    pressKey(child<QTableView>(f, "cueList"), Qt::Key_P, Qt::ShiftModifier, "P");
    EXPECT_TRUE(show->normal().playing);
    pressKey(child<QTableView>(f, "cueList"), Qt::Key_S, Qt::ShiftModifier, "S");
    EXPECT_FALSE(show->normal().playing);
}

// Returning to the window (from another application, a dialog, a message) never moves the
// selection, loads a cue, starts one or repeats a message: only the first activation opens
// the show and selects cue 1.
TEST_F(WindowFaults, ActivationNeverStopsStartsOrNagsAboutCueOne) {
    const QString t = tone("t.wav", 4.0);
    std::vector<CueFields> cues = numbered(3, t);
    MainWindow& f = openShow(cues);
    select(1);
    f.run({CommandId::Go});
    ASSERT_TRUE(show->normal().playing);
    activate();
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(f.selectedRow(), show->currentCue());
    f.run({CommandId::StopAll});

    // Cue 1 idle, auto-play, or with its file missing: still nothing moves.
    cues[0].autoplay = true;
    cues[1].file = file("gone.wav");
    writeShow(showPath(), cues);
    f.readCues(showPath());
    f.run({CommandId::Next});
    EXPECT_EQ(show->playCueNumber(), 3);
    dialogs.messages.clear();
    for (int i = 0; i < 5; ++i)
        activate();
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(show->playCueNumber(), 3);
    EXPECT_FALSE(show->normal().playing);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// A message box closing while the editor is open activates the main window: neither the
// selection nor the editor changes.
TEST_F(WindowFaults, ActivationWhileTheEditorIsOpenChangesNothing) {
    const QString t = tone("t.wav", 0.3);
    MainWindow& f = openShow(numbered(3, t));
    select(2);
    f.editCue();
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("Unsaved edit");
    activate();
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(), "Unsaved edit");
    EXPECT_EQ(child<QLabel>(*cueEditor, "cueNumberLabel")->text(), "3");
}

// Add and Insert fill the editor with a new cue's defaults without touching the sound.
TEST_F(WindowFaults, NewCueDefaultsLeaveThePlayingCueAlone) {
    const QString t = tone("t.wav", 3.0);
    std::vector<CueFields> cues = numbered(2, t);
    cues[0].startLeft = cues[0].startRight = 40;
    cues[0].eqGains = {6, 0, 0, 0, -6};
    MainWindow& f = openShow(cues);
    select(0);
    f.run({CommandId::Go});
    float before = 0;
    engine->getAttribute(show->normal().channel, Attribute::Volume, before);
    f.addPressed();
    float after = 0;
    engine->getAttribute(show->normal().channel, Attribute::Volume, after);
    EXPECT_FLOAT_EQ(after, before);
    EXPECT_FLOAT_EQ(after, 0.4f);
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), 40);
    EqParameters band{};
    engine->getEqParameters(show->normal().eq[0], band);
    EXPECT_FLOAT_EQ(band.gain, 6.0f);
}

// A file cut short by a crash (part of a record) is kept at close; only a 0-byte one goes.
TEST_F(WindowFaults, ClosingKeepsAFileHoldingPartOfARecord) {
    writeFile(file("partial.cue"), QByteArray(100, 'x'));
    setting("Settings:AutoOpen", true);
    setting("CueFile:Last", file("partial.cue"));
    start();
    form->onActivated();
    closeWindow();
    EXPECT_EQ(QFileInfo(file("partial.cue")).size(), 100);
}

// A show whose last cue was cut short is opened with its whole cues and the operator is
// told, once; the next cue added takes the part's place.
TEST_F(WindowFaults, ACutShortLastCueIsReportedOnceAndOverwrittenByTheNextCue) {
    const QString t = tone("t.wav", 0.3);
    writeShow(showPath(), numbered(3, t));
    QFile show(showPath());
    ASSERT_TRUE(show.open(QIODevice::Append));
    show.write(QByteArray(100, 'x'));
    show.close();
    setting("CueFile:Last", showPath());
    setting("Settings:AutoOpen", true);
    start();
    form->onActivated();
    child<QTimer>(*form, "firstSelectionTimer")->stop();
    EXPECT_EQ(form->rowCount(), 3);
    EXPECT_EQ(dialogs.messages,
              QStringList({"The cue file show.cue ends with part of a cue (100 bytes after its "
                           "last whole cue), left by an interrupted write or another "
                           "program.\n\rIts 3 whole cues are shown; the part is kept until the "
                           "next cue added takes its place."}));
    form->readCues(showPath());
    EXPECT_EQ(dialogs.messages.size(), 1);
    form->addPressed();
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("New");
    cueEditor->setSoundFileName(t);
    cueEditor->fillFileFields();
    dialogs.answers = {true};
    cueEditor->exitEditor();
    EXPECT_EQ(QFileInfo(showPath()).size(), 4 * 444);
    EXPECT_EQ(form->rowCount(), 4);
}

// A read-only show plays; a command that would write says so and changes nothing.
TEST_F(WindowFaults, AReadOnlyShowPlaysAndRefusesToWrite) {
    const QString t = tone("t.wav", 3.0);
    writeShow(showPath(), numbered(2, t));
    ::chmod(QFile::encodeName(showPath()).constData(), 0444);
    // Permissions do not bind the superuser; the immutable flag does.
    const bool immutable =
        ::geteuid() == 0 && fixtures::run({"chattr", "+i", showPath().toStdString()}) == 0;
    struct Mutable {
        bool on;
        std::string path;
        ~Mutable() {
            if (on) fixtures::run({"chattr", "-i", path});
        }
    } restore{immutable, showPath().toStdString()};
    const QByteArray before = readFile(showPath());
    setting("CueFile:Last", showPath());
    setting("Settings:AutoOpen", true);
    start();
    form->onActivated();
    child<QTimer>(*form, "firstSelectionTimer")->stop();
    if (::access(QFile::encodeName(showPath()).constData(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore file permissions";
    ASSERT_TRUE(cues->loaded());
    EXPECT_TRUE(cues->file().readOnly);
    select(0);
    form->run({CommandId::Go});
    EXPECT_TRUE(show->normal().playing);
    dialogs.answers = {true};
    form->deleteCue();
    EXPECT_TRUE(dialogs.messages.last().contains("read-only"))
        << dialogs.messages.last().toStdString();
    EXPECT_EQ(readFile(showPath()), before);
}

// Odd stored settings: a numeric clock colour converts, a play key of 0 is Space.
TEST_F(WindowFaults, NumericClockColourAndNoPlayKey) {
    setting("Settings:ClkColor", "4294934352"); // 0xFFFF7F50
    setting("Settings:PlayKey", 0);
    start();
    EXPECT_TRUE(child<QLabel>(*form, "clock")->styleSheet().contains("#ffff7f50"));
    EXPECT_EQ(form->settings().playKey, Qt::Key_Space);
    closeWindow();
    EXPECT_EQ(storedSetting("Settings:ClkColor").toString(), "#FFFF7F50");
}

// A relative cue path from the command line is made absolute at once, so moving the
// working folder (the playlist builder does) cannot lose the show.
TEST_F(WindowFaults, ARelativeCuePathSurvivesThePlaylistBuilder) {
    const QString t = tone("t.wav", 0.3);
    writeShow(showPath(), numbered(3, t));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    setting("Settings:AutoOpen", true);
    start({"tambrel", "show.cue"});
    EXPECT_EQ(cues->fileName(), showPath());
    form->onActivated();
    child<QTimer>(*form, "firstSelectionTimer")->stop();
    QDir().mkpath(file("music"));
    writeFile(file("music/a.mp3"), "x");
    dialogs.files = {file("music")};
    form->makePlaylist();
    select(1);
    dialogs.answers = {true};
    form->deleteCue();
    EXPECT_TRUE(cues->loaded());
    EXPECT_EQ(form->rowCount(), 2);
    EXPECT_EQ(readFile(showPath()).size(), 2 * 444);
    QDir::setCurrent(previous);
}

// A hand-made playlist is replaced only when the operator says so.
TEST_F(WindowFaults, ThePlaylistBuilderAsksBeforeReplacingAList) {
    start();
    QDir().mkpath(file("music"));
    writeFile(file("music/a.mp3"), "x");
    writeFile(file("music/playlist.m3u"), "# my order\n/elsewhere/z.mp3\n");
    dialogs.files = {file("music")};
    dialogs.answers = {false};
    form->makePlaylist();
    EXPECT_TRUE(dialogs.messages.last().startsWith("The folder already holds a playlist"));
    EXPECT_EQ(readFile(file("music/playlist.m3u")), "# my order\n/elsewhere/z.mp3\n");
    dialogs.files = {file("music")};
    dialogs.answers = {true};
    form->makePlaylist();
    EXPECT_EQ(readFile(file("music/playlist.m3u")), (file("music/a.mp3") + "\n").toUtf8());
}

// The first selection that an activation started fires while the editor is open (the
// operator opened it within the half second): the editor keeps the operator's cue.
TEST_F(WindowFaults, TheFirstSelectionLeavesAnOpenEditorAlone) {
    const QString t = tone("t.wav", 0.3);
    writeShow(showPath(), numbered(3, t));
    setting("CueFile:Last", showPath());
    setting("Settings:AutoOpen", true);
    MainWindow& f = start();
    f.onActivated();
    ASSERT_TRUE(child<QTimer>(f, "firstSelectionTimer")->isActive());
    select(2);
    f.addPressed();
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("New cue");
    f.selectFirstCue();
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "cueTextEdit")->text(), "New cue");
    EXPECT_EQ(cueEditor->windowTitle(), "Adding a new Cue");
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(f.selectedRow(), 2);
}

// The one error boundary: the error is put right first, then shown once; the command reports
// it failed, and an error while putting it right does not hide the first.
TEST(CommandGuard, AnErrorIsShownOnceAfterItIsPutRight) {
    ScriptedDialogs dialogs;
    QStringList steps;
    EXPECT_TRUE(RunCommand(dialogs, [&] { steps << "ran"; }));
    EXPECT_FALSE(RunCommand(
        dialogs, [] { throw std::runtime_error("The cue file is read-only."); },
        [&] {
            steps << "recovered";
            throw std::runtime_error("reading again failed too");
        }));
    EXPECT_EQ(steps, QStringList({"ran", "recovered"}));
    EXPECT_EQ(dialogs.messages, QStringList({"The cue file is read-only."}));
}
