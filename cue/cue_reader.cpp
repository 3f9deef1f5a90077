#include "cue_reader.h"

#include "code_page.h"
#include "cue_file.h"

#include <algorithm>
#include <span>

void ForEachCueRecord(const CueFileHandle& file, const std::function<void(const CueRecord&)>& use) {
    // In runs through one small buffer: a big show read at once would cost the memory of the
    // whole file, fresh pages that are slow to come by.
    constexpr int kRun = 1024;
    std::vector<CueRecordBytes> run(kRun);
    const int count = CueRecordCount(file);
    for (int first = 0; first < count; first += kRun) {
        const std::span<CueRecordBytes> part(run.data(), size_t(std::min(kRun, count - first)));
        ReadCueRecordBytes(file, first, part);
        for (const CueRecordBytes& record : part)
            use(DecodeCueRecord(record));
    }
}

std::vector<Cue> ReadCues(const CueFileHandle& file, const LegacyCodec& codec) {
    std::vector<Cue> cues;
    cues.reserve(size_t(CueRecordCount(file)));
    ForEachCueRecord(
        file, [&](const CueRecord& record) { cues.push_back(CueFromRecord(record, codec)); });
    return cues;
}
