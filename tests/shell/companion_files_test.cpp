// The companion through the windows: the editor stores a cue's output with it and Same copies
// it, a backup takes the companion along for its own records, a new show starts without one,
// and an unusable companion is told once when the show opens.
#include "companion_file.h"
#include "companion_fixture.h"
#include "record_fixture.h"
#include "show_fixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

class CompanionFiles : public ShowFixture {
  protected:
    // Gives cue `index` the output `output`, its record as it is.
    void playTo(int index, const char* output) {
        cues->storeCue(index, cues->storedRecords()[size_t(index)], PlaysTo(output));
    }
};

} // namespace

TEST_F(CompanionFiles, TheEditorStoresACuesOutputWithItAndSameCopiesIt) {
    const QString t = tone("t.wav", 0.3);
    openShow({NamedCue("One", t), NamedCue("Two", t), NamedCue("Three", t)});
    playTo(0, "Foyer");

    // Same: the cue above's settings and its output; stored with the cue.
    select(1);
    form->editCue();
    EXPECT_EQ(cueEditor->shownExtras(), CueExtras{});
    child<QPushButton>(*cueEditor, "sameButton")->click();
    EXPECT_EQ(cueEditor->shownExtras(), PlaysTo("Foyer"));
    ASSERT_TRUE(cueEditor->saveCue());
    // Stored again with another text: the output stays.
    select(0);
    cueEditor->showCue(0, cues->cue(0).text, cues->cue(0).settings);
    cueEditor->setMode(EditorMode::Edit, 1);
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("First");
    ASSERT_TRUE(cueEditor->saveCue());
    // A new cue has none of its own.
    select(2);
    cueEditor->showNewCue(EditorMode::Insert, 3, 10);
    child<QLineEdit>(*cueEditor, "cueTextEdit")->setText("New");
    cueEditor->setSoundFileName(t);
    cueEditor->fillFileFields();
    ASSERT_TRUE(cueEditor->saveCue());
    EXPECT_EQ(ShowOnDisk(showPath()), QStringList({"First: Foyer", "Two: Foyer", "New", "Three"}));
}

TEST_F(CompanionFiles, ABackupTakesTheCompanionAlongForItsOwnRecords) {
    const QString a = tone("a.wav", 0.3), b = tone("b.wav", 0.3, 660);
    openShow({NamedCue("A", a), NamedCue("B", b)});
    const ShowOutputs outputs = {{"Mains", 2, 100}, {"Foyer", 1, 40}};
    cues->setOutputs(outputs);
    playTo(1, "Foyer");
    QDir().mkpath(file("backup"));
    dialogs.answers = {true};
    dialogs.files = {file("backup/show.cue")};
    form->backupShow();
    ASSERT_EQ(dialogs.messages.last(),
              "The backup was written to " + file("backup/show.cue") + ".");

    // Its records name the copied sounds; their fingerprints are the companion's.
    QString notice;
    ShowOutputs read;
    EXPECT_EQ(ShowOnDisk(file("backup/show.cue"), &notice, &read), QStringList({"A", "B: Foyer"}));
    EXPECT_EQ(notice, "");
    EXPECT_EQ(read, outputs);
    CueListModel backup{"CP1252"};
    ASSERT_TRUE(OpenCueFile(backup.file(), file("backup/show.cue")));
    backup.read();
    EXPECT_EQ(backup.cue(1).settings.soundFile, file("backup/b.wav"));

    // A show without a companion backs up without one, and a backup it replaces loses the
    // one it had (it would belong to no record of the new backup).
    const QString plain = file("plain.cue");
    writeShow(plain, {NamedCue("P", a)});
    form->openCueFileAt(plain);
    dialogs.answers = {false};
    dialogs.files = {file("plain copy.cue")};
    form->backupShow();
    EXPECT_FALSE(QFileInfo::exists(CompanionPathOf(file("plain copy.cue"))));
    dialogs.answers = {false};
    dialogs.files = {file("backup/show.cue")};
    form->backupShow();
    EXPECT_EQ(ShowOnDisk(file("backup/show.cue"), &notice, &read), QStringList({"P"}));
    EXPECT_EQ(notice, "");
    EXPECT_EQ(read, DefaultShowOutputs());
}

TEST_F(CompanionFiles, ANewShowStartsWithoutACompanion) {
    start();
    const QString earlier = CompanionPathOf(file("tonight.cue"));
    writeFile(earlier, "tambrel-companion 1\noutput 1 50 Foyer\nshow 0 "
                       "a8c7f832281a39c5\nend\n"); // an empty cue file's
    dialogs.files = {file("tonight")};
    child<QAction>(*form, "newCueFileAction")->trigger();
    ASSERT_TRUE(QFileInfo::exists(file("tonight.cue")));
    EXPECT_EQ(cues->outputs(), DefaultShowOutputs());
    EXPECT_FALSE(QFileInfo::exists(earlier));
    const QStringList kept =
        QDir(dir.path()).entryList({"tonight.cue.tambrel.earlier-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(dialogs.messages.contains(
        "The companion file of an earlier show of this name was found beside the new cue "
        "file; it is kept as " +
        QDir::toNativeSeparators(file(kept.front())) + "."));
}

TEST_F(CompanionFiles, AnUnusableCompanionIsToldOnceWhenTheShowOpens) {
    const QString t = tone("t.wav", 0.3);
    writeFile(CompanionPathOf(showPath()), "tambrel-companion 3\n");
    openShow({NamedCue("One", t)});
    const auto told = [&] {
        return dialogs.messages.filter("cannot be used: it was written by another version").size();
    };
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(cues->cueCount(), 1);
    form->readCues(showPath());
    form->openCueFileAt(showPath());
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"show.cue.tambrel.other-version-*"}, QDir::Files).size(),
              1);
}

// A show emptied of its cues goes at close, unless its companion keeps its outputs.
TEST_F(CompanionFiles, AnEmptiedShowWithOutputsIsKeptAtClose) {
    const QString t = tone("t.wav", 0.3);
    openShow({NamedCue("One", t)});
    cues->setOutputs({{"Mains", 2, 100}, {"Foyer", 1, 50}});
    cues->deleteCue(0);
    closeWindow();
    EXPECT_TRUE(QFileInfo::exists(showPath()));
    ShowOutputs outputs;
    EXPECT_EQ(ShowOnDisk(showPath(), nullptr, &outputs), QStringList());
    EXPECT_EQ(outputs, (ShowOutputs{{"Mains", 2, 100}, {"Foyer", 1, 50}}));
}

// Another program inserts a cue while the show is open: the refused change reads the show
// again, and each output stays with its cue.
TEST_F(CompanionFiles, ACueFileChangedUnderTheListKeepsEachOutputWithItsCue) {
    const QString t = tone("t.wav", 0.3);
    openShow({NamedCue("One", t), NamedCue("Two", t)});
    playTo(1, "Foyer");
    writeFile(showPath(), RawRecord::cue(9).bytes() + readFile(showPath()));
    select(0);
    dialogs.answers = {true};
    form->deleteCue();
    EXPECT_TRUE(dialogs.messages.last().contains("was changed by another program"))
        << dialogs.messages.last().toStdString();
    EXPECT_EQ(CuesWithOutputs(*cues), QStringList({"Cue 9", "One", "Two: Foyer"}));
    QString notice;
    EXPECT_EQ(ShowOnDisk(showPath(), &notice), QStringList({"Cue 9", "One", "Two: Foyer"}));
    EXPECT_EQ(notice, "");
}
