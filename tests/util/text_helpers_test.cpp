/*
 * Pins the text helpers' behaviour with worked cases: positions are 1-based with 0 for not found,
 * case folding touches only ASCII letters, rounding goes half away from zero or half to even
 * depending on the helper, and names compare with their digit runs read as numbers.
 */
#include "text_helpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, CutsAroundMarkers) {
    // The marker matches case-insensitively: found at 1, the text after it starts at 1 + 5 = 6.
    EXPECT_EQ(TextAfter("FILE:", "file:song.mp3"), "song.mp3");
    // A missing marker leaves TextBefore with the whole text and TextAfter with nothing.
    EXPECT_EQ(TextBefore("x", "abc"), "abc");
    EXPECT_EQ(TextAfter("x", "abc"), "");
    EXPECT_EQ(TextAfter("-", "-25"), "25");
    EXPECT_EQ(TextBefore("\r", "name.cue\rjunk"), "name.cue");
}

TEST(TextHelpers, LeftCharsAndCharsFromEdges) {
    EXPECT_EQ(LeftChars("abc", 0), "");
    EXPECT_EQ(LeftChars("abc", -1), "");
    EXPECT_EQ(LeftChars("abc", 5), "abc");
    // CharsFrom counts from 1, so 0 reads as the start and 3 as the last of three characters.
    EXPECT_EQ(CharsFrom("abc", 0), "abc");
    EXPECT_EQ(CharsFrom("abc", 3), "c");
    EXPECT_EQ(CharsFrom("abc", 4), "");
}

TEST(TextHelpers, PosNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(PosNoCase("b", "ABC"), 2);
    EXPECT_EQ(PosNoCase("", "ABC"), 0);
    EXPECT_EQ(PosNoCase("a", ""), 0);
    EXPECT_EQ(PosNoCase(QString::fromUtf8("é"), QString::fromUtf8("É")), 0);
    // Searching from 2 looks in "bca", finds "a" at 3 there, and reports 2 + 3 - 1 = 4 in the
    // whole text.
    EXPECT_EQ(PosNoCaseFrom("a", "abca", 2), 4);
    EXPECT_EQ(PosNoCaseFrom("z", "abca", 2), 0);
}

TEST(TextHelpers, MulDivRoundsHalfAwayFromZero) {
    // Both 2.5 and -2.5 round away from zero.
    EXPECT_EQ(MulDivRound(5, 1, 2), 3);
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRound(7, 3, 0), -1);
    EXPECT_EQ(MulDivRound(100, 96, 96), 100);
    // 6,000,000,000 / 2 passes the 32-bit range and comes back as its low 32 bits.
    EXPECT_EQ(MulDivRound(2000000000, 3, 2), static_cast<int32_t>(3000000000u));
    EXPECT_EQ(MaxOf(-3, 2), 2);
}

TEST(TextHelpers, ScaleToScreenUsesTheReferenceDensityWithoutAScreen) {
    EXPECT_EQ(ScreenPpi(), 96);
    EXPECT_EQ(ScaleToScreen(100), 100);
    // Ties go to the even neighbour: 37.5 to 38, 62.5 to 62, -0.5 to zero.
    EXPECT_EQ(RoundHalfEven(37.5), 38);
    EXPECT_EQ(RoundHalfEven(62.5), 62);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST(TextHelpers, NaturalOrderReadsNumbersAsNumbers) {
    // Leading zeros are dropped before digit runs are compared, so "007" sorts as 7, before 8.
    const std::pair<const char*, const char*> ordered[] = {{"2 two.flac", "10 end.wav"},
                                                           {"01 one.mp3", "2 two.flac"},
                                                           {"track9", "Track10"},
                                                           {"a.wav", "B.wav"},
                                                           {"a", "ab"},
                                                           {"x2y3", "x2y10"},
                                                           {"007", "8"}};
    for (const auto& [first, second] : ordered) {
        EXPECT_TRUE(NaturalLess(first, second)) << first << " < " << second;
        EXPECT_FALSE(NaturalLess(second, first)) << second << " < " << first;
    }
    EXPECT_FALSE(NaturalLess("same", "same"));
}

// A message longer than a box can show keeps its start and its end around an ellipsis, and
// never splits a character that takes two code units.
TEST(TextHelpers, CutForMessageKeepsStartAndEnd) {
    EXPECT_EQ(CutForMessage("short"), "short");
    const QString path = "/show/" + QString(5'000'000, 'x') + "/thunder.wav";
    const QString cut = CutForMessage("Unable to find " + path + ".");
    EXPECT_EQ(cut.size(), kMaxMessageChars);
    EXPECT_TRUE(cut.startsWith("Unable to find /show/xxx"));
    EXPECT_TRUE(cut.endsWith("/thunder.wav."));
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // two code units
    QString pairs;
    for (int i = 0; i < 400; ++i)
        pairs += emoji;
    // 800 code units cut to 101: 66 at the start, the ellipsis, 34 at the end.
    const QString cutPairs = CutForMessage(pairs, 101);
    EXPECT_LE(cutPairs.size(), 101);
    for (qsizetype i = 0; i < cutPairs.size(); ++i) {
        if (cutPairs[i].isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < cutPairs.size() && cutPairs[i + 1].isLowSurrogate()) << i;
        } else if (cutPairs[i].isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && cutPairs[i - 1].isHighSurrogate()) << i;
        }
    }
}
