// Reading a 10,000-record cue file into the table, and one MakeGapAt at record 0.
#include "cue_file.h"
#include "cue_reader.h"
#include "new_cue.h"
#include "shared_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString makeShow(const QTemporaryDir& dir, int cues) {
    const QString path = dir.filePath("bench.cue");
    WriteCueFileOf(path,
                   NewCueline(LegacyCodec("CP1252"), "A cue line of typical length for a show",
                              "/Users/show/Music/Act 1/scene 4 thunder.wav"),
                   cues);
    return path;
}

void BM_ReadCueTable10k(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = makeShow(dir, 10000);
    for (auto _ : st) {
        SharedState s;
        OpenCueFile(s.CueDataFile, path);
        benchmark::DoNotOptimize(ReadCueTable(s, [](int, const QString&) {}));
    }
}
BENCHMARK(BM_ReadCueTable10k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_MakeGapAtZero10k(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = makeShow(dir, 10000);
    CueFileHandle file;
    OpenCueFile(file, path);
    for (auto _ : st) {
        MakeGapAt(file, 0);
        st.PauseTiming();
        file.position = 10000;
        TruncateCueFile(file);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_MakeGapAtZero10k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
