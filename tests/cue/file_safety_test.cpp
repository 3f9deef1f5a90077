// A cue file survives a kill in the middle of a change, keeps its permissions and links, and
// is never written over after another program changed it.
#include "cue_file.h"
#include "file_replace.h"
#include "record_fixture.h"
#include "spliced_contents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class FileSafetyTest : public ::testing::Test {
  protected:
    QString path(const QString& name = "show.cue") const { return dir.filePath(name); }
    QStringList filesInFolder() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir;
};

QByteArray manyRecords(int count) {
    const QByteArray one = RawRecord::cue(1).bytes();
    QByteArray all;
    all.reserve(qsizetype(count) * 444);
    for (int i = 0; i < count; ++i)
        all += one;
    return all;
}

void syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
}

} // namespace

TEST_F(FileSafetyTest, AReplacedFileKeepsItsModeAndALinkKeepsPointingAtIt) {
    writeFile(path("real.cue"), records({0, 1}));
    ::chmod(QFile::encodeName(path("real.cue")).constData(), 0640);
    ASSERT_TRUE(QFile::link(path("real.cue"), path("show.cue")));
    CueFileHandle file;
    ASSERT_TRUE(OpenCueFile(file, path("show.cue")));
    DeleteCueRecord(file, 0);

    EXPECT_TRUE(QFileInfo(path("show.cue")).isSymLink());
    EXPECT_EQ(readFile(path("real.cue")), records({1}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("real.cue")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(filesInFolder(), QStringList({"real.cue", "show.cue"}));
    // The next change reads the file it wrote, not the one it replaced.
    SwapCueRecords(file, 0, 0);
    EXPECT_EQ(readFile(path("real.cue")), records({1}));
}

TEST_F(FileSafetyTest, AFileChangedBehindTheProgramIsNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
    };
    const std::vector<Case> cases = {
        {"edited in place, same length",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(444);
             f.write(RawRecord::cue(7).bytes());
         }},
        {"replaced by another file (a sync tool, a restore)",
         [this](const QString& p) {
             writeFile(path("other.cue"), records({5, 6, 7}));
             ASSERT_EQ(::rename(QFile::encodeName(path("other.cue")).constData(),
                                QFile::encodeName(p).constData()),
                       0);
         }},
        {"cut short", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 444)); }},
        {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), records({0, 1, 2}));
        CueFileHandle file;
        ASSERT_TRUE(OpenCueFile(file, path()));
        // Another program's write lands within the same clock tick as the read sometimes:
        // the check must not need the time to have moved.
        c.change(path());
        const QByteArray theirs = QFile::exists(path()) ? readFile(path()) : QByteArray();
        EXPECT_THROW(DeleteCueRecord(file, 0), CueFileChangedError);
        EXPECT_THROW(WriteCueRecord(file, 1, CueRecord{}), CueFileChangedError);
        EXPECT_EQ(QFile::exists(path()) ? readFile(path()) : QByteArray(), theirs);
        // Read again, the file is changed as usual.
        if (!QFile::exists(path())) continue;
        ASSERT_TRUE(OpenCueFile(file, path()));
        DeleteCueRecord(file, 0);
        EXPECT_EQ(readFile(path()), theirs.mid(444));
    }
}

TEST_F(FileSafetyTest, AWriteCutShortIsPutBackFromItsJournalAtTheNextOpen) {
    const QByteArray before = records({0, 1, 2});
    writeFile(path(), before);
    // A whole journal and a file half written: the old show comes back.
    {
        CueFileHandle file;
        ASSERT_TRUE(OpenCueFile(file, path()));
        file.replaceWay = ReplaceWay::Journal;
        DeleteCueRecord(file, 0); // a finished write leaves no journal...
    }
    ASSERT_FALSE(QFile::exists(JournalPathOf(path())));
    writeFile(path(), before); // ...so the journal of a cut-short one is made by hand
    const QByteArray journal = journalOf(before);
    writeFile(JournalPathOf(path()), journal);
    writeFile(path(), records({1}) + QByteArray(300, 'x')); // the new contents, cut short
    writeFile(dir.filePath(".show.cue.new-77-3"), QByteArray(1000, 'y')); // a rename's leftover
    EXPECT_EQ(RecoverInterruptedWrite(path()), InterruptedWrite::Restored);
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(filesInFolder(), QStringList("show.cue"));

    // A journal cut short while it was written: the file was never touched.
    writeFile(path(), records({4, 5}));
    writeFile(JournalPathOf(path()), journal.left(journal.size() - 10));
    EXPECT_EQ(RecoverInterruptedWrite(path()), InterruptedWrite::Unused);
    EXPECT_EQ(readFile(path()), records({4, 5}));
    EXPECT_EQ(filesInFolder(), QStringList("show.cue"));

    EXPECT_EQ(RecoverInterruptedWrite(path()), InterruptedWrite::None);
}

// A child process changes a 10,000-cue show again and again (a cue inserted at 4187, then
// deleted) and is killed at a random moment; what is left on the disk, once any write cut
// short is put back, is always one of the two shows.
TEST_F(FileSafetyTest, AKillAtAnyMomentLeavesTheOldShowOrTheNewOne) {
    constexpr int kCues = 10000;
    constexpr int kAt = 4187;
    constexpr int kKillsEachWay = 30;
    const QByteArray oldShow = manyRecords(kCues);
    const QByteArray newRecord = RawRecord::cue(2).bytes();
    const QByteArray newShow = oldShow.left(kAt * 444) + newRecord + oldShow.mid(kAt * 444);
    CueRecord inserted = DecodeCueRecord([&] {
        CueRecordBytes b{};
        std::memcpy(b.data(), newRecord.constData(), b.size());
        return b;
    }());

    std::mt19937 random(20261216);
    for (const ReplaceWay way : {ReplaceWay::Rename, ReplaceWay::Journal}) {
        int oldShows = 0, newShows = 0, cutShort = 0;
        for (int kill = 0; kill < kKillsEachWay; ++kill) {
            writeFile(path(), oldShow);
            syncToDisk(path()); // else the child's first flush waits for this write too
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                CueFileHandle file;
                if (!OpenCueFile(file, path())) ::_exit(2);
                file.replaceWay = way;
                try {
                    // One change and back before the kill can come: a fresh process's
                    // first change is slow (its memory is new), the later ones are not.
                    InsertCueRecord(file, kAt, inserted);
                    DeleteCueRecord(file, kAt);
                    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
                    for (;;) {
                        InsertCueRecord(file, kAt, inserted);
                        DeleteCueRecord(file, kAt);
                    }
                } catch (...) {
                    ::_exit(3);
                }
            }
            char started = 0;
            ASSERT_EQ(::read(ready[0], &started, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
            // A change takes about 10 ms here: the kill lands anywhere in the first few.
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

            if (filesInFolder().size() > 1) ++cutShort;
            RecoverInterruptedWrite(path());
            const QByteArray left = readFile(path());
            if (left == oldShow)
                ++oldShows;
            else if (left == newShow)
                ++newShows;
            else
                ADD_FAILURE() << "kill " << kill << " left " << left.size() << " bytes, a mix";
            EXPECT_EQ(filesInFolder(), QStringList("show.cue"));
        }
        std::printf("[ kills    ] %s: %d kills, old show %d, new show %d, %d during a write\n",
                    way == ReplaceWay::Rename ? "rename" : "journal", kKillsEachWay, oldShows,
                    newShows, cutShort);
    }
}

// Runs of another file are copied by the kernel where it can, and through memory where it
// cannot (here a file in memory, on another file system than the new file on most kernels).
TEST_F(FileSafetyTest, SplicedContentsAreWholeFromAnySourceAndRefuseASourceCutShort) {
    const int source = ::memfd_create("source", MFD_CLOEXEC);
    ASSERT_GE(source, 0);
    QByteArray old(17 * 1024 * 1024 + 7, Qt::Uninitialized); // a run big enough for the kernel
    for (qsizetype i = 0; i < old.size(); ++i)
        old[i] = char(i * 7 % 251);
    ASSERT_EQ(::pwrite(source, old.constData(), size_t(old.size()), 0), old.size());

    SplicedContents contents(source);
    contents.copy(0, 10);
    contents.add("new");
    contents.copy(20, old.size() - 20);
    ReplaceFileContents(path(), QByteArray("older"));
    ReplaceWay way = ReplaceWay::Rename;
    ReplaceFileContents(path(), contents, way);
    const QByteArray expected = old.left(10) + "new" + old.mid(20);
    EXPECT_EQ(readFile(path()), expected);

    SplicedContents beyondTheEnd(source);
    beyondTheEnd.copy(old.size() - 5, 10);
    EXPECT_THROW(ReplaceFileContents(path(), beyondTheEnd, way), FileWriteError);
    EXPECT_EQ(readFile(path()), expected);
    EXPECT_EQ(filesInFolder(), QStringList("show.cue"));
    ::close(source);
}
