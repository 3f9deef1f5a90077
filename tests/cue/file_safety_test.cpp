// A cue file and its companion survive a kill in the middle of a change; a cue file keeps
// its permissions and links, and is never written over after another program changed it.
#include "companion_file.h"
#include "cue_file.h"
#include "cue_fingerprint.h"
#include "file_replace.h"
#include "record_fixture.h"
#include "show_companion.h"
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

// A child process changes a 10,000-cue show and its companion again and again (a cue with an
// output inserted at 4187, then deleted) and is killed at a random moment; what is left on
// the disk, once any write cut short is put back, is always one of the two shows, and its
// companion always has the section of that very show: every cue's output is its own.
TEST_F(FileSafetyTest, AKillAtAnyMomentLeavesTheOldShowOrTheNewOne) {
    constexpr int kCues = 10000;
    constexpr int kAt = 4187;
    constexpr int kKillsEachWay = 30;
    const QByteArray oldShow = manyRecords(kCues);
    const QByteArray newRecord = RawRecord::cue(2).bytes();
    const QByteArray newShow = oldShow.left(kAt * 444) + newRecord + oldShow.mid(kAt * 444);
    CueRecordBytes newBytes{};
    std::memcpy(newBytes.data(), newRecord.constData(), newBytes.size());
    const CueRecord inserted = DecodeCueRecord(newBytes);
    // The old show: every hundredth cue plays to the foyer; the new cue to the stage.
    CompanionState oldState{std::vector<uint64_t>(kCues, RecordFingerprint([&] {
                                                      CueRecordBytes b{};
                                                      std::memcpy(b.data(), oldShow.constData(),
                                                                  b.size());
                                                      return b;
                                                  }())),
                            std::vector<CueExtras>(kCues)};
    for (int i = 0; i < kCues; i += 100)
        oldState.extras[size_t(i)].output = QStringLiteral("Foyer %1").arg(i);
    CompanionState newState = oldState;
    newState.fingerprints.insert(newState.fingerprints.begin() + kAt, RecordFingerprint(newBytes));
    newState.extras.insert(newState.extras.begin() + kAt, CueExtras{QStringLiteral("Stage")});
    const ShowOutputs outputs = {{"Foyer", 1, 70}, {"Stage", 2, 100}};
    const QString companion = CompanionPathOf(path());

    std::mt19937 random(20261216);
    for (const ReplaceWay way : {ReplaceWay::Rename, ReplaceWay::Journal}) {
        int oldShows = 0, newShows = 0, cutShort = 0, byPrevious = 0;
        for (int kill = 0; kill < kKillsEachWay; ++kill) {
            writeFile(path(), oldShow);
            ReplaceWay first = ReplaceWay::Rename;
            WriteCompanionFile(companion, outputs,
                               SectionTextOf(oldState.fingerprints, oldState.extras), nullptr,
                               first);
            syncToDisk(path()); // else the child's first flush waits for this write too
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                CueFileHandle file;
                if (!OpenCueFile(file, path())) ::_exit(2);
                file.replaceWay = way;
                ShowCompanion show;
                if (!show.open(file, {}).notice.isEmpty()) ::_exit(5);
                const auto insert = [&] {
                    show.edit(
                        file, [&](const std::vector<uint64_t>&) { return newState; },
                        [&] { InsertCueRecord(file, kAt, inserted); });
                };
                const auto erase = [&] {
                    show.edit(
                        file, [&](const std::vector<uint64_t>&) { return oldState; },
                        [&] { DeleteCueRecord(file, kAt); });
                };
                try {
                    // One change and back before the kill can come: a fresh process's
                    // first change is slow (its memory is new), the later ones are not.
                    insert();
                    erase();
                    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
                    for (;;) {
                        insert();
                        erase();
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

            if (filesInFolder().size() > 2) ++cutShort;
            RecoverInterruptedWrite(path());
            RecoverInterruptedWrite(companion);
            const QByteArray left = readFile(path());
            const CompanionState* expected = nullptr;
            if (left == oldShow) {
                ++oldShows;
                expected = &oldState;
            } else if (left == newShow) {
                ++newShows;
                expected = &newState;
            } else {
                ADD_FAILURE() << "kill " << kill << " left " << left.size() << " bytes, a mix";
                continue;
            }
            CueFileHandle file;
            ASSERT_TRUE(OpenCueFile(file, path()));
            ShowCompanion show;
            const CompanionOpened opened = show.open(file, {});
            EXPECT_EQ(opened.notice, "") << "kill " << kill;
            EXPECT_TRUE(opened.extras == expected->extras) << "kill " << kill;
            EXPECT_EQ(show.outputs(), outputs);
            EXPECT_EQ(filesInFolder(), QStringList({"show.cue", "show.cue.tambrel"}));
            // Killed between the two writes: the companion's previous section is the show's.
            const std::optional<ParsedCompanion> written = ReadCompanionFile(companion);
            ASSERT_TRUE(written.has_value());
            if (size_t(written->contents.current.records) != expected->extras.size()) ++byPrevious;
        }
        std::printf("[ kills    ] %s: %d kills, old show %d, new show %d, %d during a write, %d "
                    "matched by the companion's previous section\n",
                    way == ReplaceWay::Rename ? "rename" : "journal", kKillsEachWay, oldShows,
                    newShows, cutShort, byPrevious);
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
