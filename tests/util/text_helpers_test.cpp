#include "text_helpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, CutsAroundMarkers) {
    EXPECT_EQ(TextAfter("FILE:", "file:song.mp3"), "song.mp3");
    EXPECT_EQ(TextBefore("x", "abc"), "abc");
    EXPECT_EQ(TextAfter("x", "abc"), "");
    EXPECT_EQ(TextAfter("-", "-25"), "25");
    EXPECT_EQ(TextBefore("\r", "name.cue\rjunk"), "name.cue");
}

TEST(TextHelpers, LeftCharsAndCharsFromEdges) {
    EXPECT_EQ(LeftChars("abc", 0), "");
    EXPECT_EQ(LeftChars("abc", -1), "");
    EXPECT_EQ(LeftChars("abc", 5), "abc");
    EXPECT_EQ(CharsFrom("abc", 0), "abc");
    EXPECT_EQ(CharsFrom("abc", 3), "c");
    EXPECT_EQ(CharsFrom("abc", 4), "");
}

TEST(TextHelpers, PosNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(PosNoCase("b", "ABC"), 2);
    EXPECT_EQ(PosNoCase("", "ABC"), 0);
    EXPECT_EQ(PosNoCase("a", ""), 0);
    EXPECT_EQ(PosNoCase(QString::fromUtf8("é"), QString::fromUtf8("É")), 0);
    EXPECT_EQ(PosNoCaseFrom("a", "abca", 2), 4);
    EXPECT_EQ(PosNoCaseFrom("z", "abca", 2), 0);
}

TEST(TextHelpers, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDivRound(5, 1, 2), 3);
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRound(7, 3, 0), -1);
    EXPECT_EQ(MulDivRound(100, 96, 96), 100);
    EXPECT_EQ(MulDivRound(2000000000, 3, 2), static_cast<int32_t>(3000000000u));
    EXPECT_EQ(MaxOf(-3, 2), 2);
}

TEST(TextHelpers, ScaleToScreenUsesTheReferenceDensityWithoutAScreen) {
    EXPECT_EQ(ScreenPpi(), 96);
    EXPECT_EQ(ScaleToScreen(100), 100);
    EXPECT_EQ(RoundHalfEven(37.5), 38);
    EXPECT_EQ(RoundHalfEven(62.5), 62);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST(TextHelpers, NaturalOrderReadsNumbersAsNumbers) {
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
