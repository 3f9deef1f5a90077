/*
 * Walks a cue file's whole records in file order, reading them in runs into one reused buffer. It
 * hands them on as raw runs, single raw records, decoded records, fingerprints or Cues.
 */
#include "cue_reader.h"

#include "code_page.h"
#include "cue_file.h"
#include "cue_fingerprint.h"

#include <algorithm>
#include <span>

void ForEachStoredRun(const CueFileHandle& file,
                      const std::function<void(std::span<const CueRecordBytes>)>& use) {
    // In runs through one small buffer: a big show read at once would cost the memory of the
    // whole file, fresh pages that are slow to come by.
    constexpr int kRun = 1024;
    std::vector<CueRecordBytes> run(kRun);
    // The count is taken once, so records appended during the walk are not read; a span given to
    // use points into the reused buffer and is overwritten by the next run. For example, 2,500
    // records come as runs of 1,024, 1,024 and 452.
    const int count = CueRecordCount(file);
    for (int first = 0; first < count; first += kRun) {
        const std::span<CueRecordBytes> part(run.data(), size_t(std::min(kRun, count - first)));
        ReadCueRecordBytes(file, first, part);
        use(part);
    }
}

void ForEachStoredRecord(const CueFileHandle& file,
                         const std::function<void(const CueRecordBytes&)>& use) {
    ForEachStoredRun(file, [&use](std::span<const CueRecordBytes> run) {
        for (const CueRecordBytes& record : run)
            use(record);
    });
}

void ForEachCueRecord(const CueFileHandle& file, const std::function<void(const CueRecord&)>& use) {
    ForEachStoredRecord(file, [&use](const CueRecordBytes& bytes) { use(DecodeCueRecord(bytes)); });
}

std::vector<uint64_t> ReadRecordFingerprints(const CueFileHandle& file) {
    std::vector<uint64_t> fingerprints;
    // Reserved from the same count the walk reads, so the vector is allocated once.
    fingerprints.reserve(size_t(CueRecordCount(file)));
    ForEachStoredRun(file, [&fingerprints](std::span<const CueRecordBytes> run) {
        AddRecordFingerprints(run, fingerprints);
    });
    return fingerprints;
}

std::vector<Cue> ReadCues(const CueFileHandle& file, const LegacyCodec& codec) {
    std::vector<Cue> cues;
    cues.reserve(size_t(CueRecordCount(file)));
    ForEachCueRecord(
        file, [&](const CueRecord& record) { cues.push_back(CueFromRecord(record, codec)); });
    return cues;
}
