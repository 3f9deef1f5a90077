#include "new_cue.h"

#include "file_replace.h"

CueRecord NewCueRecord(const LegacyCodec& codec, const QString& text, const QString& soundFile) {
    CueRecord r;
    r.CueWords = codec.encode(text, 120);
    r.CueFName = codec.encode(soundFile, 255);
    r.SVL = r.SVR = 100;
    r.Loop = "0";
    r.Fade = 10;
    r.RB1 = -20;
    r.Background = "0";
    r.Advance = "1";
    r.Autoplay = "0";
    return r;
}

bool WriteCueFileOf(const QString& path, const CueRecord& record, int count) {
    const CueRecordBytes encoded = EncodeCueRecord(record);
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * kCueRecordSize);
    for (int i = 0; i < count; ++i)
        bytes.append(reinterpret_cast<const char*>(encoded.data()), kCueRecordSize);
    try {
        ReplaceFileContents(path, bytes);
    } catch (const FileWriteError&) {
        return false;
    }
    return true;
}
