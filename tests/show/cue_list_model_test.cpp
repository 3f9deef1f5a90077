// The cue list: every edit is in the file before it is in the rows, the rows change one by
// one (no refill), and a refused write leaves both as they were.
#include "cue_list_model.h"
#include "new_cue.h"
#include "record_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class CueListModelTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    CueListModel cues{"CP1252"};
    QString path() const { return dir.filePath("show.cue"); }

    void open(std::initializer_list<int> numbers) {
        writeFile(path(), records(numbers));
        ASSERT_TRUE(OpenCueFile(cues.file(), path()));
        cues.read();
    }
    CueRecord cue(int n) const {
        return NewCueRecord(cues.codec(), QStringLiteral("Cue %1").arg(n),
                            QStringLiteral("/snd/%1.wav").arg(n));
    }
    QStringList texts() const {
        QStringList shown;
        for (int row = 0; row < cues.rowCount(); ++row)
            shown << cues.index(row, CueListModel::NumberColumn).data().toString() + " " +
                         cues.index(row, CueListModel::TextColumn).data().toString();
        return shown;
    }
};

TEST_F(CueListModelTest, EditsGoToTheFileAndToTheirRowsOnly) {
    open({1, 2, 3});
    EXPECT_EQ(texts(), QStringList({"1 Cue 1", "2 Cue 2", "3 Cue 3"}));
    QSignalSpy resets(&cues, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&cues, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&cues, &QAbstractItemModel::rowsRemoved);

    cues.insertCue(1, cue(9));
    EXPECT_EQ(texts(), QStringList({"1 Cue 1", "2 Cue 9", "3 Cue 2", "4 Cue 3"}));
    cues.storeCue(4, cue(4)); // added at the end
    cues.deleteCue(0);
    cues.swapCues(0, 1);
    cues.storeCue(0, cue(7));
    EXPECT_EQ(texts(), QStringList({"1 Cue 7", "2 Cue 9", "3 Cue 3", "4 Cue 4"}));
    EXPECT_EQ(cues.cue(1).settings.soundFile, "/snd/9.wav");
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // The file holds what the list shows: read again, it gives the same rows.
    const QStringList shown = texts();
    cues.read();
    EXPECT_EQ(texts(), shown);
}

TEST_F(CueListModelTest, ARefusedWriteChangesNothing) {
    open({1, 2});
    // Another program writes the show meanwhile: every edit is refused.
    const QByteArray theirs = records({1, 2, 3});
    writeFile(path(), theirs);
    EXPECT_THROW(cues.insertCue(0, cue(5)), CueFileChangedError);
    EXPECT_THROW(cues.deleteCue(1), CueFileChangedError);
    EXPECT_THROW(cues.storeCue(2, cue(5)), CueFileChangedError);
    EXPECT_THROW(cues.swapCues(0, 1), CueFileChangedError);
    EXPECT_EQ(texts(), QStringList({"1 Cue 1", "2 Cue 2"}));
    EXPECT_EQ(readFile(path()), theirs);
}

// An emptied list has no cue (GO finds nothing of the old show) but keeps its rows, empty,
// until cues come again.
TEST_F(CueListModelTest, AnEmptiedListKeepsEmptyRowsUntilCuesCome) {
    open({1, 2});
    cues.deleteCue(1);
    cues.deleteCue(0);
    EXPECT_EQ(cues.cueCount(), 0);
    EXPECT_EQ(texts(), QStringList({" "}));
    EXPECT_EQ(readFile(path()).size(), 0);

    open({1, 2, 3});
    writeFile(dir.filePath("empty.cue"), QByteArray());
    ASSERT_TRUE(OpenCueFile(cues.file(), dir.filePath("empty.cue")));
    cues.read();
    EXPECT_EQ(texts(), QStringList({" ", " ", " "}));
    EXPECT_FALSE(cues.hasCue(0));
    EXPECT_EQ(cues.cue(0).text, "");

    cues.storeCue(0, cue(5)); // the first cue added takes the first row; the others go
    EXPECT_EQ(texts(), QStringList({"1 Cue 5"}));
}

} // namespace

// Every edit is one step: undone, the file holds byte for byte what it held before the step
// and the rows show the file; redone, what it held after. A group of inserted cues is one
// step, the last cues of the list going and coming back too.
TEST_F(CueListModelTest, UndoAndRedoPutTheFileBackStepByStep) {
    open({1, 2, 3});
    using Edit = std::function<void()>;
    const std::pair<const char*, Edit> edits[] = {
        {"store", [&] { cues.storeCue(1, cue(8)); }},
        {"add at the end", [&] { cues.storeCue(3, cue(4)); }},
        {"insert", [&] { cues.insertCue(0, cue(9)); }},
        {"insert three",
         [&] {
             cues.insertCues(2, {cue(5), cue(6), cue(7)});
         }},
        {"swap", [&] { cues.swapCues(4, 5); }},
        {"delete", [&] { cues.deleteCue(6); }},
    };
    const auto rowsFromFile = [&] {
        CueListModel reread{"CP1252"};
        EXPECT_TRUE(OpenCueFile(reread.file(), path()));
        reread.read();
        QStringList shown;
        for (int row = 0; row < reread.cueCount(); ++row)
            shown << QString::number(row + 1) + " " + reread.cue(row).text;
        return shown;
    };
    std::vector<QByteArray> files{readFile(path())};
    for (const auto& [name, edit] : edits) {
        edit();
        files.push_back(readFile(path()));
        EXPECT_TRUE(cues.canUndo()) << name;
    }
    EXPECT_FALSE(cues.canRedo());
    for (size_t step = std::size(edits); step-- > 0;) {
        cues.undo();
        EXPECT_EQ(readFile(path()), files[step]) << "undo " << edits[step].first;
        EXPECT_EQ(texts(), rowsFromFile()) << "undo " << edits[step].first;
    }
    EXPECT_FALSE(cues.canUndo());
    for (size_t step = 0; step < std::size(edits); ++step) {
        cues.redo();
        EXPECT_EQ(readFile(path()), files[step + 1]) << "redo " << edits[step].first;
        EXPECT_EQ(texts(), rowsFromFile()) << "redo " << edits[step].first;
    }
    // A new edit after an undo ends the redo history.
    cues.undo();
    cues.deleteCue(0);
    EXPECT_FALSE(cues.canRedo());

    // Deleting every cue and undoing it brings the rows back.
    open({1, 2});
    EXPECT_FALSE(cues.canUndo()); // another file read: no history
    cues.deleteCue(1);
    cues.deleteCue(0);
    EXPECT_EQ(cues.cueCount(), 0);
    cues.undo();
    cues.undo();
    EXPECT_EQ(texts(), QStringList({"1 Cue 1", "2 Cue 2"}));
    EXPECT_EQ(readFile(path()), records({1, 2}));
}

TEST_F(CueListModelTest, HistoryHoldsOnlyWhileTheFileHoldsTheList) {
    open({1, 2});
    cues.insertCue(0, cue(3));
    // Read again unchanged (after a backup, say): the steps still fit the rows.
    cues.read();
    EXPECT_TRUE(cues.canUndo());
    // Changed by another program: an undo is refused and changes nothing, and once the
    // changed file is read the history is gone.
    const QByteArray theirs = records({4, 5, 6, 7});
    writeFile(path(), theirs);
    EXPECT_THROW(cues.undo(), CueFileChangedError);
    EXPECT_TRUE(cues.canUndo());
    EXPECT_EQ(readFile(path()), theirs);
    ASSERT_TRUE(OpenCueFile(cues.file(), path()));
    cues.read();
    EXPECT_FALSE(cues.canUndo());
    EXPECT_FALSE(cues.canRedo());
}
