#include "new_cue.h"

#include <QFile>

Cueline NewCueline(const LegacyCodec& codec, const QString& text, const QString& soundFile) {
    Cueline r;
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

bool WriteCueFileOf(const QString& path, const Cueline& record, int count) {
    const CueRecordBytes bytes = EncodeCueline(record);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (int i = 0; i < count; ++i)
        if (f.write(bytes.data(), kCueRecordSize) != kCueRecordSize) return false;
    return true;
}
