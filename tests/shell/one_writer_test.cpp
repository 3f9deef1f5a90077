// One writer per show: a second copy of the program on an open show is told who holds it and
// reads it only; once the first copy has closed the show, the second may write again. A lock
// left behind by a copy that is gone is taken over.
#include "record_fixture.h"
#include "show_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTableWidget>

namespace {

class OneWriter : public ShowFixture {
  protected:
    // A second copy: its own state, sound library, controller, window and dialogs.
    struct Copy {
        SharedState state;
        tambrel::audio::AudioEngine engine;
        ScriptedDialogs dialogs;
        std::unique_ptr<ShowController> show;
        std::unique_ptr<TForm1> form;
        Copy() {
            state.codec = std::make_unique<LegacyCodec>("CP1252");
            show = std::make_unique<ShowController>(state, engine);
            form = std::make_unique<TForm1>(state, *show, dialogs, QStringList{"tambrel"});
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
    second.form->ReadCues(showPath());
    ASSERT_TRUE(second.state.CueFileLoaded);
    ASSERT_EQ(second.dialogs.messages.size(), 1);
    EXPECT_EQ(second.dialogs.messages[0],
              "The show is open in another copy of Tambrel (process " +
                  QString::number(QCoreApplication::applicationPid()) +
                  " on this computer).\n\rIt is open here for reading only: nothing you change "
                  "can be stored until the other copy closes it.");
    EXPECT_TRUE(second.state.CueDataFile.readOnly);
    second.form->selectRow(1);
    second.form->CueListClicked();
    second.dialogs.answers = {true};
    second.form->btnDeleteClick();
    EXPECT_EQ(readFile(showPath()), before) << "the second copy never writes";
    second.form->ReadCues(showPath()); // told once per show, not at every reading
    EXPECT_EQ(second.dialogs.messages.count(second.dialogs.messages[0]), 1);

    // The first copy closes: the second may write from its next reading on.
    closeWindow();
    stop();
    second.form->ReadCues(showPath());
    EXPECT_FALSE(second.state.CueDataFile.readOnly);
    second.form->selectRow(1);
    second.form->CueListClicked();
    second.dialogs.answers = {true};
    second.form->btnDeleteClick();
    EXPECT_EQ(QFileInfo(showPath()).size(), 2 * 444);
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
    EXPECT_FALSE(state->CueDataFile.readOnly);
}
