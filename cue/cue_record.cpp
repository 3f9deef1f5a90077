/*
 * Converts between a CueRecord's fields and its 444 stored bytes. Encoding starts from the
 * record's own buffer and writes each field over it at its CueLayout offset. Decoding keeps the
 * whole buffer and reads each field out, so a record whose length bytes are within their limits
 * encodes back to the same bytes.
 */
#include "cue_record.h"

#include <algorithm>
#include <cstring>

namespace {

void putInt(CueRecordBytes& b, int offset, int32_t v) {
    // Stored little-endian byte by byte whatever the host's order, and through uint32_t so
    // negative values keep their bits: -10 is stored as F6 FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[size_t(offset) + size_t(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t getInt(const CueRecordBytes& b, int offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(static_cast<unsigned char>(b[size_t(offset) + size_t(i)])) << (8 * i);
    return static_cast<int32_t>(u);
}

void putShortString(CueRecordBytes& b, int offset, int max, const QByteArray& text) {
    // Text longer than the field is cut: 130 bytes in the 120-byte text field store length 120.
    // Bytes past the new length keep what the buffer held.
    const int len = std::min<int>(int(text.size()), max);
    b[size_t(offset)] = static_cast<char>(len);
    std::memcpy(b.data() + offset + 1, text.constData(), size_t(len));
}

QByteArray getShortString(const CueRecordBytes& b, int offset, int max) {
    // A damaged length byte never reaches past its own field.
    const int len = std::min<int>(static_cast<unsigned char>(b[size_t(offset)]), max);
    return QByteArray(b.data() + offset + 1, len);
}

} // namespace

CueRecordBytes EncodeCueRecord(const CueRecord& r) {
    // Starting from buffer keeps bytes no field covers, such as 377..379 between the sound file
    // and the levels; a CueRecord built from scratch has them zero.
    CueRecordBytes b = r.buffer;
    putShortString(b, CueLayout::kText, CueLayout::kTextMax, r.text);
    putShortString(b, CueLayout::kSoundFile, CueLayout::kSoundFileMax, r.soundFile);
    putInt(b, CueLayout::kStartLevelRight, r.startLevelRight);
    putInt(b, CueLayout::kStartLevelLeft, r.startLevelLeft);
    putInt(b, CueLayout::kEndLevelRight, r.endLevelRight);
    putInt(b, CueLayout::kEndLevelLeft, r.endLevelLeft);
    putInt(b, CueLayout::kCrossTime, r.crossTime);
    putShortString(b, CueLayout::kLoop, CueLayout::kLoopMax, r.loop);
    putInt(b, CueLayout::kFade, r.fade);
    putInt(b, CueLayout::kEq80Hz, r.eq80Hz);
    putInt(b, CueLayout::kEq250Hz, r.eq250Hz);
    putInt(b, CueLayout::kEq1kHz, r.eq1kHz);
    putInt(b, CueLayout::kEq4kHz, r.eq4kHz);
    putInt(b, CueLayout::kEq8kHz, r.eq8kHz);
    putInt(b, CueLayout::kReverbMix, r.reverbMix);
    putInt(b, CueLayout::kReverbTime, r.reverbTime);
    putShortString(b, CueLayout::kBackground, CueLayout::kBackgroundMax, r.background);
    putShortString(b, CueLayout::kAdvance, CueLayout::kAdvanceMax, r.advance);
    putShortString(b, CueLayout::kAutoplay, CueLayout::kAutoplayMax, r.autoplay);
    return b;
}

CueRecord DecodeCueRecord(const CueRecordBytes& b) {
    CueRecord r;
    r.buffer = b;
    r.text = getShortString(b, CueLayout::kText, CueLayout::kTextMax);
    r.soundFile = getShortString(b, CueLayout::kSoundFile, CueLayout::kSoundFileMax);
    r.startLevelRight = getInt(b, CueLayout::kStartLevelRight);
    r.startLevelLeft = getInt(b, CueLayout::kStartLevelLeft);
    r.endLevelRight = getInt(b, CueLayout::kEndLevelRight);
    r.endLevelLeft = getInt(b, CueLayout::kEndLevelLeft);
    r.crossTime = getInt(b, CueLayout::kCrossTime);
    r.loop = getShortString(b, CueLayout::kLoop, CueLayout::kLoopMax);
    r.fade = getInt(b, CueLayout::kFade);
    r.eq80Hz = getInt(b, CueLayout::kEq80Hz);
    r.eq250Hz = getInt(b, CueLayout::kEq250Hz);
    r.eq1kHz = getInt(b, CueLayout::kEq1kHz);
    r.eq4kHz = getInt(b, CueLayout::kEq4kHz);
    r.eq8kHz = getInt(b, CueLayout::kEq8kHz);
    r.reverbMix = getInt(b, CueLayout::kReverbMix);
    r.reverbTime = getInt(b, CueLayout::kReverbTime);
    r.background = getShortString(b, CueLayout::kBackground, CueLayout::kBackgroundMax);
    r.advance = getShortString(b, CueLayout::kAdvance, CueLayout::kAdvanceMax);
    r.autoplay = getShortString(b, CueLayout::kAutoplay, CueLayout::kAutoplayMax);
    return r;
}
