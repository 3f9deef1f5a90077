// Reading a 10,000-record cue file into the table, and a Delete at record 0.
#include "cue_file.h"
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

} // namespace

BENCHMARK_MAIN();
