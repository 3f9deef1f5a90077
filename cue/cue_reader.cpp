#include "cue_reader.h"

#include "code_page.h"
#include "cue_file.h"

#include <cstring>

void ForEachCueRecord(const CueFileHandle& file, const std::function<void(const Cueline&)>& use) {
    const QByteArray bytes = ReadCueFileContents(file);
    CueRecordBytes record{};
    for (qsizetype at = 0; at + kCueRecordSize <= bytes.size(); at += kCueRecordSize) {
        std::memcpy(record.data(), bytes.constData() + at, record.size());
        use(DecodeCueline(record));
    }
}

std::vector<Cue> ReadCues(const CueFileHandle& file, const LegacyCodec& codec) {
    std::vector<Cue> cues;
    cues.reserve(size_t(CueRecordCount(file)));
    ForEachCueRecord(file,
                     [&](const Cueline& record) { cues.push_back(CueFromRecord(record, codec)); });
    return cues;
}
