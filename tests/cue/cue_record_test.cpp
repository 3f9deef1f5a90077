/*
 * Checks cue records built by the RawRecord fixture in two layers. DecodeCueRecord and
 * EncodeCueRecord map raw bytes to CueRecord's fields, with each string stored as a length byte
 * followed by its text and each number as a little-endian int32. CueFromRecord and RecordFromCue
 * then translate between those fields and a Cue's CueSettings through a LegacyCodec: they negate
 * the fade, clamp out-of-range numbers and turn text flags into modes and slots. The fixture
 * writes its bytes on its own, so a test fails if either side's offsets drift. SoundFileOf and
 * SetSoundFile read and replace one field of a record that has already been decoded.
 */
#include "code_page.h"
#include "cue.h"
#include "cue_record.h"
#include "record_fixture.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
// Copies as many bytes as CueRecordBytes holds from the fixture's 444-byte vector, so the array
// must not be larger than that vector.
CueRecordBytes toBytes(const RawRecord& r) {
    CueRecordBytes b{};
    std::memcpy(b.data(), r.b.data(), b.size());
    return b;
}
} // namespace

TEST(CueRecord, DecodesEveryFieldAtItsOffset) {
    RawRecord raw = RawRecord::cue(3);
    // Overrides the fixture's fade of 30 with -25 and its loop of "0" with "1", so both fields are
    // read with values the plain fixture would not give.
    raw.i32(404, -25).str(400, "1");
    const CueRecord r = DecodeCueRecord(toBytes(raw));
    EXPECT_EQ(r.text, "Cue 3");
    EXPECT_EQ(r.soundFile, "/snd/3.wav");
    EXPECT_EQ(r.startLevelRight, 90);
    EXPECT_EQ(r.startLevelLeft, 80);
    EXPECT_EQ(r.endLevelRight, 10);
    EXPECT_EQ(r.endLevelLeft, 20);
    // The fixture stores the cue number at 396 as the cross time, here 3.
    EXPECT_EQ(r.crossTime, 3);
    EXPECT_EQ(r.loop, "1"); // the bytes after "1" are irrelevant
    EXPECT_EQ(r.fade, -25);
    EXPECT_EQ(r.eq80Hz, -2);
    EXPECT_EQ(r.eq8kHz, 2);
    EXPECT_EQ(r.reverbMix, -20);
    EXPECT_EQ(r.reverbTime, 1500);
    EXPECT_EQ(r.background, "0");
    EXPECT_EQ(r.advance, "1");
    EXPECT_EQ(r.autoplay, "0");
}

// The fixture fills every byte past a string's length with 0xCC, so byte equality requires
// decoding to preserve whatever lies beyond each string's stated length.
TEST(CueRecord, RoundTripIsByteExact) {
    const RawRecord raw = RawRecord::cue(7);
    const CueRecordBytes in = toBytes(raw);
    EXPECT_EQ(EncodeCueRecord(DecodeCueRecord(in)), in);
}

TEST(CueRecord, EncodesFreshRecordsAtTheRightOffsets) {
    CueRecord r;
    r.text = "Hello";
    r.soundFile = "/a.wav";
    r.startLevelLeft = 250;
    r.startLevelRight = 100;
    r.fade = -15;
    r.loop = "1";
    r.advance = "2";
    const CueRecordBytes b = EncodeCueRecord(r);
    // Each string starts with its length byte: 5 for "Hello" at offset 0, and 6 for "/a.wav" at
    // offset 121.
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(std::string(b.data() + 1, 5), "Hello");
    EXPECT_EQ(b[121], 6);
    // The left start level lives at 384 and the right one at 380; both 250 and 100 fit in the low
    // byte.
    EXPECT_EQ(static_cast<unsigned char>(b[384]), 250);
    EXPECT_EQ(static_cast<unsigned char>(b[380]), 100);
    EXPECT_EQ(static_cast<unsigned char>(b[404]), 0xF1); // -15 little-endian
    // -15 is 0xFFFFFFF1, so the top byte at 407 is 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(b[407]), 0xFF);
    // Loop at 400 is a length of 1 followed by '1'; advance's length byte sits at 438, so its text
    // is at 439.
    EXPECT_EQ(b[400], 1);
    EXPECT_EQ(b[401], '1');
    EXPECT_EQ(b[439], '2');
}

TEST(CueRecord, OversizedLengthBytesReadAsTheMaximum) {
    RawRecord raw = RawRecord::cue(1);
    // A length byte larger than its field's room is cut to that room. 200 gives the text's 120,
    // and 9 gives background's 1. 255 gives loop's 3, the bytes 401 to 403 before the fade at 404.
    raw.str(0, std::string(120, 'w'), 200).str(436, "1", 9).str(400, "1", 255);
    const CueRecord r = DecodeCueRecord(toBytes(raw));
    EXPECT_EQ(r.text.size(), 120);
    EXPECT_EQ(r.background.size(), 1);
    EXPECT_EQ(r.loop.size(), 3);
}

TEST(CueRecord, ACueReadsItsRecordAsValues) {
    RawRecord raw = RawRecord::cue(2);
    // Cue 2 with a fade of -25, a left start level of 250, background "1" and loop "1"; its cross
    // time is the fixture's 2.
    raw.i32(404, -25).i32(384, 250).str(436, "1").str(400, "1");
    LegacyCodec codec("CP1252");
    const Cue cue = CueFromRecord(DecodeCueRecord(toBytes(raw)), codec);
    EXPECT_EQ(cue.text, "Cue 2");
    const CueSettings& s = cue.settings;
    EXPECT_EQ(s.soundFile, "/snd/2.wav");
    EXPECT_EQ(s.startLeft, 250);
    EXPECT_EQ(s.startRight, 90);
    EXPECT_EQ(s.endLeft, 20);
    EXPECT_EQ(s.endRight, 10);
    EXPECT_EQ(s.crossTenths, 2);
    // The stored fade of -25 reads as 25 tenths with fadePrevious set.
    EXPECT_EQ(s.fadeTenths, 25);
    EXPECT_TRUE(s.fadePrevious);
    EXPECT_EQ(s.eqGains, (std::array<int, 5>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(s.reverbMix, -20);
    EXPECT_EQ(s.reverbTime, 1500);
    EXPECT_TRUE(s.loop);
    // Background "1" selects the background slot, and the fixture's advance "1" means no advance.
    EXPECT_EQ(s.slot, SlotId::Background);
    EXPECT_EQ(s.advanceMode, AdvanceMode::None);
    EXPECT_EQ(s.shownAdvance(), AdvanceMode::None);
    EXPECT_FALSE(s.autoplay);
    EXPECT_TRUE(cue.complete);

    // A damaged advance field: every other value is read, the cue is not complete.
    raw.str(438, "x").i32(404, std::numeric_limits<int32_t>::min());
    // With only the advance field and the fade changed, every other setting must still come
    // through.
    const Cue damaged = CueFromRecord(DecodeCueRecord(toBytes(raw)), codec);
    EXPECT_FALSE(damaged.complete);
    EXPECT_EQ(damaged.settings.startLeft, 250);
    // INT32_MIN has no positive int32 counterpart, so negating it would overflow; it reads as the
    // longest fade instead.
    EXPECT_EQ(damaged.settings.fadeTenths, 864000); // the longest fade, not an overflow
}

// Numbers outside the editor's ranges: the equaliser's gains, the reverb's mix and its time
// are read as the nearest end of their range (playback never sees a damaged one), the fade
// as the longest fade; the levels and the cross time as stored (the list shows them so).
TEST(CueRecord, NumbersOutOfRangeAreReadWithinTheirRanges) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t stored;
        int eq, mix, time;
    };
    // The table pins the ranges: gains -15..15, mix -20..0 and time 0..3000. For example, 16 gives
    // a gain of 15, a mix of 0 and a time of 16, while -16 gives -15, -16 and 0.
    const Case cases[] = {{kMax, 15, 0, 3000},  {kMin, -15, -20, 0}, {1000, 15, 0, 1000},
                          {-1000, -15, -20, 0}, {16, 15, 0, 16},     {-16, -15, -16, 0},
                          {7, 7, 0, 7},         {3001, 15, 0, 3000}, {-21, -15, -20, 0}};
    LegacyCodec codec("CP1252");
    for (const Case& c : cases) {
        RawRecord raw = RawRecord::cue(1);
        // The five equaliser bands are int32 fields at 408, 412, 416, 420 and 424.
        for (int k = 0; k < 5; ++k)
            raw.i32(408 + 4 * k, c.stored);
        // 428 is the reverb mix, 432 the reverb time, 384 the left start level and 396 the cross
        // time; the last two must come back unclamped.
        raw.i32(428, c.stored).i32(432, c.stored).i32(384, c.stored).i32(396, c.stored);
        const CueSettings s = CueFromRecord(DecodeCueRecord(toBytes(raw)), codec).settings;
        EXPECT_EQ(s.eqGains, (std::array<int, 5>{c.eq, c.eq, c.eq, c.eq, c.eq})) << c.stored;
        EXPECT_EQ(s.reverbMix, c.mix) << c.stored;
        EXPECT_EQ(s.reverbTime, c.time) << c.stored;
        EXPECT_EQ(s.startLeft, c.stored);
        EXPECT_EQ(s.crossTenths, c.stored);
    }
}

// The advance field as each stored text reads: what plays, what the editor shows, and whether
// the cue counts as complete.
TEST(CueRecord, AdvanceFieldReadsAsAMode) {
    struct Case {
        const char* stored;
        AdvanceMode plays, shown;
        bool complete;
    };
    // Only "0", "1" and "2" play as a mode. Other digits play nothing, show as NextAtEnd and still
    // count as complete. Any non-digit, including empty text and a space, shows NextAtGo and marks
    // the cue incomplete.
    const Case cases[] = {
        {"0", AdvanceMode::NextAtGo, AdvanceMode::NextAtGo, true},
        {"1", AdvanceMode::None, AdvanceMode::None, true},
        {"2", AdvanceMode::NextAtEnd, AdvanceMode::NextAtEnd, true},
        {"3", AdvanceMode::None, AdvanceMode::NextAtEnd, true},
        {"9", AdvanceMode::None, AdvanceMode::NextAtEnd, true},
        {"x", AdvanceMode::None, AdvanceMode::NextAtGo, false},
        {"", AdvanceMode::None, AdvanceMode::NextAtGo, false},
        {" ", AdvanceMode::None, AdvanceMode::NextAtGo, false},
        {"-", AdvanceMode::None, AdvanceMode::NextAtGo, false},
    };
    LegacyCodec codec("CP1252");
    for (const Case& c : cases) {
        RawRecord raw = RawRecord::cue(1);
        // The advance field sits at 438; the empty case writes a length byte of 0.
        raw.str(438, c.stored);
        const Cue cue = CueFromRecord(DecodeCueRecord(toBytes(raw)), codec);
        EXPECT_EQ(cue.settings.advanceMode, c.plays) << c.stored;
        EXPECT_EQ(cue.settings.shownAdvance(), c.shown) << c.stored;
        EXPECT_EQ(cue.complete, c.complete) << c.stored;
    }
}

// A cue made into a record is the record the editor built field by field: the same bytes,
// the record's other bytes zero; read back, it is the same cue.
TEST(CueRecord, ACueIsStoredAsItsFields) {
    LegacyCodec codec("CP1252");
    // Two passes. The second sets the edge values 0, 15, -20 and 100, loop on, NextAtGo and the
    // normal slot.
    for (const bool other : {false, true}) {
        Cue cue;
        // 136 characters of text and a 305-character sound file exceed the 120 and 255 passed to
        // the codec, so the expected record encodes the same truncation.
        cue.text = QStringLiteral("Entr\u00e9e ") + QString(130, QLatin1Char('w'));
        CueSettings& s = cue.settings;
        s.soundFile = QStringLiteral("/snd/") + QString(300, QLatin1Char('f'));
        s.startLeft = other ? 0 : 30;
        s.startRight = 70;
        s.endLeft = 10;
        s.endRight = other ? 100 : 20;
        s.crossTenths = other ? 0 : 12;
        s.loop = other;
        s.eqGains = {1, -2, 3, -4, other ? 15 : 5};
        s.reverbMix = other ? -20 : -5;
        s.reverbTime = 900;
        s.fadeTenths = other ? 0 : 40;
        s.fadePrevious = true;
        // NextAtEnd is stored as "2" and NextAtGo as "0", matching the reading table above.
        s.advanceMode = other ? AdvanceMode::NextAtGo : AdvanceMode::NextAtEnd;
        s.autoplay = !other;
        s.slot = other ? SlotId::Normal : SlotId::Background;

        CueRecord expected; // as the editor wrote it
        expected.text = codec.encode(cue.text, 120);
        expected.soundFile = codec.encode(s.soundFile, 255);
        expected.startLevelLeft = s.startLeft;
        expected.startLevelRight = s.startRight;
        expected.endLevelLeft = s.endLeft;
        expected.endLevelRight = s.endRight;
        expected.loop = other ? "1" : "0";
        expected.crossTime = s.crossTenths;
        expected.eq80Hz = 1;
        expected.eq250Hz = -2;
        expected.eq1kHz = 3;
        expected.eq4kHz = -4;
        expected.eq8kHz = other ? 15 : 5;
        expected.reverbMix = s.reverbMix;
        expected.reverbTime = 900;
        expected.advance = other ? "0" : "2";
        expected.autoplay = other ? "0" : "1";
        expected.background = other ? "0" : "1";
        // The fade is stored negated; with fadePrevious set, 40 tenths become -40.
        expected.fade = -s.fadeTenths;

        const CueRecordBytes stored = EncodeCueRecord(RecordFromCue(cue, codec));
        // The comparison runs on encoded bytes, so any field RecordFromCue leaves at a non-default
        // value shows up here.
        EXPECT_EQ(stored, EncodeCueRecord(expected)) << other;
        const Cue read = CueFromRecord(DecodeCueRecord(stored), codec);
        EXPECT_EQ(read.settings.advanceMode, s.advanceMode);
        EXPECT_EQ(read.settings.fadeTenths, s.fadeTenths);
        EXPECT_EQ(read.settings.eqGains, s.eqGains);
        EXPECT_TRUE(read.complete);
    }
}

// Pointing a read record at another sound file keeps every other byte it was read with.
TEST(CueRecord, ANewSoundFileKeepsTheRecordsOtherBytes) {
    LegacyCodec codec("CP1252");
    const RawRecord raw = RawRecord::cue(4);
    CueRecord r = DecodeCueRecord(toBytes(raw));
    EXPECT_EQ(SoundFileOf(r, codec), "/snd/4.wav");
    // The new path is 8 characters against the old 10, so the two bytes after it keep the old
    // path's tail; writing over the raw image reproduces exactly that.
    SetSoundFile(r, QStringLiteral("/b/4.wav"), codec);
    RawRecord expected = raw;
    expected.str(121, "/b/4.wav");
    EXPECT_EQ(EncodeCueRecord(r), toBytes(expected));
}
