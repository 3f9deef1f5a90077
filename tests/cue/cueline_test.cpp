/*
 * Checks Cueline, the record form with short field names, against the same RawRecord fixture bytes
 * used for CueRecord: field offsets when decoding and encoding, byte-exact round trips, and length
 * bytes cut to each field's room. RecordToTable then writes one decoded record as text into one
 * column of a CueTextTable and sets that column's entry in a CueStateList.
 */
#include "code_page.h"
#include "cue_table.h"
#include "cueline.h"
#include "record_fixture.h"

#include <gtest/gtest.h>

namespace {
// Copies as many bytes as CueRecordBytes holds from the fixture's 444-byte vector.
CueRecordBytes toBytes(const RawRecord& r) {
    CueRecordBytes b{};
    std::memcpy(b.data(), r.b.data(), b.size());
    return b;
}
} // namespace

TEST(Cueline, DecodesEveryFieldAtItsOffset) {
    RawRecord raw = RawRecord::cue(3);
    raw.i32(404, -25).str(400, "1");
    const Cueline r = DecodeCueline(toBytes(raw));
    EXPECT_EQ(r.CueWords, "Cue 3");
    EXPECT_EQ(r.CueFName, "/snd/3.wav");
    EXPECT_EQ(r.SVR, 90);
    EXPECT_EQ(r.SVL, 80);
    EXPECT_EQ(r.EVR, 10);
    EXPECT_EQ(r.EVL, 20);
    EXPECT_EQ(r.Dur, 3);
    EXPECT_EQ(r.Loop, "1"); // the bytes after "1" are irrelevant
    EXPECT_EQ(r.Fade, -25);
    EXPECT_EQ(r.EQ1, -2);
    EXPECT_EQ(r.EQ5, 2);
    EXPECT_EQ(r.RB1, -20);
    EXPECT_EQ(r.RB2, 1500);
    EXPECT_EQ(r.Background, "0");
    EXPECT_EQ(r.Advance, "1");
    EXPECT_EQ(r.Autoplay, "0");
}

// The fixture's 0xCC filler past each string must survive the decode and encode.
TEST(Cueline, RoundTripIsByteExact) {
    const RawRecord raw = RawRecord::cue(7);
    const CueRecordBytes in = toBytes(raw);
    EXPECT_EQ(EncodeCueline(DecodeCueline(in)), in);
}

TEST(Cueline, EncodesFreshRecordsAtTheRightOffsets) {
    Cueline r;
    r.CueWords = "Hello";
    r.CueFName = "/a.wav";
    r.SVL = 250;
    r.SVR = 100;
    r.Fade = -15;
    r.Loop = "1";
    r.Advance = "2";
    const CueRecordBytes b = EncodeCueline(r);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(std::string(b.data() + 1, 5), "Hello");
    EXPECT_EQ(b[121], 6);
    EXPECT_EQ(static_cast<unsigned char>(b[384]), 250);
    EXPECT_EQ(static_cast<unsigned char>(b[380]), 100);
    EXPECT_EQ(static_cast<unsigned char>(b[404]), 0xF1); // -15 little-endian
    EXPECT_EQ(static_cast<unsigned char>(b[407]), 0xFF);
    EXPECT_EQ(b[400], 1);
    EXPECT_EQ(b[401], '1');
    EXPECT_EQ(b[439], '2');
}

TEST(Cueline, OversizedLengthBytesReadAsTheMaximum) {
    RawRecord raw = RawRecord::cue(1);
    // 200 is cut to the text's 120, 9 to background's 1, and 255 to loop's 3.
    raw.str(0, std::string(120, 'w'), 200).str(436, "1", 9).str(400, "1", 255);
    const Cueline r = DecodeCueline(toBytes(raw));
    EXPECT_EQ(r.CueWords.size(), 120);
    EXPECT_EQ(r.Background.size(), 1);
    EXPECT_EQ(r.Loop.size(), 3);
}

TEST(Cueline, RecordToTableWritesEveryRowAsText) {
    RawRecord raw = RawRecord::cue(2);
    raw.i32(404, -25).i32(384, 250);
    LegacyCodec codec("CP1252");
    CueTextTable table;
    table.resize(3);
    // Three columns and three state entries, all 1; the record is written into column 1 only.
    CueStateList state(3, 1);
    RecordToTable(DecodeCueline(toBytes(raw)), 1, codec, table, state);
    EXPECT_EQ(table.get(CueRow::CueFName, 1), "/snd/2.wav");
    EXPECT_EQ(table.get(CueRow::SVL, 1), "250");
    EXPECT_EQ(table.get(CueRow::SVR, 1), "90");
    EXPECT_EQ(table.get(CueRow::EVL, 1), "20");
    EXPECT_EQ(table.get(CueRow::Fade, 1), "-25");
    EXPECT_EQ(table.get(CueRow::EQ1, 1), "-2");
    // Loop is the fixture's "0", since only the fade and SVL were overridden.
    EXPECT_EQ(table.get(CueRow::Loop, 1), "0");
    EXPECT_EQ(table.get(CueRow::Advance, 1), "1");
    // Only the written column's state becomes 0; column 0 keeps its 1.
    EXPECT_EQ(state[1], 0);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(table.get(CueRow::SVL, 7), ""); // out of range reads empty
}
