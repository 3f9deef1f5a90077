#pragma once
// The stored cue record: 444 bytes, little-endian, text as legacy 8-bit short strings
// (a length byte followed by the field's bytes).
#include <QByteArray>
#include <array>
#include <cstdint>

constexpr int kCueRecordSize = 444;
using CueRecordBytes = std::array<char, kCueRecordSize>;
static_assert(sizeof(CueRecordBytes) == kCueRecordSize, "records are read as runs of bytes");

// Each member is one stored field; the stored field's own name follows it.
struct CueRecord {
    // Short strings hold the field's bytes in the legacy code page (see LegacyCodec).
    QByteArray text;             // CueWords, at most 120 bytes
    QByteArray soundFile;        // CueFName, at most 255 bytes
    int32_t startLevelRight = 0; // SVR
    int32_t startLevelLeft = 0;  // SVL
    int32_t endLevelRight = 0;   // EVR
    int32_t endLevelLeft = 0;    // EVL
    int32_t crossTime = 0;       // Dur
    QByteArray loop;             // Loop, at most 3 bytes
    int32_t fade = 0;            // Fade
    int32_t eq80Hz = 0;          // EQ1
    int32_t eq250Hz = 0;         // EQ2
    int32_t eq1kHz = 0;          // EQ3
    int32_t eq4kHz = 0;          // EQ4
    int32_t eq8kHz = 0;          // EQ5
    int32_t reverbMix = 0;       // RB1
    int32_t reverbTime = 0;      // RB2
    QByteArray background;       // Background, at most 1 byte
    QByteArray advance;          // Advance, at most 1 byte
    QByteArray autoplay;         // Autoplay, at most 3 bytes

    // The record buffer the fields are written over: bytes after a short string's text
    // and the alignment bytes keep what they held, so a read record writes back unchanged.
    CueRecordBytes buffer{};
};

// Field offsets and maximum lengths of the short strings, named as the members above.
namespace CueLayout {
constexpr int kText = 0, kTextMax = 120;
constexpr int kSoundFile = 121, kSoundFileMax = 255;
constexpr int kStartLevelRight = 380, kStartLevelLeft = 384, kEndLevelRight = 388,
              kEndLevelLeft = 392, kCrossTime = 396;
constexpr int kLoop = 400, kLoopMax = 3;
constexpr int kFade = 404;
constexpr int kEq80Hz = 408, kEq250Hz = 412, kEq1kHz = 416, kEq4kHz = 420, kEq8kHz = 424;
constexpr int kReverbMix = 428, kReverbTime = 432;
constexpr int kBackground = 436, kBackgroundMax = 1;
constexpr int kAdvance = 438, kAdvanceMax = 1;
constexpr int kAutoplay = 440, kAutoplayMax = 3;
} // namespace CueLayout

CueRecordBytes EncodeCueRecord(const CueRecord& record);
CueRecord DecodeCueRecord(const CueRecordBytes& bytes);
