/*
 * Tests the cue file layer over a file of 444-byte records, which may end in a partial record. It
 * covers opening, counting, reading, writing, inserting, deleting and swapping, with the same
 * results under both ReplaceWay values. ReadCues decodes each whole record through a LegacyCodec.
 * The fixture gives each test a temporary folder and a single handle.
 */
#include "code_page.h"
#include "cue_file.h"
#include "cue_reader.h"
#include "record_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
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
    // Reads the i-th 444-byte slice of the file straight from disk, bypassing the handle.
    QByteArray record(int i) const { return readFile(path()).mid(i * 444, 444); }
    QTemporaryDir dir;
    CueFileHandle file;
};

} // namespace

TEST_F(CueFileTest, CountsOnlyWholeRecords) {
    openWith(records({1, 2}));
    EXPECT_EQ(CueRecordCount(file), 2);
    CloseCueFile(file);
    // 2 × 444 + 112 = 1000 bytes still count as 2 records, and index 2 cannot be read.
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
    // A folder path is refused like a missing file.
    EXPECT_FALSE(OpenCueFile(file, dir.path()));
    writeFile(path("ro.cue"), records({1}));
    ::chmod(QFile::encodeName(path("ro.cue")).constData(), 0444);
    // Root ignores permission bits, so the read-only refusal is only checked for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(OpenCueFile(file, path("ro.cue")));
    }
    EXPECT_FALSE(file.isOpen());
}

// Even closing an unopened handle throws, with a fixed message.
TEST_F(CueFileTest, ClosedFileOperationsRaiseWithADescription) {
    try {
        CloseCueFile(file);
        FAIL() << "no error";
    } catch (const CueFileError& e) {
        EXPECT_STREQ(e.what(), "File not open");
    }
    EXPECT_THROW(CueRecordCount(file), CueFileError);
    EXPECT_THROW(WriteCueRecord(file, 0, CueRecord{}), CueFileError);
    openWith(records({1}));
    EXPECT_THROW(ReadCueRecord(file, -1), CueFileError);
    // In a one-record file, index 5 lies past the single allowed append position.
    EXPECT_THROW(WriteCueRecord(file, 5, CueRecord{}), CueFileError);
}

// Every change gives the same file whichever way it is written.
TEST_F(CueFileTest, ChangesGiveTheNewShowWhicheverWayTheyAreWritten) {
    CueRecord fresh;
    fresh.text = "new";
    const QByteArray newRecord =
        QByteArray(reinterpret_cast<const char*>(EncodeCueRecord(fresh).data()), 444);
    // A trailing partial record is dropped by insert and delete. It is kept by swap and by storing
    // over a whole record, and it is overwritten by a write at the count.
    const QByteArray part(112, 'x'); // part of a record after the last whole one
    struct Case {
        const char* what;
        std::function<void(CueFileHandle&)> change;
        QByteArray before, after;
    };
    const std::vector<Case> cases = {
        {"insert first", [&](CueFileHandle& f) { InsertCueRecord(f, 0, fresh); },
         records({0, 1, 2}), newRecord + records({0, 1, 2})},
        {"insert middle", [&](CueFileHandle& f) { InsertCueRecord(f, 2, fresh); },
         records({0, 1, 2}), records({0, 1}) + newRecord + records({2})},
        {"insert at the end", [&](CueFileHandle& f) { InsertCueRecord(f, 3, fresh); },
         records({0, 1, 2}), records({0, 1, 2}) + newRecord},
        {"insert into an empty show", [&](CueFileHandle& f) { InsertCueRecord(f, 0, fresh); },
         QByteArray(), newRecord},
        {"insert over a part", [&](CueFileHandle& f) { InsertCueRecord(f, 1, fresh); },
         records({0, 1}) + part, records({0}) + newRecord + records({1})},
        {"delete first", [](CueFileHandle& f) { DeleteCueRecord(f, 0); }, records({0, 1, 2, 3, 4}),
         records({1, 2, 3, 4})},
        {"delete middle", [](CueFileHandle& f) { DeleteCueRecord(f, 2); }, records({0, 1, 2, 3, 4}),
         records({0, 1, 3, 4})},
        {"delete last", [](CueFileHandle& f) { DeleteCueRecord(f, 4); }, records({0, 1, 2, 3, 4}),
         records({0, 1, 2, 3})},
        {"delete the only cue", [](CueFileHandle& f) { DeleteCueRecord(f, 0); }, records({0}),
         QByteArray()},
        {"delete drops a part", [](CueFileHandle& f) { DeleteCueRecord(f, 0); },
         records({0, 1}) + part, records({1})},
        {"swap", [](CueFileHandle& f) { SwapCueRecords(f, 1, 2); }, records({0, 1, 2}) + part,
         records({0, 2, 1}) + part},
        {"swap far apart, named backwards", [](CueFileHandle& f) { SwapCueRecords(f, 3, 0); },
         records({0, 1, 2, 3}), records({3, 1, 2, 0})},
        {"store", [&](CueFileHandle& f) { WriteCueRecord(f, 1, fresh); }, records({0, 1, 2}) + part,
         records({0}) + newRecord + records({2}) + part},
        {"add over a part", [&](CueFileHandle& f) { WriteCueRecord(f, 2, fresh); },
         records({0, 1}) + part, records({0, 1}) + newRecord},
    };
    // Both ways must give byte-identical files, and neither may leave a journal or any other file
    // behind.
    for (const ReplaceWay way : {ReplaceWay::Rename, ReplaceWay::Journal}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (way == ReplaceWay::Journal ? " (journal)" : ""));
            openWith(c.before);
            file.replaceWay = way;
            c.change(file);
            EXPECT_EQ(readFile(path()), c.after);
            // The handle reads the new file, and the next change starts from it.
            EXPECT_EQ(CueRecordCount(file), int(c.after.size() / 444));
            EXPECT_EQ(file.replaceWay, way);
            EXPECT_FALSE(QFile::exists(JournalPathOf(path())));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList("show.cue"));
            CloseCueFile(file);
        }
    }
}

TEST_F(CueFileTest, ChangesOutsideTheFileAreRefusedAndChangeNothing) {
    openWith(records({0, 1, 2}));
    // In a 3-record file, inserting at 3 appends, but 4 is outside the file.
    EXPECT_THROW(InsertCueRecord(file, 4, CueRecord{}), CueFileError);
    EXPECT_THROW(DeleteCueRecord(file, 3), CueFileError);
    EXPECT_THROW(DeleteCueRecord(file, -1), CueFileError);
    EXPECT_THROW(SwapCueRecords(file, 2, 3), CueFileError);
    EXPECT_EQ(readFile(path()), records({0, 1, 2}));
}

TEST_F(CueFileTest, ReadCuesReadsEveryWholeRecord) {
    const LegacyCodec codec("CP1252");
    openWith(records({1, 2, 3}));
    const std::vector<Cue> cues = ReadCues(file, codec);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text, "Cue 1");
    EXPECT_EQ(cues[2].text, "Cue 3");
    EXPECT_EQ(cues[2].settings.soundFile, "/snd/3.wav");

    openWith(QByteArray());
    EXPECT_TRUE(ReadCues(file, codec).empty());
}

TEST_F(CueFileTest, HugeAndDamagedFilesReadWithoutLoss) {
    const LegacyCodec codec("CP1252");
    QByteArray big;
    const QByteArray one = RawRecord::cue(9).bytes();
    for (int i = 0; i < 100000; ++i)
        big += one;
    // 100 trailing bytes form a partial record and are not read.
    big += QByteArray(100, '\xFF');
    openWith(big);
    EXPECT_EQ(ReadCues(file, codec).size(), 100000u);

    // Garbage bytes: every length byte over its maximum, every number odd.
    openWith(QByteArray(444 * 3, '\xFF'));
    // Records of all 0xFF bytes are still returned, one per record, rather than rejected.
    const std::vector<Cue> junk = ReadCues(file, codec);
    ASSERT_EQ(junk.size(), 3u);
    EXPECT_EQ(junk[0].settings.startLeft, -1);
}
