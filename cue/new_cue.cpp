/*
 * Builds a new cue's record from a default Cue, and writes repeated copies of one encoded record
 * as a whole cue file.
 */
#include "new_cue.h"

#include "cue.h"
#include "file_replace.h"

CueRecord NewCueRecord(const LegacyCodec& codec, const QString& text, const QString& soundFile) {
    // A cue's default values are a new cue's.
    Cue cue;
    cue.text = text;
    cue.settings.soundFile = soundFile;
    return RecordFromCue(cue, codec);
}

bool WriteCueFileOf(const QString& path, const CueRecord& record, int count) {
    const CueRecordBytes encoded = EncodeCueRecord(record);
    QByteArray bytes;
    // Each copy is kCueRecordSize bytes, so the file is count times that long, and a count of zero
    // writes an empty file.
    bytes.reserve(qsizetype(count) * kCueRecordSize);
    for (int i = 0; i < count; ++i)
        bytes.append(reinterpret_cast<const char*>(encoded.data()), kCueRecordSize);
    try {
        ReplaceFileContents(path, bytes);
    } catch (const FileWriteError&) {
        // A failed write is reported only as false, and the error text is dropped.
        return false;
    }
    return true;
}
