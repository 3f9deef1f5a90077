/*
 * Tests how a locale picks a Windows code page and how LegacyCodec turns text into bytes and back.
 * Characters the page lacks become "?", and encoding stops at the caller's byte limit or at 255
 * characters, whichever comes first. A double-byte character that does not fit is left out whole.
 */
#include "code_page.h"

#include <gtest/gtest.h>

// Both the unknown "xx" and "fr_CA" get CP1252. zh_CN and zh_TW get different pages, so the region
// counts here and not only the language.
TEST(CodePage, LocaleSelectsTheMatchingWindowsCodePage) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "CP1252"}, {"de_DE", "CP1252"},       {"fr_CA.UTF-8", "CP1252"},
        {"pl_PL.UTF-8", "CP1250"}, {"ru_RU.UTF-8", "CP1251"}, {"el_GR", "CP1253"},
        {"tr_TR", "CP1254"},       {"he_IL", "CP1255"},       {"ar_EG", "CP1256"},
        {"lt_LT", "CP1257"},       {"vi_VN", "CP1258"},       {"th_TH", "CP874"},
        {"ja_JP.UTF-8", "CP932"},  {"zh_CN.UTF-8", "CP936"},  {"ko_KR", "CP949"},
        {"zh_TW.UTF-8", "CP950"},  {"xx", "CP1252"},
    };
    for (const auto& [locale, cp] : cases)
        EXPECT_EQ(CodePageForLocale(locale), cp) << locale;
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    LegacyCodec cp1252("CP1252");
    // The literal is split after "\x80" because "\x805" would be read as a single hex escape. "é"
    // and "€" each take one CP1252 byte, and "☃" has none, so it becomes "?".
    EXPECT_EQ(cp1252.encode(QString::fromUtf8("Café €5 ☃"), 120), QByteArray("Caf\xE9 \x80"
                                                                             "5 ?"));
    EXPECT_EQ(cp1252.decode(QByteArray("Caf\xE9 \x80")), QString::fromUtf8("Café €"));
}

TEST(CodePage, EncodingCutsAtTheByteLimitAnd255Characters) {
    LegacyCodec cp1252("CP1252");
    EXPECT_EQ(cp1252.encode(QString(130, 'a'), 120).size(), 120);
    // With a byte limit of 300, the 255 cap is what stops the 300 characters.
    EXPECT_EQ(cp1252.encode(QString(300, 'a'), 300).size(), 255);
}

TEST(CodePage, DoubleByteCharactersAreNeverCutInHalf) {
    LegacyCodec cp932("CP932");
    const QString text = QString::fromUtf8("aあいう"); // 1 + 3 x 2 bytes
    // A limit of 6 fits 'a' (1 byte) and two kana (4 bytes), for 5. The third kana would need
    // bytes 6 and 7, so it is dropped, not halved.
    EXPECT_EQ(cp932.encode(text, 6).size(), 5);
    EXPECT_EQ(cp932.decode(cp932.encode(text, 7)), text);
    // A record cut by another tool in the middle of a character still decodes.
    EXPECT_EQ(cp932.decode(cp932.encode(text, 7).left(4)), QString::fromUtf8("aあ?"));
}
