#include "about_window.h"
#include "record_fixture.h"
#include "show_fixture.h"

#include <QStandardPaths>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

using namespace tambrel::audio;

namespace {

class ShowFiles : public ShowFixture {
  protected:
    // The sound file of cue i of the show at `path`, as stored.
    QString soundAt(const QString& path, int i) {
        const QByteArray r = readFile(path).mid(i * 444, 444);
        CueRecordBytes b{};
        std::memcpy(b.data(), r.constData(), 444);
        return CueFromRecord(DecodeCueRecord(b), LegacyCodec("CP1252")).settings.soundFile;
    }
    void writeText(const QString& path, const QByteArray& text) { writeFile(path, text); }
};

CueFields cueFor(const QString& file, AdvanceMode advance = AdvanceMode::None) {
    CueFields c;
    c.file = file;
    c.advance = advance;
    return c;
}

} // namespace

// A new show is an empty cue file made under the operator's name and opened, ready for Add; an
// existing file is never emptied: it is opened as it is after a Yes, left alone after a No.
TEST_F(ShowFiles, NewCueFileMakesAnEmptyShowAndNeverEmptiesAnExistingOne) {
    const QString t = tone("t.wav", 0.5);
    writeShow(file("old.cue"), {cueFor(t), cueFor(t)});
    const QByteArray old = readFile(file("old.cue"));
    start();
    dialogs.files = {file("tonight")};
    child<QAction>(*form, "newCueFileAction")->trigger();
    EXPECT_EQ(dialogs.titles.last(), "New Cue File");
    ASSERT_TRUE(QFileInfo::exists(file("tonight.cue")));
    EXPECT_EQ(QFileInfo(file("tonight.cue")).size(), 0);
    EXPECT_EQ(form->windowTitle(), "Tambrel - using tonight.cue");
    EXPECT_TRUE(child<QGroupBox>(*form, "cueListPanel")->isEnabled());
    EXPECT_EQ(cues->cueCount(), 0);

    for (const bool open : {false, true}) {
        dialogs.files = {file("old.cue")};
        dialogs.answers = {open};
        form->newCueFile();
        EXPECT_EQ(dialogs.messages.last(), "The file " + file("old.cue") +
                                               " already exists. Would you like to open it as "
                                               "it is? Nothing in it is changed.");
        EXPECT_EQ(readFile(file("old.cue")), old);
        EXPECT_EQ(form->windowTitle(),
                  open ? "Tambrel - using old.cue" : "Tambrel - using tonight.cue");
        EXPECT_EQ(cues->cueCount(), open ? 2 : 0);
    }

    // The dialog starts in the open show's folder and suggests no name.
    EXPECT_EQ(dialogs.folders.last(), dir.path() + "/");

    dialogs.files = {file("no-such-folder/new.cue")};
    form->newCueFile();
    EXPECT_TRUE(dialogs.messages.last().startsWith(
        "The cue file " + file("no-such-folder/new.cue") + " cannot be made: "));
    EXPECT_EQ(form->windowTitle(), "Tambrel - using old.cue");
}

TEST_F(ShowFiles, OpenExistingFileReadsAndSelectsTheFirstCue) {
    const QString t = tone("t.wav", 0.5);
    writeShow(file("three.cue"), {cueFor(t), cueFor(t), cueFor(t)});
    writeFile(file("empty.cue"), QByteArray());
    start();
    dialogs.files = {file("three.cue")};
    form->openCueFile();
    EXPECT_EQ(dialogs.titles.last(), "Select Cue file");
    EXPECT_TRUE(child<QGroupBox>(*form, "cueListPanel")->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Tambrel - using three.cue");
    EXPECT_EQ(form->rowCount(), 3);
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_EQ(child<QPushButton>(*form, "goButton")->text(), "&Play #1");

    dialogs.files = {file("empty.cue")};
    form->openCueFile();
    EXPECT_EQ(form->rowCount(), 3); // the old rows stay on screen
    EXPECT_EQ(form->windowTitle(), "Tambrel - using empty.cue");
    EXPECT_EQ(cues->fileName(), file("empty.cue"));

    dialogs.files = {file("missing.cue")};
    form->openCueFile();
    EXPECT_EQ(dialogs.messages.last(),
              "Could not find previous Cue file. Please use the menu option to locate your file.");
    EXPECT_FALSE(child<QGroupBox>(*form, "cueListPanel")->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Tambrel - using empty.cue");
    EXPECT_EQ(cues->fileName(), file("missing.cue"));
}

TEST_F(ShowFiles, BackupWithoutSoundsCopiesOnlyTheCueFile) {
    const QString t = tone("t.wav", 0.3);
    openShow({cueFor(t), cueFor(t)});
    const QByteArray working = readFile(showPath());
    dialogs.answers = {false};
    dialogs.files = {file("copy.cue")};
    form->backupShow();
    EXPECT_EQ(dialogs.messages.first(), "Would you like to copy all the sound files as well?\rThe "
                                        "backup Cue File will be changed accordingly.");
    EXPECT_EQ(dialogs.titles.last(), "Backup File Location and Name");
    EXPECT_EQ(readFile(file("copy.cue")), working);
    EXPECT_EQ(cues->file().path, showPath());
    EXPECT_TRUE(cues->file().isOpen());
    EXPECT_EQ(dialogs.folders.last(), dir.path() + "/"); // the show's folder
    EXPECT_EQ(dialogs.messages.last(), "The backup was written to " + file("copy.cue") + ".");

    // A name without an extension gets ".cue", so that the Open dialog lists it.
    dialogs.answers = {false};
    dialogs.files = {file("named")};
    form->backupShow();
    EXPECT_EQ(readFile(file("named.cue")), working);
    EXPECT_FALSE(QFileInfo::exists(file("named")));
    EXPECT_EQ(dialogs.messages.last(), "The backup was written to " + file("named.cue") + ".");

    // Onto an existing backup: it is replaced.
    writeFile(file("copy.cue"), "old");
    dialogs.answers = {false};
    dialogs.files = {file("copy.cue")};
    form->backupShow();
    EXPECT_EQ(readFile(file("copy.cue")), working);

    // The working file under any of its names is refused, and stays whole.
    QFile::link(dir.path(), file("linked"));
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const QString& same : {showPath(), QString("show.cue"), dir.path() + "//show.cue",
                                file("linked/show.cue"), dir.path() + "/./show.cue"}) {
        dialogs.answers = {false};
        dialogs.files = {same};
        form->backupShow();
        EXPECT_EQ(dialogs.messages.last(),
                  "To be a backup, the new file must either have a different "
                  "name or location. Please try again.")
            << same.toStdString();
        EXPECT_EQ(readFile(showPath()), working) << same.toStdString();
    }
    QDir::setCurrent(previousFolder);
}

TEST_F(ShowFiles, BackupWithSoundsCopiesThemAndRewritesTheCopy) {
    const QString a = tone("a.wav", 0.3), b = tone("b.wav", 0.3, 660);
    openShow({cueFor(a), cueFor(b)});
    const QByteArray working = readFile(showPath());
    QDir().mkpath(file("backup"));
    dialogs.answers = {true};
    dialogs.files = {file("backup/show copy.cue")};
    form->backupShow();
    EXPECT_TRUE(QFile::exists(file("backup/a.wav")));
    EXPECT_TRUE(QFile::exists(file("backup/b.wav")));
    EXPECT_EQ(soundAt(file("backup/show copy.cue"), 0), file("backup/a.wav"));
    EXPECT_EQ(soundAt(file("backup/show copy.cue"), 1), file("backup/b.wav"));
    EXPECT_EQ(readFile(showPath()), working);
    EXPECT_EQ(cues->file().path, showPath());

    // Again into the same folder: the first copies are never overwritten; the new ones get
    // names of their own.
    dialogs.answers = {true};
    dialogs.files = {file("backup/second.cue")};
    form->backupShow();
    EXPECT_EQ(soundAt(file("backup/second.cue"), 0), file("backup/a (2).wav"));
    EXPECT_TRUE(QFile::exists(file("backup/a (2).wav")));
    EXPECT_TRUE(cues->file().isOpen());
    EXPECT_EQ(cues->file().path, showPath());
    EXPECT_EQ(readFile(showPath()), working);
}

// A playlist cue's items go into the backup too, and the backup's playlist lists the copies
// (comments kept, a missing item reported and left as it was), so the show plays elsewhere.
TEST_F(ShowFiles, BackupWithSoundsTakesAPlaylistsItemsAlong) {
    QDir().mkpath(file("music"));
    const QString a = tone("music/a.wav", 0.3), b = tone("music/b.wav", 0.3, 660);
    writeText(file("music/list.m3u"),
              ("#EXTM3U\n" + a + "\n#EXTINF:1,B\n" + b + "\n" + file("gone.wav") + "\n").toUtf8());
    openShow({cueFor(a), cueFor(file("music/list.m3u"))});
    QDir().mkpath(file("backup"));
    dialogs.answers = {true};
    dialogs.files = {file("backup/show.cue")};
    form->backupShow();
    EXPECT_EQ(soundAt(file("backup/show.cue"), 1), file("backup/list.m3u"));
    EXPECT_EQ(QString::fromUtf8(readFile(file("backup/list.m3u"))).toStdString(),
              ("#EXTM3U\n" + file("backup/a.wav") + "\n#EXTINF:1,B\n" + file("backup/b.wav") +
               "\n" + file("gone.wav") + "\n")
                  .toStdString());
    EXPECT_EQ(readFile(file("backup/b.wav")), readFile(b));
    EXPECT_TRUE(dialogs.messages.contains("Sound file missing, not copied: " + file("gone.wav")));
    // The backup's playlist plays its copies.
    QFile::remove(a);
    QFile::remove(b);
    dialogs.files = {file("backup/show.cue")};
    form->openCueFile();
    select(1);
    form->run({CommandId::Go});
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
}

// One sound file shared by two cues is copied once; two different files of one name get
// two names; a missing one is reported and keeps its path.
TEST_F(ShowFiles, BackupCopiesASharedSoundOnceAndKeepsSameNamedSoundsApart) {
    QDir().mkpath(file("one"));
    QDir().mkpath(file("two"));
    const QString shared = tone("one/bell.wav", 0.3);
    const QString other = tone("two/bell.wav", 0.3, 880);
    openShow({cueFor(shared), cueFor(other), cueFor(shared), cueFor(file("gone.wav"))});
    QDir().mkpath(file("backup"));
    dialogs.answers = {true};
    dialogs.files = {file("backup/show.cue")};
    form->backupShow();
    const QString target = file("backup/show.cue");
    EXPECT_EQ(soundAt(target, 0), file("backup/bell.wav"));
    EXPECT_EQ(soundAt(target, 1), file("backup/bell (2).wav"));
    EXPECT_EQ(soundAt(target, 2), file("backup/bell.wav"));
    EXPECT_EQ(soundAt(target, 3), file("gone.wav"));
    EXPECT_EQ(readFile(file("backup/bell.wav")), readFile(shared));
    EXPECT_EQ(readFile(file("backup/bell (2).wav")), readFile(other));
    EXPECT_TRUE(dialogs.messages.contains("Sound file missing, not copied: " + file("gone.wav")));
    EXPECT_EQ(dialogs.progressTexts.size(), 1);
    EXPECT_EQ(dialogs.lastProgress, 1000);
}

// Cancel, or a path the backup cue file cannot hold: nothing is written, nothing is left
// half-done, and the working file is open and unchanged.
TEST_F(ShowFiles, ACancelledOrRefusedBackupLeavesNothingBehind) {
    const QString big = tone("big.wav", 30.0);
    openShow({cueFor(big)});
    const QByteArray working = readFile(showPath());
    QDir().mkpath(file("backup"));
    dialogs.answers = {true};
    dialogs.files = {file("backup/show.cue")};
    dialogs.cancelAfterChecks = 0;
    form->backupShow();
    EXPECT_EQ(dialogs.messages.last(), "The backup was cancelled. Nothing was written.");
    EXPECT_EQ(QDir(file("backup")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(cues->file().isOpen());
    EXPECT_EQ(readFile(showPath()), working);

    // A folder name the cue file's code page cannot write.
    dialogs.cancelAfterChecks = -1;
    const QString foreign = file(QString::fromUtf8("\xd0\xb6\xd0\xb8\xd0\xb2"));
    QDir().mkpath(foreign);
    dialogs.answers = {true};
    dialogs.files = {foreign + "/show.cue"};
    form->backupShow();
    EXPECT_TRUE(dialogs.messages.last().startsWith("The backup cue file cannot hold the path"));
    EXPECT_EQ(QDir(foreign).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(readFile(showPath()), working);
}

TEST_F(ShowFiles, QuickCueCheckReportsEachMissingFile) {
    const QString t = tone("t.wav", 0.3);
    openShow(
        {cueFor(t), cueFor(file("gone2.wav")), cueFor(t), cueFor(t), cueFor(file("gone5.wav"))});
    dialogs.messages.clear();
    form->quickCueCheck();
    EXPECT_EQ(dialogs.messages,
              QStringList({"Sound file missing for Cue #2", "Sound file missing for Cue #5"}));
    // The highlight is back on the cue that GO plays.
    EXPECT_EQ(form->selectedRow(), show->currentCue());
}

// Every playable format, in the order of the names as a person reads them, folders and
// other files left out; the count is told and the next new cue starts with the list.
TEST_F(ShowFiles, PlaylistBuilderListsEverySoundFileInNaturalOrder) {
    const QString folder = file("music");
    QDir().mkpath(folder + "/more.mp3");
    for (const char* name : {"10 end.wav", "2 two.flac", "01 one.mp3", "03 three.opus",
                             "04 four.OGG", "notes.txt", "05 five.oga"})
        writeFile(folder + "/" + name, "x");
    start();
    const QString before = QDir::currentPath();
    for (int run = 0; run < 2; ++run) {
        dialogs.answers = {true}; // the second run replaces the first list
        dialogs.files = {folder};
        form->makePlaylist();
    }
    EXPECT_EQ(dialogs.messages.first(),
              "The next screen will let you select the directory where the sound "
              "files are now and the playlist file will be saved.");
    EXPECT_EQ(dialogs.titles.last(), "Select source directory of the files");
    EXPECT_TRUE(
        dialogs.messages.last().startsWith("6 sound files listed in " + folder + "/playlist.m3u."));
    QStringList expected;
    for (const char* name :
         {"01 one.mp3", "2 two.flac", "03 three.opus", "04 four.OGG", "05 five.oga", "10 end.wav"})
        expected << folder + "/" + name;
    EXPECT_EQ(QString::fromUtf8(readFile(folder + "/playlist.m3u")).toStdString(),
              (expected.join("\n") + "\n").toStdString());
    EXPECT_EQ(QDir::currentPath(), before);
    form->addPressed();
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "soundPathEdit")->text() +
                  child<QLineEdit>(*cueEditor, "soundFileEdit")->text(),
              folder + "/playlist.m3u");
    cueEditor->reject();
    form->addPressed(); // only the first new cue after the list
    EXPECT_EQ(child<QLineEdit>(*cueEditor, "soundFileEdit")->text(), "");
    cueEditor->reject();

    // Nothing matches: no playlist is left.
    QDir().mkpath(file("empty"));
    dialogs.files = {file("empty")};
    form->makePlaylist();
    EXPECT_FALSE(QFile::exists(file("empty/playlist.m3u")));
    EXPECT_EQ(dialogs.messages.last(), "The folder holds no sound file. No playlist was made.");
    dialogs.files = {QString()};
    form->makePlaylist(); // cancelled: nothing happens
}

TEST_F(ShowFiles, PlaylistPlaysEveryItemThenAdvances) {
    const QString a = tone("a.wav", 0.3, 440), b = tone("b.wav", 0.3, 550),
                  c = tone("c.wav", 0.3, 660);
    // Another program's playlist: header, comments, a blank line and CRLF line ends.
    writeText(file("list.m3u"), ("#EXTM3U\r\n#EXTINF:1,A\r\n" + a + "\r\n\r\n#EXTINF:1,B\r\n" + b +
                                 "\r\n" + c + "\r\n#EXTINF:0,trailing comment\r\n")
                                    .toUtf8());
    MainWindow& f = openShow({cueFor(file("list.m3u"), AdvanceMode::NextAtEnd), cueFor(a)});
    select(0);
    EXPECT_TRUE(show->playlistCue());
    EXPECT_EQ(child<QPushButton>(f, "goButton")->text(), "&Play #1");
    f.run({CommandId::Go});
    Handle first = show->normal().channel;
    // Lowering the level during item 1 carries over to items 2 and 3.
    child<QCheckBox>(f, "levelsLinked")->setChecked(true);
    child<QSlider>(f, "levelLeft")->setValue(50);
    ASSERT_TRUE(waitFor([&] { return show->normal().channel != first; }));
    float volume = 0;
    engine->getAttribute(show->normal().channel, Attribute::Volume, volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(cues->sounding(0));
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }, 5000));
    EXPECT_FALSE(cues->sounding(0));
    ASSERT_TRUE(waitFor([&] { return show->currentCue() == 1; }));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ShowFiles, ManualIsCopiedToTheTemporaryFolder) {
    start();
    const QString manual = ManualSourcePath("Tambrel.pdf");
    ASSERT_TRUE(QFile::exists(manual)) << manual.toStdString();
    const QByteArray oldTmp = qgetenv("TMP"), oldTmpdir = qgetenv("TMPDIR"),
                     oldTemp = qgetenv("TEMP");
    qunsetenv("TMP");
    qunsetenv("TEMP");
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM_THEME", "none");
    EXPECT_EQ(TemporaryFolder(), dir.path());
    writeFile(file("open.pdf"), "stale");
    form->openDocument("Tambrel.pdf");
    EXPECT_EQ(readFile(file("open.pdf")), readFile(manual));
    qunsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolder(), "/tmp");
    form->openDocument("Tambrel.pdf");
    EXPECT_EQ(readFile("/tmp/open.pdf"), readFile(manual));
    // This machine has no PDF viewer: the operator is told where the manual is.
    if (QStandardPaths::findExecutable("xdg-open").isEmpty()) {
        EXPECT_EQ(dialogs.messages.last(),
                  "No PDF viewer is set up on this computer, so the manual cannot be shown "
                  "here. Open it with any PDF reader:\n\r" +
                      manual);
    }
    form->openDocument("NoSuchManual.pdf");
    EXPECT_TRUE(dialogs.messages.last().startsWith("Cannot open the manual"));
    qputenv("TMP", oldTmp);
    qputenv("TMPDIR", oldTmpdir);
    qputenv("TEMP", oldTemp);
}

TEST_F(ShowFiles, AboutWindowShowsTheBuildVersionAndUnderlinesTheMaker) {
    QCoreApplication::setApplicationVersion("9.8.7");
    AboutWindow about;
    EXPECT_EQ(about.windowTitle(), "About Tambrel");
    EXPECT_EQ(child<QLabel>(about, "versionLabel")->text(), "Version: 9.8.7");
    EXPECT_EQ(child<QPushButton>(about, "closeButton")->text(), "Close");
    EXPECT_FALSE(child<QLabel>(about, "makerLink")->font().underline());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(child<QLabel>(about, "makerLink"), &enter);
    EXPECT_TRUE(child<QLabel>(about, "makerLink")->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(child<QLabel>(about, "makerLink"), &leave);
    EXPECT_FALSE(child<QLabel>(about, "makerLink")->font().underline());
}
