// One writer per show: a second copy of the program on an open show is told who holds it and
// reads it only; once the first copy has closed the show, the second may write again. A lock
// left behind by a copy that is gone is taken over. A show changed behind the program is read
// again, never written over, and a write cut short is put back when the show opens.
#include "command_dispatcher.h"
#include "record_fixture.h"
#include "remote_control.h"
#include "show_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTableWidget>

namespace {

class OneWriter : public ShowFixture {
  protected:
    // A second copy: its own cue list, sound library, controller, window and dialogs.
    struct Copy {
        CueListModel cues{"CP1252"};
        tambrel::audio::AudioEngine engine;
        ScriptedDialogs dialogs;
        std::unique_ptr<ShowController> show;
        std::unique_ptr<CommandDispatcher> commands;
        RemoteControl remote;
        std::unique_ptr<MainWindow> form;
        Copy() {
            show = std::make_unique<ShowController>(cues, engine);
            commands = std::make_unique<CommandDispatcher>(*show);
            remote.serve(*show, cues, *commands);
            form = std::make_unique<MainWindow>(cues, *show, *commands, remote, dialogs,
                                                QStringList{"tambrel"});
        }
    };
    std::vector<CueFields> threeCues() {
        const QString t = tone("t.wav", 0.3);
        std::vector<CueFields> cues(3);
        for (CueFields& c : cues)
            c.file = t;
        return cues;
    }
};

} // namespace

TEST_F(OneWriter, ASecondCopyReadsTheShowOnlyUntilTheFirstHasClosedIt) {
    openShow(threeCues());
    const QByteArray before = readFile(showPath());

    Copy second;
    second.form->readCues(showPath());
    ASSERT_TRUE(second.cues.loaded());
    ASSERT_EQ(second.dialogs.messages.size(), 1);
    EXPECT_EQ(second.dialogs.messages[0],
              "The show is open in another copy of Tambrel (process " +
                  QString::number(QCoreApplication::applicationPid()) +
                  " on this computer).\n\rIt is open here for reading only: nothing you change "
                  "can be stored until the other copy closes it.");
    EXPECT_TRUE(second.cues.file().readOnly);
    second.form->chooseCue(1);
    second.dialogs.answers = {true};
    second.form->deleteCue();
    EXPECT_EQ(readFile(showPath()), before) << "the second copy never writes";
    second.form->readCues(showPath()); // told once per show, not at every reading
    EXPECT_EQ(second.dialogs.messages.count(second.dialogs.messages[0]), 1);

    // The first copy closes: the second may write from its next reading on.
    closeWindow();
    stop();
    second.form->readCues(showPath());
    EXPECT_FALSE(second.cues.file().readOnly);
    second.form->chooseCue(1);
    second.dialogs.answers = {true};
    second.form->deleteCue();
    EXPECT_EQ(QFileInfo(showPath()).size(), 2 * 444);
}

// A second copy that opens the show through a symbolic link opens the same file: it reads.
TEST_F(OneWriter, AShowOpenedThroughALinkIsTheSameShow) {
    openShow(threeCues());
    const QString link = QFileInfo(showPath()).absolutePath() + "/link-to-show.cue";
    ASSERT_TRUE(QFile::link(showPath(), link));
    const QByteArray before = readFile(showPath());
    Copy second;
    second.form->readCues(link);
    ASSERT_TRUE(second.cues.loaded());
    EXPECT_TRUE(second.cues.file().readOnly);
    second.form->chooseCue(1);
    second.dialogs.answers = {true};
    second.form->deleteCue();
    EXPECT_EQ(readFile(showPath()), before) << "the second copy never writes";
}

TEST_F(OneWriter, ALockLeftByACopyThatIsGoneIsTakenOver) {
    writeShow(showPath(), threeCues());
    // What a copy killed in the middle of the show leaves: its lock, with a process id that
    // no longer runs.
    QFile lock(showPath() + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483000\ntambrel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    openShow(threeCues());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_FALSE(cues->file().readOnly);
}

TEST_F(OneWriter, AShowChangedBehindTheProgramIsReadAgainNotWrittenOver) {
    MainWindow& form = openShow(threeCues());
    // Another program (an editor, a restore, a sync tool) writes a show of four cues.
    std::vector<CueFields> theirs = threeCues();
    theirs.push_back(theirs[0]);
    for (size_t i = 0; i < theirs.size(); ++i)
        theirs[i].text = QStringLiteral("theirs %1").arg(i + 1);
    writeShow(showPath(), theirs);
    const QByteArray theirBytes = readFile(showPath());

    select(1);
    dialogs.answers = {true};
    form.deleteCue();
    EXPECT_EQ(readFile(showPath()), theirBytes);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.last(),
              "The cue file " + showPath() +
                  " was changed by another program after it was read. Nothing was written: the "
                  "show has been read again from the file. Please check the list and make the "
                  "change again.");
    ASSERT_EQ(form.rowCount(), 4);
    EXPECT_EQ(cellText(child<QTableView>(form, "cueList"), 3, 2), "theirs 4");

    // Read again, the list is the file: the next change is made.
    select(1);
    dialogs.answers = {true};
    form.deleteCue();
    EXPECT_EQ(QFileInfo(showPath()).size(), 3 * 444);
    EXPECT_EQ(cellText(child<QTableView>(form, "cueList"), 1, 2), "theirs 3");
}

TEST_F(OneWriter, AWriteCutShortIsPutBackWhenTheShowOpensAndSaidSo) {
    writeShow(showPath(), threeCues());
    const QByteArray before = readFile(showPath());
    // A copy killed while it wrote through the journal: the file half changed.
    writeFile(showPath() + ".journal", journalOf(before));
    writeFile(showPath(), before.left(444) + QByteArray(500, 'x'));
    setting(QStringLiteral("CueFile:Last"), showPath());
    setting(QStringLiteral("Settings:AutoOpen"), true);
    start();
    MainWindow& form = *this->form;
    form.onActivated();
    EXPECT_EQ(readFile(showPath()), before);
    EXPECT_FALSE(QFile::exists(showPath() + ".journal"));
    EXPECT_EQ(form.rowCount(), 3);
    EXPECT_EQ(dialogs.messages,
              QStringList("A change to the cue file show.cue was cut short (a crash, a power cut "
                          "or a failed write). The show was put back as it was before that "
                          "change, from its journal."));

    // A second copy never mends a journal: the writer may be in the middle of its write.
    writeFile(showPath() + ".journal", journalOf(QByteArray()));
    Copy second;
    second.form->readCues(showPath());
    EXPECT_EQ(readFile(showPath()), before);
    EXPECT_TRUE(QFile::exists(showPath() + ".journal"));
}
