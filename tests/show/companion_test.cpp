// The list's companion: every cue's extras and the show's outputs are in the companion file
// after every edit, undo and redo, and a list reading the files again finds them where they
// were; a show without any writes none; a companion that cannot be used is kept aside and
// said, and one written for a cue file another program changed is matched to its records.
#include "companion_file.h"
#include "companion_fixture.h"
#include "cue_list_model.h"
#include "new_cue.h"
#include "record_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class CompanionTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    CueListModel cues{"CP1252"};
    QString path() const { return dir.filePath("show.cue"); }
    QString companion() const { return CompanionPathOf(path()); }

    void open(std::initializer_list<int> numbers) {
        writeFile(path(), records(numbers));
        EXPECT_EQ(reopen(), "");
    }
    QString reopen() {
        EXPECT_TRUE(OpenCueFile(cues.file(), path()));
        return cues.read();
    }
    CueRecord cue(int n) const {
        return NewCueRecord(cues.codec(), QStringLiteral("Cue %1").arg(n),
                            QStringLiteral("/snd/%1.wav").arg(n));
    }
    QStringList fromFiles(QString* notice = nullptr, ShowOutputs* outputs = nullptr) const {
        return ShowOnDisk(path(), notice, outputs);
    }
    QStringList filesInFolder() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(CompanionTest, ExtrasAndOutputsAreInTheFilesAfterEveryEditUndoAndRedo) {
    open({1, 2, 3});
    const ShowOutputs outputs = {{"Mains", 2, 100}, {"Foyer", 1, 60}, {"Stage", 2, 90}};
    using Edit = std::function<void()>;
    const std::pair<const char*, Edit> edits[] = {
        {"an output for a cue", [&] { cues.storeCue(1, cue(8), PlaysTo("Foyer")); }},
        {"stored again: it keeps its output", [&] { cues.storeCue(1, cue(9)); }},
        {"added at the end with one", [&] { cues.storeCue(3, cue(4), PlaysTo("Stage")); }},
        {"inserted with one", [&] { cues.insertCue(0, cue(5), PlaysTo("Mains")); }},
        {"three inserted, the second with one",
         [&] {
             cues.insertCues(2, {cue(6), cue(7), cue(10)}, {{}, PlaysTo("Foyer")});
         }},
        {"the outputs set (not a step)", [&] { cues.setOutputs(outputs); }},
        {"swapped", [&] { cues.swapCues(0, 4); }},
        {"deleted", [&] { cues.deleteCue(1); }},
        {"its output taken away", [&] { cues.storeCue(0, cue(11), CueExtras{}); }},
        {"inserted without one", [&] { cues.insertCue(1, cue(12)); }},
    };
    std::vector<QStringList> states = {CuesWithOutputs(cues)};
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit();
        QString notice;
        EXPECT_EQ(fromFiles(&notice), CuesWithOutputs(cues));
        EXPECT_EQ(notice, "");
        if (CuesWithOutputs(cues) != states.back()) states.push_back(CuesWithOutputs(cues));
    }
    EXPECT_EQ(states.back(),
              QStringList({"Cue 11", "Cue 12", "Cue 6", "Cue 7: Foyer", "Cue 5: Mains",
                           "Cue 9: Foyer", "Cue 3", "Cue 4: Stage"}));
    for (size_t k = states.size() - 1; k > 0; --k) {
        cues.undo();
        EXPECT_EQ(CuesWithOutputs(cues), states[k - 1]);
        EXPECT_EQ(fromFiles(), states[k - 1]) << "undone to state " << k - 1;
    }
    for (size_t k = 1; k < states.size(); ++k) {
        cues.redo();
        EXPECT_EQ(fromFiles(), states[k]) << "redone to state " << k;
    }
    // The outputs are the show's set-up: no step takes them back.
    ShowOutputs read;
    fromFiles(nullptr, &read);
    EXPECT_EQ(read, outputs);
    EXPECT_EQ(reopen(), "");
    EXPECT_EQ(CuesWithOutputs(cues), states.back());
    EXPECT_EQ(cues.outputs(), outputs);
    EXPECT_EQ(filesInFolder(), QStringList({"show.cue", "show.cue.tambrel"}));
}

TEST_F(CompanionTest, AShowWithNothingToKeepWritesNoCompanion) {
    open({1, 2, 3});
    QSignalSpy announced(&cues, &CueListModel::outputsChanged);
    cues.insertCue(0, cue(4));
    cues.storeCue(1, cue(5));
    cues.storeCue(4, cue(6));
    cues.swapCues(0, 2);
    cues.deleteCue(1);
    cues.insertCues(1, {cue(7), cue(8)}, {{}, {}});
    cues.undo();
    cues.redo();
    cues.setOutputs(DefaultShowOutputs());
    EXPECT_EQ(filesInFolder(), QStringList("show.cue"));
    EXPECT_EQ(announced.count(), 0);

    // Something to keep: from then on the companion is written with every edit.
    const ShowOutputs two = {{"Mains", 2, 100}, {"Foyer", 1, 50}};
    cues.setOutputs(two);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(filesInFolder(), QStringList({"show.cue", "show.cue.tambrel"}));
    cues.deleteCue(0);
    ShowOutputs read;
    QString notice;
    EXPECT_EQ(fromFiles(&notice, &read), CuesWithOutputs(cues));
    EXPECT_EQ(notice, "");
    EXPECT_EQ(read, two);

    // Another show read: its outputs are announced.
    writeFile(dir.filePath("other.cue"), records({1}));
    ASSERT_TRUE(OpenCueFile(cues.file(), dir.filePath("other.cue")));
    EXPECT_EQ(cues.read(), "");
    EXPECT_EQ(cues.outputs(), DefaultShowOutputs());
    EXPECT_EQ(announced.count(), 2);
}

TEST_F(CompanionTest, ARefusedChangeLeavesBothFilesAsTheyWere) {
    open({1, 2});
    cues.storeCue(0, cue(1), PlaysTo("Foyer"));
    const QByteArray cueFileBefore = readFile(path());
    const QByteArray companionBefore = readFile(companion());
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"an output name the companion cannot hold",
         [&] { cues.storeCue(1, cue(2), CueExtras{QString(65, 'x')}); }},
        {"outputs the companion cannot hold",
         [&] {
             cues.setOutputs({{"Mains", 2, 100}, {"Mains", 1, 100}});
         }},
    };
    for (const auto& [what, change] : refused) {
        SCOPED_TRACE(what);
        EXPECT_THROW(change(), CueFileError);
        EXPECT_EQ(readFile(path()), cueFileBefore);
        EXPECT_EQ(readFile(companion()), companionBefore);
        EXPECT_EQ(CuesWithOutputs(cues), QStringList({"Cue 1: Foyer", "Cue 2"}));
    }
    // Another program writes the cue file: every change is refused before either file is
    // written.
    const QByteArray theirs = cueFileBefore + records({3});
    writeFile(path(), theirs);
    EXPECT_THROW(cues.storeCue(1, cue(5), PlaysTo("Stage")), CueFileChangedError);
    EXPECT_THROW(cues.setOutputs({{"Stage", 2, 100}}), CueFileChangedError);
    EXPECT_EQ(readFile(path()), theirs);
    EXPECT_EQ(readFile(companion()), companionBefore);
    // Open for reading only: the same.
    EXPECT_EQ(reopen(), ""); // the cue added elsewhere takes nothing from the others
    cues.file().readOnly = true;
    const QByteArray placed = readFile(companion());
    EXPECT_THROW(cues.insertCue(0, cue(5), PlaysTo("Stage")), CueFileError);
    EXPECT_THROW(cues.setOutputs({{"Stage", 2, 100}}), CueFileError);
    EXPECT_EQ(readFile(companion()), placed);
    EXPECT_EQ(filesInFolder(), QStringList({"show.cue", "show.cue.tambrel"}));
}

// A companion that cannot be used is never dropped or written over: it is moved aside under
// a name of its own, the operator hears of it once, and the show opens with its cues playing
// to their slots' outputs.
TEST_F(CompanionTest, AnUnusableCompanionIsKeptAsideAndTheShowOpensWithoutIt) {
    struct Case {
        const char* what;
        QByteArray contents;
        const char* told;
        const char* asideAs;
    };
    const std::vector<Case> cases = {
        {"damaged", "tambrel-companion 1\noutput 2 100 Mains\nshow 2 zz\nend\n",
         "it is damaged: line 3: a fingerprint is not 16 hexadecimal digits", "damaged"},
        {"of a newer version", "tambrel-companion 2\nwhat a later version keeps\n",
         "it was written by another version of Tambrel (its format version 2; this one "
         "reads version 1)",
         "other-version"},
        {"not text at all", QByteArray(5000, '\0'), "this is not a companion file", "damaged"},
        {"too big", QByteArray(kCompanionMaxBytes + 1, 'x'), "it is larger than 64 MB", "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : filesInFolder())
            QFile::remove(dir.filePath(name));
        writeFile(path(), records({1, 2}));
        writeFile(companion(), c.contents);

        // Open for reading only (another copy writes the show): said, nothing moved.
        ASSERT_TRUE(OpenCueFile(cues.file(), path()));
        cues.file().readOnly = true;
        const QString readOnly = cues.read();
        EXPECT_TRUE(readOnly.contains(QDir::toNativeSeparators(companion())));
        EXPECT_TRUE(readOnly.contains(QString::fromUtf8(c.told))) << readOnly.toStdString();
        EXPECT_EQ(filesInFolder(), QStringList({"show.cue", "show.cue.tambrel"}));

        const QString notice = reopen();
        EXPECT_TRUE(notice.startsWith("The show's companion file " +
                                      QDir::toNativeSeparators(companion()) + " cannot be used: "))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.told))) << notice.toStdString();
        EXPECT_TRUE(notice.contains("every cue plays to its slot's output"));
        const QStringList files = filesInFolder();
        ASSERT_EQ(files.size(), 2);
        EXPECT_TRUE(files[1].startsWith(QStringLiteral("show.cue.tambrel.") + c.asideAs + "-"))
            << files[1].toStdString();
        EXPECT_TRUE(notice.contains("kept as " + QDir::toNativeSeparators(dir.filePath(files[1]))));
        EXPECT_TRUE(readFile(dir.filePath(files[1])) == c.contents);
        EXPECT_EQ(CuesWithOutputs(cues), QStringList({"Cue 1", "Cue 2"}));
        EXPECT_EQ(cues.outputs(), DefaultShowOutputs());

        // The next companion is a new one; the one kept aside stays as it was.
        cues.storeCue(1, cue(2), PlaysTo("Foyer"));
        QString again;
        EXPECT_EQ(fromFiles(&again), QStringList({"Cue 1", "Cue 2: Foyer"}));
        EXPECT_EQ(again, "");
        EXPECT_TRUE(readFile(dir.filePath(files[1])) == c.contents);
    }
}

// Another program changed the cue file: the entries find their records where they went; those
// whose records are gone are named, and the companion as it was is kept aside.
TEST_F(CompanionTest, ACueFileChangedElsewhereGetsTheExtrasOfTheRecordsItStillHas) {
    struct Case {
        const char* what;
        std::vector<int> theirs; // the records another program left
        QStringList shown;
        const char* told; // "" when every entry found its record
    };
    const std::vector<Case> cases = {
        {"a cue inserted at the top",
         {9, 1, 2, 3, 4},
         {"Cue 9", "Cue 1: A", "Cue 2", "Cue 3: C", "Cue 4: D"},
         ""},
        {"cues moved", {4, 3, 2, 1}, {"Cue 4: D", "Cue 3: C", "Cue 2", "Cue 1: A"}, ""},
        {"a cue deleted", {1, 2, 4}, {"Cue 1: A", "Cue 2", "Cue 4: D"}, "Cue #3: output \"C\""},
        {"a cue changed",
         {1, 2, 7, 4},
         {"Cue 1: A", "Cue 2", "Cue 7", "Cue 4: D"},
         "Cue #3: output \"C\""},
        {"all gone", {}, {}, "Cue #1: output \"A\"\n\rCue #3: output \"C\"\n\rCue #4: output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : filesInFolder())
            QFile::remove(dir.filePath(name));
        open({1, 2, 3, 4});
        cues.storeCue(0, cue(1), PlaysTo("A"));
        cues.storeCue(1, cue(2));
        cues.storeCue(2, cue(3), PlaysTo("C"));
        cues.storeCue(3, cue(4), PlaysTo("D"));
        QByteArray theirs;
        for (const int n : c.theirs)
            theirs += QByteArray(EncodeCueRecord(cue(n)).data(), kCueRecordSize);
        writeFile(path(), theirs);
        const QString notice = reopen();
        EXPECT_EQ(CuesWithOutputs(cues), c.shown);
        const QStringList files = filesInFolder();
        if (*c.told == '\0') {
            EXPECT_EQ(notice, "");
            EXPECT_EQ(files, QStringList({"show.cue", "show.cue.tambrel"}));
        } else {
            EXPECT_TRUE(notice.startsWith("The cue file " + QDir::toNativeSeparators(path()) +
                                          " was changed by another program"))
                << notice.toStdString();
            EXPECT_TRUE(notice.contains(QString::fromUtf8(c.told))) << notice.toStdString();
            ASSERT_EQ(files.size(), 3);
            EXPECT_TRUE(files[2].startsWith("show.cue.tambrel.unmatched-"));
            EXPECT_TRUE(
                notice.contains("kept as " + QDir::toNativeSeparators(dir.filePath(files[2]))));
        }
        // The companion now belongs to the cue file as it is: read again, nothing is said.
        QString again;
        EXPECT_EQ(fromFiles(&again), c.shown);
        EXPECT_EQ(again, "");
    }
}
