#include "cue_file.h"
#include "cue_reader.h"
#include "record_fixture.h"
#include "shared_state.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CueFileTest : public ::testing::Test {
  protected:
    QString path(const QString& name = "show.cue") const { return dir.filePath(name); }
    void openWith(const QByteArray& bytes) {
        writeFile(path(), bytes);
        ASSERT_TRUE(OpenCueFile(file, path()));
    }
    QByteArray record(int i) const { return readFile(path()).mid(i * 444, 444); }
    QTemporaryDir dir;
    CueFileHandle file;
};

} // namespace

TEST_F(CueFileTest, CountsOnlyWholeRecords) {
    openWith(records({1, 2}));
    EXPECT_EQ(CueRecordCount(file), 2);
    CloseCueFile(file);
    openWith(records({1, 2}) + QByteArray(112, 'x'));
    EXPECT_EQ(CueRecordCount(file), 2);
    EXPECT_THROW(ReadCueRecord(file, 2), CueFileError);
    // The next append overwrites the partial record's bytes.
    WriteCueRecord(file, 2, ReadCueRecord(file, 0));
    EXPECT_EQ(readFile(path()).size(), 3 * 444);
    EXPECT_EQ(record(2), RawRecord::cue(1).bytes());
}

TEST_F(CueFileTest, EmptyFileIsAValidShow) {
    openWith(QByteArray());
    EXPECT_EQ(CueRecordCount(file), 0);
}

TEST_F(CueFileTest, OpenFailsForMissingFoldersAndReadOnlyFiles) {
    EXPECT_FALSE(OpenCueFile(file, path("missing.cue")));
    EXPECT_FALSE(QFile::exists(path("missing.cue"))); // never created
    EXPECT_FALSE(OpenCueFile(file, dir.path()));
    writeFile(path("ro.cue"), records({1}));
    ::chmod(QFile::encodeName(path("ro.cue")).constData(), 0444);
    if (::geteuid() != 0) {
        EXPECT_FALSE(OpenCueFile(file, path("ro.cue")));
    }
    EXPECT_FALSE(file.isOpen());
}

TEST_F(CueFileTest, ClosedFileOperationsRaiseWithADescription) {
    try {
        CloseCueFile(file);
        FAIL() << "no error";
    } catch (const CueFileError& e) {
        EXPECT_STREQ(e.what(), "File not open");
    }
    EXPECT_THROW(CueRecordCount(file), CueFileError);
    EXPECT_THROW(WriteCueRecord(file, 0, Cueline{}), CueFileError);
    openWith(records({1}));
    EXPECT_THROW(ReadCueRecord(file, -1), CueFileError);
    EXPECT_THROW(WriteCueRecord(file, 5, Cueline{}), CueFileError);
}

TEST_F(CueFileTest, MakeGapAtMovesTheTailOnePlace) {
    openWith(records({0, 1, 2, 3, 4}));
    MakeGapAt(file, 2);
    Cueline fresh = ReadCueRecord(file, 0);
    fresh.CueWords = "new";
    WriteCueRecord(file, 2, fresh);
    const QByteArray bytes = readFile(path());
    ASSERT_EQ(bytes.size(), 6 * 444);
    EXPECT_EQ(record(0), RawRecord::cue(0).bytes());
    EXPECT_EQ(record(1), RawRecord::cue(1).bytes());
    EXPECT_EQ(ReadCueRecord(file, 2).CueWords, "new");
    EXPECT_EQ(record(3), RawRecord::cue(2).bytes());
    EXPECT_EQ(record(4), RawRecord::cue(3).bytes());
    EXPECT_EQ(record(5), RawRecord::cue(4).bytes());
}

TEST_F(CueFileTest, CloseGapAtRemovesFirstMiddleAndLast) {
    struct Case {
        int index;
        std::initializer_list<int> expected;
    };
    const Case cases[] = {{0, {1, 2, 3, 4}}, {2, {0, 1, 3, 4}}, {4, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        openWith(records({0, 1, 2, 3, 4}));
        CloseGapAt(file, c.index, 4);
        CloseCueFile(file);
        EXPECT_EQ(readFile(path()), records(c.expected)) << c.index;
    }
    openWith(records({0}));
    CloseGapAt(file, 0, 0);
    EXPECT_EQ(readFile(path()).size(), 0);
}

TEST_F(CueFileTest, SwapExchangesTwoRecords) {
    openWith(records({0, 1, 2}));
    SwapCueRecords(file, 1, 2);
    EXPECT_EQ(readFile(path()), records({0, 2, 1}));
}

TEST_F(CueFileTest, ReadCueTableFillsTheTableAndKeepsItForAnEmptyFile) {
    SharedState s;
    s.codec = std::make_unique<LegacyCodec>("CP1252");
    writeFile(path(), records({1, 2, 3}));
    ASSERT_TRUE(OpenCueFile(s.CueDataFile, path()));
    QStringList texts;
    EXPECT_EQ(ReadCueTable(s, [&](int, const QString& t) { texts << t; }), 3);
    EXPECT_EQ(s.LastCueIndex, 2);
    EXPECT_EQ(s.CueTable.cueCount(), 3);
    EXPECT_EQ(s.CueState, CueStateList({0, 0, 0}));
    EXPECT_EQ(texts, QStringList({"Cue 1", "Cue 2", "Cue 3"}));
    EXPECT_EQ(s.CueTable.get(CueRow::CueFName, 2), "/snd/3.wav");

    writeFile(path("empty.cue"), QByteArray());
    ASSERT_TRUE(OpenCueFile(s.CueDataFile, path("empty.cue")));
    EXPECT_EQ(ReadCueTable(s, nullptr), 0);
    EXPECT_EQ(s.LastCueIndex, 2);
    EXPECT_EQ(s.CueTable.cueCount(), 3);
}

TEST_F(CueFileTest, HugeAndDamagedFilesReadWithoutLoss) {
    QByteArray big;
    const QByteArray one = RawRecord::cue(9).bytes();
    for (int i = 0; i < 100000; ++i)
        big += one;
    big += QByteArray(100, '\xFF');
    SharedState s;
    writeFile(path(), big);
    ASSERT_TRUE(OpenCueFile(s.CueDataFile, path()));
    EXPECT_EQ(ReadCueTable(s, nullptr), 100000);
    EXPECT_EQ(s.LastCueIndex, 99999);

    // Garbage bytes: every length byte over its maximum, every number odd.
    writeFile(path("junk.cue"), QByteArray(444 * 3, '\xFF'));
    ASSERT_TRUE(OpenCueFile(s.CueDataFile, path("junk.cue")));
    EXPECT_EQ(ReadCueTable(s, nullptr), 3);
    EXPECT_EQ(s.CueTable.get(CueRow::SVL, 0), "-1");
}
