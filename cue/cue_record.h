#pragma once
// The stored cue record: 444 bytes, little-endian, text as legacy 8-bit short strings
// (a length byte followed by the field's bytes).
#include <QByteArray>
#include <array>
#include <cstdint>

constexpr int kCueRecordSize = 444;
using CueRecordBytes = std::array<char, kCueRecordSize>;
static_assert(sizeof(CueRecordBytes) == kCueRecordSize, "records are read as runs of bytes");

struct CueRecord {
    // Short strings hold the field's bytes in the legacy code page (see LegacyCodec).
    QByteArray CueWords; // at most 120 bytes
    QByteArray CueFName; // at most 255 bytes
    int32_t SVR = 0;
    int32_t SVL = 0;
    int32_t EVR = 0;
    int32_t EVL = 0;
    int32_t Dur = 0;
    QByteArray Loop; // at most 3 bytes
    int32_t Fade = 0;
    int32_t EQ1 = 0, EQ2 = 0, EQ3 = 0, EQ4 = 0, EQ5 = 0;
    int32_t RB1 = 0;
    int32_t RB2 = 0;
    QByteArray Background; // at most 1 byte
    QByteArray Advance;    // at most 1 byte
    QByteArray Autoplay;   // at most 3 bytes

    // The record buffer the fields are written over: bytes after a short string's text
    // and the alignment bytes keep what they held, so a read record writes back unchanged.
    CueRecordBytes buffer{};
};

// Field offsets and maximum lengths of the short strings.
namespace CueLayout {
constexpr int CueWords = 0, CueWordsMax = 120;
constexpr int CueFName = 121, CueFNameMax = 255;
constexpr int SVR = 380, SVL = 384, EVR = 388, EVL = 392, Dur = 396;
constexpr int Loop = 400, LoopMax = 3;
constexpr int Fade = 404;
constexpr int EQ1 = 408, EQ2 = 412, EQ3 = 416, EQ4 = 420, EQ5 = 424;
constexpr int RB1 = 428, RB2 = 432;
constexpr int Background = 436, BackgroundMax = 1;
constexpr int Advance = 438, AdvanceMax = 1;
constexpr int Autoplay = 440, AutoplayMax = 3;
} // namespace CueLayout

CueRecordBytes EncodeCueRecord(const CueRecord& record);
CueRecord DecodeCueRecord(const CueRecordBytes& bytes);
