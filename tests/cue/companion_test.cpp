// The companion file's text: what is written reads back the same, anything else is refused
// whole with the line that is wrong; its entries find their cues in the cue file they were
// written for, or by their records' fingerprints in one another program changed.
#include "companion_file.h"
#include "companion_format.h"
#include "companion_match.h"
#include "cue_fingerprint.h"
#include "record_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds extras whose only content is an output name; the match test reads it back through the
// output member.
CueExtras to(const char* output) {
    return CueExtras{QString::fromUtf8(output)};
}

// Fingerprints standing for records: equal numbers are equal records.
std::vector<uint64_t> prints(std::initializer_list<uint64_t> records) {
    return records;
}

// The documented example has two outputs, then a current section of 3 records with entries for
// records 0 and 2, then a previous section of 2 records with an entry for record 1. The damage
// cases edit this text, so the line numbers in their expected problems count from its first line.
const char* const kShown = "tambrel-companion 1\n"
                           "output 2 100 Mains\n"
                           "output 1 80 Foyer left\n"
                           "show 3 00000000000000ab\n"
                           "cue 0 0000000000000001\n"
                           "  output Foyer left\n"
                           "cue 2 0000000000000003\n"
                           "  output Mains\n"
                           "previous 2 00000000000000cd\n"
                           "cue 1 0000000000000003\n"
                           "  output Mains\n"
                           "end\n";

} // namespace

// The figures docs/companion-format.md gives, for other programs to check theirs against.
TEST(CompanionFormat, FingerprintsAreFnv1aAsDocumented) {
    // These are a zero-filled record and one differing only in its first byte, with fixed digests
    // that another implementation must reproduce.
    CueRecordBytes zeros{}, one{};
    one[0] = 1;
    EXPECT_EQ(FingerprintText(RecordFingerprint(zeros)), "adc33e39dfe02a55");
    EXPECT_EQ(FingerprintText(RecordFingerprint(one)), "eef601a667794ee4");
    const std::vector<uint64_t> both = {RecordFingerprint(zeros), RecordFingerprint(one)};
    EXPECT_EQ(FingerprintText(FileFingerprint(both)), "4f9d9012f6bfe569");
    // An empty list of records still has a fingerprint of its own.
    EXPECT_EQ(FingerprintText(FileFingerprint({})), "a8c7f832281a39c5");
    // Upper-case hexadecimal is read as well as lower-case.
    EXPECT_EQ(FingerprintFromText("4F9D9012F6BFE569"), 0x4f9d9012f6bfe569u);
    // Four at a time as one at a time, whatever the count.
    std::vector<CueRecordBytes> run(7, zeros);
    // Each record differs at its own offset (0, 50, … 300, all inside a record), so swapped or
    // reused records in the batch would show. Seven is one group of four and three left over.
    for (size_t i = 0; i < run.size(); ++i)
        run[i][i * 50] = char(i + 1);
    // The 42 already in the vector checks that fingerprints are appended after existing values,
    // giving 1 + 7 = 8.
    std::vector<uint64_t> batch = {42};
    AddRecordFingerprints(run, batch);
    ASSERT_EQ(batch.size(), 8u);
    for (size_t i = 0; i < run.size(); ++i)
        EXPECT_EQ(batch[i + 1], RecordFingerprint(run[i])) << i;
    // Refused are 15 digits, 17 digits, a non-hexadecimal digit, and nothing at all. Only exactly
    // 16 hexadecimal digits parse.
    for (const char* refused : {"4f9d9012f6bfe56", "4f9d9012f6bfe5690", "4f9d9012f6bfe56g", ""})
        EXPECT_FALSE(FingerprintFromText(refused).has_value()) << refused;
}

TEST(CompanionFormat, WhatIsWrittenIsReadBackAsItWas) {
    // A non-ASCII name and a level of 0 check that UTF-8 and the bottom of the level range survive
    // the round trip.
    const ShowOutputs outputs = {{"Mains", 2, 100}, {"Foyer left", 1, 80}, {"Bühne ♪", 2, 0}};
    const std::vector<uint64_t> records = prints({1, 2, 3, 0xfedcba9876543210ULL});
    // Record 1 has empty extras, so it gets no entry and reads back absent. "Gone" names no listed
    // output, yet it reads back too, so entries are not checked against the outputs.
    const std::vector<CueExtras> extras = {to("Foyer left"), {}, to("Bühne ♪"), to("Gone")};
    const CompanionSectionText current = SectionTextOf(records, extras);
    // The previous section covers 2 records, with extras only for record 1.
    const CompanionSectionText previous =
        SectionTextOf(prints({2, 3}), std::vector<CueExtras>{{}, to("Mains")});

    for (const bool withPrevious : {false, true}) {
        const ParsedCompanion read =
            ParseCompanion(CompanionText(outputs, current, withPrevious ? &previous : nullptr));
        // Both with and without a previous section, the read must succeed and give back the
        // outputs, the record count, the fingerprint of the records written, and the non-empty
        // entries.
        ASSERT_EQ(read.result, ParsedCompanion::Result::Read) << read.problem.toStdString();
        EXPECT_EQ(read.contents.outputs, outputs);
        EXPECT_EQ(read.contents.current.records, 4);
        EXPECT_EQ(read.contents.current.fingerprint, FileFingerprint(records));
        EXPECT_EQ(read.contents.current.entries,
                  (std::vector<CompanionEntry>{{0, 1, to("Foyer left")},
                                               {2, 3, to("Bühne ♪")},
                                               {3, 0xfedcba9876543210ULL, to("Gone")}}));
        ASSERT_EQ(read.contents.previous.has_value(), withPrevious);
        if (withPrevious) {
            EXPECT_EQ(read.contents.previous->entries,
                      (std::vector<CompanionEntry>{{1, 3, to("Mains")}}));
        }
    }
    // The documented example reads as it says.
    const ParsedCompanion example = ParseCompanion(kShown);
    ASSERT_EQ(example.result, ParsedCompanion::Result::Read) << example.problem.toStdString();
    // The show line's "00000000000000ab" parses to 0xab.
    EXPECT_EQ(example.contents.current.fingerprint, 0xabu);
    // Writing the parsed section back reproduces the example's entry lines exactly: zero-padded
    // 16-digit fingerprints and a two-space indent under each cue.
    EXPECT_EQ(SectionTextOf(example.contents.current).entries,
              "cue 0 0000000000000001\n  output Foyer left\ncue 2 0000000000000003\n  output "
              "Mains\n");
}

TEST(CompanionFormat, AnythingElseIsRefusedWholeNamingItsLine) {
    const QByteArray shown(kShown);
    // Checking that the fragment exists keeps a mistyped case from leaving kShown unchanged and
    // passing for the wrong reason.
    const auto replaced = [&](const char* from, const char* into) {
        EXPECT_TRUE(shown.contains(from)) << from;
        return QByteArray(shown).replace(from, into);
    };
    struct Case {
        const char* what;
        QByteArray text;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"empty", "", "the file is empty"},
        {"another kind of file", "RIFF....WAVEfmt ", "line 1: this is not a companion file"},
        {"no version", replaced("companion 1", "companion"), "line 1: this is not"},
        {"cut short", shown.left(shown.size() - 4), "the file ends before its \"end\" line"},
        {"cut in a line", shown.left(70), "line 4"},
        {"text after the end", shown + "cue 4 0000000000000001\n", "text after the \"end\""},
        {"a width of 3", replaced("output 1 80", "output 3 80"), "line 3: \"3\" is not a number"},
        {"a width of 0", replaced("output 1 80", "output 0 80"), "line 3: an output's width"},
        {"a level above 100", replaced("2 100 Mains", "2 101 Mains"), "line 2:"},
        {"a negative level", replaced("1 80 Foyer", "1 -80 Foyer"), "line 3:"},
        {"a leading zero", replaced("1 80 Foyer", "1 080 Foyer"), "line 3:"},
        {"no name", replaced("2 100 Mains\n", "2 100\n"), "line 2: an output's name"},
        {"a name with a tab", replaced("Foyer left\n", "Foyer\tleft\n"), "line 3: an output's"},
        {"a name with spaces at its end", replaced("Foyer left\n", "Foyer left \n"), "line 3:"},
        {"a name of 65 characters", replaced("2 100 Mains", "2 100 " + QByteArray(65, 'x')),
         "line 2: an output's name must be 1 to 64"},
        {"a name that is not UTF-8", replaced("2 100 Mains", "2 100 Ma\xffns"),
         "line 2: a name that is not UTF-8"},
        {"two outputs of one name", replaced("Foyer left\nshow", "Mains\nshow"),
         "line 3: a second output named \"Mains\""},
        {"no show line", replaced("show 3", "shoe 3"), "line 4: the \"show\" line is missing"},
        {"a huge record count", replaced("show 3 ", "show 99999999999 "), "line 4:"},
        {"a short fingerprint", replaced("00000000000000ab", "ab"), "line 4: a fingerprint"},
        {"a fingerprint not in hexadecimal", replaced("00000000000000ab", "00000000000000ag"),
         "line 4: a fingerprint"},
        {"an entry beyond the records", replaced("cue 2 ", "cue 3 "),
         "line 7: an entry for record 3 of a file of 3 records"},
        {"one record twice", replaced("cue 2 ", "cue 0 "),
         "line 7: record 0 after record 0: entries go in record order, each once"},
        {"entries out of order",
         replaced("cue 0 0000000000000001\n  output Foyer left\ncue 2",
                  "cue 2 0000000000000001\n  output Foyer left\ncue 0"),
         "line 7: record 0 after record 2"},
        {"two outputs for one cue",
         replaced("  output Mains\nprevious", "  output Mains\n  "
                                              "output A\nprevious"),
         "line 9: a second output for one cue"},
        {"an unknown line in an entry", replaced("  output Foyer left", "  colour red"),
         "line 6: an entry's line of no known kind"},
        {"an unknown line", replaced("previous 2", "earlier 2"), "line 9: a line that is not"},
        {"a record number with a sign", replaced("cue 2 ", "cue +2 "), "line 7:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedCompanion read = ParseCompanion(c.text);
        // Every case must be Damaged, name its problem, and return default contents, with nothing
        // partly read kept.
        EXPECT_EQ(read.result, ParsedCompanion::Result::Damaged);
        EXPECT_TRUE(read.problem.contains(QString::fromUtf8(c.problem)))
            << read.problem.toStdString();
        EXPECT_EQ(read.contents, CompanionContents{});
    }
    // Blank lines, comments and line ends of two characters are taken as they are meant.
    const ParsedCompanion tolerant = ParseCompanion(
        QByteArray(shown).replace("\n", "\r\n").replace("show 3", "# by hand\n\nshow 3"));
    EXPECT_EQ(tolerant.result, ParsedCompanion::Result::Read) << tolerant.problem.toStdString();
}

TEST(CompanionFormat, AnotherVersionIsKnownForWhatItIs) {
    // Any version other than 1 is OtherVersion, and the lines after the header are not parsed. A
    // number too large for an int is reported as version 0.
    for (const auto& [head, version] :
         std::vector<std::pair<QByteArray, int>>{{"tambrel-companion 2", 2},
                                                 {"tambrel-companion 0", 0},
                                                 {"tambrel-companion 17", 17},
                                                 {"tambrel-companion 123456789012", 0}}) {
        const ParsedCompanion read = ParseCompanion(head + "\nwhatever the next version holds\n");
        EXPECT_EQ(read.result, ParsedCompanion::Result::OtherVersion) << head.toStdString();
        EXPECT_EQ(read.version, version);
    }
}

TEST(CompanionFormat, OnlyWhatCanBeReadBackMayBeWritten) {
    // The default outputs and an empty list are both writable.
    EXPECT_EQ(OutputsProblem(DefaultShowOutputs()), "");
    EXPECT_EQ(OutputsProblem({}), "");
    // Refused are an empty name, a leading space, a line break, a lone surrogate that UTF-8 cannot
    // hold, a width of 3, a level of 101, a repeated name, and 257 outputs.
    const std::vector<std::pair<ShowOutputs, const char*>> refused = {
        {{{"", 2, 100}}, "an output's name"},
        {{{" Mains", 2, 100}}, "an output's name"},
        {{{"Line\nbreak", 2, 100}}, "an output's name"},
        {{{QString(QChar(0xD800)), 2, 100}}, "an output's name"},
        {{{"Mains", 3, 100}}, "mono or a stereo pair"},
        {{{"Mains", 2, 101}}, "a level from 0 to 100"},
        {{{"Mains", 2, 100}, {"Mains", 1, 50}}, "two outputs are named \"Mains\""},
        {ShowOutputs(257, {"x", 1, 1}), "at most 256 outputs"},
    };
    for (const auto& [outputs, problem] : refused)
        EXPECT_TRUE(OutputsProblem(outputs).contains(problem))
            << OutputsProblem(outputs).toStdString();
    EXPECT_EQ(ExtrasProblem({}), "");
    EXPECT_EQ(ExtrasProblem(to("😀 Stage")), "");
    // An emoji is accepted but the control character 0x7f is not.
    EXPECT_NE(ExtrasProblem(to("a\x7f")), "");
}

TEST(CompanionFile, OnlyARegularFileOfBoundedSizeIsRead) {
    QTemporaryDir dir;
    // The companion path is the cue file's canonical folder path plus the cue file's name with
    // ".tambrel" appended. A missing companion gives no value, whereas a bad one gives a result
    // with a problem.
    const QString path = CompanionPathOf(dir.filePath("show.cue"));
    EXPECT_EQ(path, QDir(dir.path()).canonicalPath() + "/show.cue.tambrel");
    EXPECT_FALSE(ReadCompanionFile(path).has_value());

    writeFile(path, kShown);
    ASSERT_TRUE(ReadCompanionFile(path).has_value());
    EXPECT_EQ(ReadCompanionFile(path)->result, ParsedCompanion::Result::Read);

    // One byte past kCompanionMaxBytes is refused on its size alone.
    ASSERT_TRUE(QFile::resize(path, kCompanionMaxBytes + 1));
    EXPECT_EQ(ReadCompanionFile(path)->problem, "it is larger than 64 MB");
    ASSERT_TRUE(QFile::remove(path));

    // A FIFO opened for reading blocks until a writer appears, so it has to be refused from its
    // type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ReadCompanionFile(path)->problem, "it is not a file"); // not opened: no hang
    ASSERT_TRUE(QFile::remove(path));

    // Kept aside, a companion keeps its bytes under a name of its own, each time another.
    writeFile(path, "first");
    const QString aside = KeepCompanionAside(path, "damaged");
    EXPECT_TRUE(aside.startsWith(path + ".damaged-2")) << aside.toStdString();
    writeFile(path, "second");
    const QString again = KeepCompanionAside(path, "damaged");
    EXPECT_NE(again, aside);
    EXPECT_EQ(readFile(aside), "first");
    EXPECT_EQ(readFile(again), "second");
    EXPECT_FALSE(QFile::exists(path));
}

// Where each entry lands in the cue file on the disk; -1: it could not be placed.
TEST(CompanionMatch, EntriesFindTheirCuesByTheirRecords) {
    struct Case {
        const char* what;
        std::vector<uint64_t> written;  // the records the current section was written for
        std::vector<uint64_t> previous; // the previous section's (none when empty)
        std::vector<uint64_t> disk;     // the records on the disk
        bool exact;
        std::vector<int> placedAt; // for each entry of the section used, where it went
    };
    // Every record of a section has an entry, its extras naming its position ("0", "1", ...).
    const std::vector<Case> cases = {
        {"the file it was written for", {1, 2, 3}, {}, {1, 2, 3}, true, {0, 1, 2}},
        {"the file before the last edit", {1, 9, 2, 3}, {1, 2, 3}, {1, 2, 3}, true, {0, 1, 2}},
        {"identical records, one added", {5, 5, 5}, {5, 5}, {5, 5}, true, {0, 1}},
        {"a record inserted", {1, 2, 3}, {}, {1, 7, 2, 3}, false, {0, 2, 3}},
        {"a record deleted", {1, 2, 3, 4}, {}, {1, 3, 4}, false, {0, -1, 1, 2}},
        {"a record edited", {1, 2, 3}, {}, {1, 8, 3}, false, {0, -1, 2}},
        {"records swapped", {1, 2, 3, 4}, {}, {1, 4, 3, 2}, false, {0, 3, 2, 1}},
        {"all deleted", {1, 2}, {}, {}, false, {-1, -1}},
        {"twins: each takes the nearest free one",
         {6, 1, 6},
         {},
         {6, 2, 1, 6, 6},
         false,
         {0, 2, 3}},
        {"twins deleted: fewer places than entries",
         {6, 6, 6, 1},
         {},
         {1, 6},
         false,
         {-1, 1, -1, 0}},
        {"the newer section, placing as many",
         {1, 9, 2, 3},
         {1, 2, 3},
         {1, 2, 3, 4},
         false,
         {0, -1, 1, 2}},
        {"the previous section, placing more",
         {1, 9, 8, 3},
         {1, 2, 3},
         {1, 2, 3, 4},
         false,
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompanionContents companion;
        // Each record gets an entry whose extras carry its index, so the extras the match returns
        // show which entry went to which place on disk.
        const auto section = [](const std::vector<uint64_t>& records) {
            CompanionSection s{int(records.size()), FileFingerprint(records), {}};
            for (size_t i = 0; i < records.size(); ++i)
                s.entries.push_back({int(i), records[i], CueExtras{QString::number(i)}});
            return s;
        };
        companion.current = section(c.written);
        if (!c.previous.empty()) companion.previous = section(c.previous);
        const CompanionMatch match = MatchCompanion(companion, c.disk);
        EXPECT_EQ(match.exact, c.exact);
        // The match returns one extras slot per record on disk, empty where no entry landed.
        ASSERT_EQ(match.extras.size(), c.disk.size());
        std::vector<int> placedAt(c.placedAt.size(), -1);
        for (size_t at = 0; at < match.extras.size(); ++at)
            if (!match.extras[at].empty())
                placedAt[size_t(match.extras[at].output.toInt())] = int(at);
        EXPECT_EQ(placedAt, c.placedAt);
        size_t unplaced = 0;
        for (const int at : c.placedAt)
            unplaced += at < 0 ? 1 : 0;
        EXPECT_EQ(match.unplaced.size(), unplaced);
    }
}

// Many identical records and entries that no longer fit: placing them takes no longer than
// reading them (a slow search would take minutes here).
TEST(CompanionMatch, TwinsBeyondTheEndArePlacedWithoutSearchingEveryRecord) {
    // 200000 entries all share one fingerprint against 100000 matching records on disk. The first
    // half fill the disk and the second half are unplaced, beginning at record 100000.
    constexpr int kRecords = 200000;
    CompanionContents companion;
    companion.current.records = kRecords;
    for (int i = 0; i < kRecords; ++i)
        companion.current.entries.push_back({i, 5, CueExtras{"Mains"}});
    const std::vector<uint64_t> disk(kRecords / 2, 5);
    const CompanionMatch match = MatchCompanion(companion, disk);
    EXPECT_EQ(match.unplaced.size(), size_t(kRecords / 2));
    EXPECT_EQ(match.unplaced.front().record, kRecords / 2);
}
