#include "cue_reader.h"

#include "shared_state.h"

int ReadCueTable(SharedState& s, const std::function<void(int, const QString&)>& onCue) {
    const int n = CueRecordCount(s.CueDataFile);
    if (n <= 0) return 0;
    s.LastCueIndex = n - 1;
    s.CueTable.resize(n);
    s.CueState.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const Cueline record = ReadCueRecord(s.CueDataFile, i);
        if (onCue) onCue(i, s.codec->decode(record.CueWords));
        RecordToTable(record, i, *s.codec, s.CueTable, s.CueState);
    }
    return n;
}
