/*
 * Checks how PrefsStore keeps settings in QSettings' native user-scope store, all under flat
 * "Section:Key" names. It covers defaults for missing keys, values that survive a fresh store,
 * conversions between stored types, and the text form of fonts. It also checks that serialized
 * QVariant values in the file are dropped unread. SetUp points the user-scope path at a temporary
 * folder before any store is built. The font tests make a QGuiApplication first, because they
 * create QFont objects.
 */
#include "font_prefs.h"
#include "prefs_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test writes into its own temporary settings folder, never the user's.
class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This must run before any PrefsStore or raw QSettings in the test, or that object would
        // open the real location.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PrefsTest, MissingKeysGiveTheDefault) {
    PrefsStore p;
    EXPECT_EQ(p.readInteger("Settings", "Top", 100), 100);
    EXPECT_TRUE(p.readBool("Settings", "Linked", true));
    EXPECT_EQ(p.readString("Settings", "ClkColor", "Coral"), "Coral");
}

// The first store goes out of scope before the second is made, so the second reads only what the
// first persisted.
TEST_F(PrefsTest, ValuesSurviveAFreshStoreUnderFlatNames) {
    {
        PrefsStore p;
        p.writeInteger("Settings", "Top", -20);
        p.writeBool("Settings", "AutoOpen", true);
        p.writeString("CueFile", "Last", QString::fromUtf8("/shows/Ünïcode cues.cue"));
    }
    PrefsStore p;
    EXPECT_EQ(p.readInteger("Settings", "Top", 100), -20);
    EXPECT_TRUE(p.readBool("Settings", "AutoOpen", false));
    EXPECT_EQ(p.readString("CueFile", "Last", ""), QString::fromUtf8("/shows/Ünïcode cues.cue"));

    // A raw QSettings for the same organization and application shows the real keys: section and
    // key joined by a colon, not nested QSettings groups.
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
    EXPECT_TRUE(raw.contains("Settings:Top"));
    EXPECT_TRUE(raw.contains("CueFile:Last"));
}

TEST_F(PrefsTest, ConvertsBetweenTypesAsDocumented) {
    {
        // These values are written past PrefsStore, so the readers must convert what QSettings
        // hands back.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
        raw.setValue("Settings:Num", 7);
        raw.setValue("Settings:Zero", 0);
        raw.setValue("Settings:Flag", true);
        raw.setValue("Settings:Text", "garbage");
        raw.setValue("Settings:NumText", " 42 ");
        raw.setValue("Settings:Huge", "99999999999");
    }
    PrefsStore p;
    EXPECT_TRUE(p.readBool("Settings", "Num", false));
    EXPECT_FALSE(p.readBool("Settings", "Zero", true));
    EXPECT_EQ(p.readInteger("Settings", "Flag", 5), 1);
    EXPECT_EQ(p.readInteger("Settings", "Text", 5), 5);
    EXPECT_TRUE(p.readBool("Settings", "Text", true));
    // Spaces around a number are accepted, giving 42. A number beyond int's range, such as
    // "99999999999", gives the default rather than a cut-down value.
    EXPECT_EQ(p.readInteger("Settings", "NumText", 5), 42);
    EXPECT_EQ(p.readInteger("Settings", "Huge", 5), 5);
    EXPECT_EQ(p.readString("Settings", "Num", "x"), "7");
}

TEST_F(PrefsTest, FontTextRoundTripAndPartialValues) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    struct Case {
        const char* text;
        const char* family;
        int size;
        bool italic;
    };
    // The text is "family,size,flag". An empty or unparsable field leaves the font's own value,
    // and text without commas changes nothing. A flag of 2 makes the font italic, and 1 does not.
    const Case cases[] = {
        {"Helvetica,16,2", "Helvetica", 16, true},
        {"Arial,big,1", "Arial", 14, false},
        {",18,", "Verdana", 18, false},
        {",,,,", "Verdana", 14, false},
        {"nocomma", "Verdana", 14, false},
    };
    for (const Case& c : cases) {
        QFont f("Verdana", 14);
        ApplyFontText(c.text, f);
        EXPECT_EQ(f.family(), c.family) << c.text;
        EXPECT_EQ(f.pointSize(), c.size) << c.text;
        EXPECT_EQ(f.italic(), c.italic) << c.text;
    }
    QFont f("Verdana");
    f.setPointSizeF(14.5);
    f.setBold(true);
    // A fractional size is rounded with ties going to the even size: 14.5 gives 14 and 15.5 gives
    // 16.
    EXPECT_EQ(FontToText(f), "Verdana,14,1");
    f.setPointSizeF(15.5);
    EXPECT_EQ(FontToText(f), "Verdana,16,1");
    {
        PrefsStore p;
        SaveFont(p, "Settings", f);
    }
    PrefsStore p;
    QFont back("Arial", 9);
    // The default ",,,," would leave "back" as Arial 9. Verdana at 16, bold, shows SaveFont stored
    // the text under "Font".
    ApplyFontText(p.readString("Settings", "Font", ",,,,"), back);
    EXPECT_EQ(back.family(), "Verdana");
    EXPECT_EQ(back.pointSize(), 16);
    EXPECT_TRUE(back.bold());
}

// A value QSettings would read back as a serialized QVariant lets the file name any type and
// size: this one, found by fuzzing, is a list of four billion points, and asked for gigabytes
// as soon as any setting was read. The program never stores such a value; it is dropped, and
// the settings around it read as stored.
TEST_F(PrefsTest, StoredVariantValuesAreDroppedUnread) {
    int argc = 0;
    QGuiApplication app(argc, nullptr); // the program's own: its types load from a stream too
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   QStringLiteral("Tambrel"), QStringLiteral("Tambrel"))
                             .fileName();
    // The file is written by hand before any store exists, so its folder inside the temporary path
    // has to be created first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The colon in each key is percent-encoded as %3A. The plain entries must read back as
        // written. Each @Variant entry must fall back to its default, and a doubled @ reads as one
        // literal @.
        f.write("[General]\n"
                "Settings%3ATop=-5\n"
                "Settings%3AFadeDur=@Variant(\\0\\0\\0\\GGGx2\x1c"
                "0\\0\\0\\0\\n)\n"
                "Settings%3AWidth=a, \\x40Variant(\\0\\0\\0G\\0\\xff\\xff\\xff\\xff)\n"
                "Settings%3AHeight=\\100Variant(\\0\\0\\0G\\0\\xff\\xff\\xff\\xff)\n"
                "Settings%3ALinked=\"@Variant(\\0\\0\\0\\x1\\0\\0)\"\n"
                "Settings%3AClkColor=@@Coral\n"
                "Settings%3AFont=\"\xc3\x84rial, @14,1\"\n"
                "CueFile%3ALast=\\\\\\\\server\\\\show.cue\n");
    }
    {
        PrefsStore p;
        EXPECT_EQ(p.readInteger("Settings", "Top", 100), -5);
        EXPECT_EQ(p.readInteger("Settings", "FadeDur", 10), 10);
        EXPECT_EQ(p.readInteger("Settings", "Width", 700), 700);
        EXPECT_EQ(p.readInteger("Settings", "Height", 700), 700);
        EXPECT_TRUE(p.readBool("Settings", "Linked", true));
        EXPECT_EQ(p.readString("Settings", "ClkColor", ""), "@Coral");
        EXPECT_EQ(p.readString("Settings", "Font", ""), QString::fromUtf8("Ärial, @14,1"));
        EXPECT_EQ(p.readString("CueFile", "Last", ""), "\\\\server\\show.cue");
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray kept = f.readAll();
    // After the read, no serialized variant is left in the file on disk, and the plain Top entry
    // is still there.
    EXPECT_FALSE(kept.contains("Variant(")) << kept.constData();
    EXPECT_TRUE(kept.contains("Settings%3ATop=-5")) << kept.constData();
}
