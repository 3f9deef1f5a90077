#include "cue_record.h"

#include <algorithm>
#include <cstring>

namespace {

void putInt(CueRecordBytes& b, int offset, int32_t v) {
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
    using namespace CueLayout;
    CueRecordBytes b = r.buffer;
    putShortString(b, CueLayout::CueWords, CueWordsMax, r.CueWords);
    putShortString(b, CueLayout::CueFName, CueFNameMax, r.CueFName);
    putInt(b, CueLayout::SVR, r.SVR);
    putInt(b, CueLayout::SVL, r.SVL);
    putInt(b, CueLayout::EVR, r.EVR);
    putInt(b, CueLayout::EVL, r.EVL);
    putInt(b, CueLayout::Dur, r.Dur);
    putShortString(b, CueLayout::Loop, LoopMax, r.Loop);
    putInt(b, CueLayout::Fade, r.Fade);
    putInt(b, CueLayout::EQ1, r.EQ1);
    putInt(b, CueLayout::EQ2, r.EQ2);
    putInt(b, CueLayout::EQ3, r.EQ3);
    putInt(b, CueLayout::EQ4, r.EQ4);
    putInt(b, CueLayout::EQ5, r.EQ5);
    putInt(b, CueLayout::RB1, r.RB1);
    putInt(b, CueLayout::RB2, r.RB2);
    putShortString(b, CueLayout::Background, BackgroundMax, r.Background);
    putShortString(b, CueLayout::Advance, AdvanceMax, r.Advance);
    putShortString(b, CueLayout::Autoplay, AutoplayMax, r.Autoplay);
    return b;
}

CueRecord DecodeCueRecord(const CueRecordBytes& b) {
    using namespace CueLayout;
    CueRecord r;
    r.buffer = b;
    r.CueWords = getShortString(b, CueLayout::CueWords, CueWordsMax);
    r.CueFName = getShortString(b, CueLayout::CueFName, CueFNameMax);
    r.SVR = getInt(b, CueLayout::SVR);
    r.SVL = getInt(b, CueLayout::SVL);
    r.EVR = getInt(b, CueLayout::EVR);
    r.EVL = getInt(b, CueLayout::EVL);
    r.Dur = getInt(b, CueLayout::Dur);
    r.Loop = getShortString(b, CueLayout::Loop, LoopMax);
    r.Fade = getInt(b, CueLayout::Fade);
    r.EQ1 = getInt(b, CueLayout::EQ1);
    r.EQ2 = getInt(b, CueLayout::EQ2);
    r.EQ3 = getInt(b, CueLayout::EQ3);
    r.EQ4 = getInt(b, CueLayout::EQ4);
    r.EQ5 = getInt(b, CueLayout::EQ5);
    r.RB1 = getInt(b, CueLayout::RB1);
    r.RB2 = getInt(b, CueLayout::RB2);
    r.Background = getShortString(b, CueLayout::Background, BackgroundMax);
    r.Advance = getShortString(b, CueLayout::Advance, AdvanceMax);
    r.Autoplay = getShortString(b, CueLayout::Autoplay, AutoplayMax);
    return r;
}
