// Reading a 10,000-record cue file into the table, and a Delete at record 0; the companion's
// parts for a 100,000-cue show whose every cue names an output: the records' fingerprints,
// its text written and read, its entries matched.
#include "companion_format.h"
#include "companion_match.h"
#include "cue_file.h"
#include "cue_fingerprint.h"
#include "cue_list_model.h"
#include "cue_reader.h"
#include "new_cue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString makeShow(const QTemporaryDir& dir, int cues) {
    const QString path = dir.filePath("bench.cue");
    WriteCueFileOf(path,
                   NewCueRecord(LegacyCodec("CP1252"), "A cue line of typical length for a show",
                                "/Users/show/Music/Act 1/scene 4 thunder.wav"),
                   cues);
    return path;
}

void BM_ReadCues10k(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = makeShow(dir, 10000);
    for (auto _ : st) {
        CueListModel cues;
        OpenCueFile(cues.file(), path);
        cues.read();
        benchmark::DoNotOptimize(cues.cueCount());
    }
}
BENCHMARK(BM_ReadCues10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A Delete and an Insert at record 0 of a 10,000-record file: every record moves, and the
// whole file is written beside the old one, flushed to the disk and renamed over it (or
// through the journal, where a folder refuses the rename).
void changeAtZero10k(benchmark::State& st, ReplaceWay way) {
    QTemporaryDir dir;
    const QString path = makeShow(dir, 10000);
    CueFileHandle file;
    OpenCueFile(file, path);
    const CueRecord fresh = ReadCueRecord(file, 0);
    for (auto _ : st) {
        file.replaceWay = way;
        DeleteCueRecord(file, 0);
        st.PauseTiming();
        InsertCueRecord(file, 0, fresh);
        st.ResumeTiming();
    }
}
void BM_DeleteAtZero10k(benchmark::State& st) {
    changeAtZero10k(st, ReplaceWay::Rename);
}
void BM_DeleteAtZero10kThroughJournal(benchmark::State& st) {
    changeAtZero10k(st, ReplaceWay::Journal);
}
BENCHMARK(BM_DeleteAtZero10k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_DeleteAtZero10kThroughJournal)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

constexpr int kBigShow = 100000;

std::vector<uint64_t> bigShowPrints() {
    std::vector<uint64_t> prints(kBigShow);
    for (int i = 0; i < kBigShow; ++i)
        prints[size_t(i)] = 0x9e3779b97f4a7c15ULL * uint64_t(i + 1);
    return prints;
}

CompanionSectionText bigShowSection() {
    const std::vector<CueExtras> extras(kBigShow, CueExtras{QStringLiteral("Foyer left")});
    return SectionTextOf(bigShowPrints(), extras);
}

// As a show is read: runs of 1,024 records.
void BM_RecordFingerprints100k(benchmark::State& st) {
    const std::vector<CueRecordBytes> run(
        1024, EncodeCueRecord(NewCueRecord(LegacyCodec("CP1252"), "A cue line", "/snd/a.wav")));
    std::vector<uint64_t> prints;
    prints.reserve(kBigShow + 1024);
    for (auto _ : st) {
        prints.clear();
        while (prints.size() < size_t(kBigShow))
            AddRecordFingerprints(run, prints);
        benchmark::DoNotOptimize(prints.back());
    }
}
BENCHMARK(BM_RecordFingerprints100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// What every edit of such a show makes: the section of the file to come, and the text.
void BM_CompanionWritten100k(benchmark::State& st) {
    const std::vector<uint64_t> prints = bigShowPrints();
    const std::vector<CueExtras> extras(kBigShow, CueExtras{QStringLiteral("Foyer left")});
    const CompanionSectionText previous = bigShowSection();
    for (auto _ : st) {
        const CompanionSectionText next = SectionTextOf(prints, extras);
        benchmark::DoNotOptimize(CompanionTextPieces(DefaultShowOutputs(), next, &previous));
    }
}
BENCHMARK(BM_CompanionWritten100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_CompanionRead100k(benchmark::State& st) {
    const CompanionSectionText section = bigShowSection();
    const QByteArray text = CompanionText(DefaultShowOutputs(), section, &section);
    for (auto _ : st)
        benchmark::DoNotOptimize(ParseCompanion(text).contents.current.entries.size());
}
BENCHMARK(BM_CompanionRead100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_CompanionMatched100k(benchmark::State& st) {
    const CompanionSectionText section = bigShowSection();
    const ParsedCompanion parsed =
        ParseCompanion(CompanionText(DefaultShowOutputs(), section, nullptr));
    const std::vector<uint64_t> prints = bigShowPrints();
    for (auto _ : st)
        benchmark::DoNotOptimize(MatchCompanion(parsed.contents, prints).extras.size());
}
BENCHMARK(BM_CompanionMatched100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
