#include "font_prefs.h"
#include "prefs_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test writes into its own temporary settings folder, never the user's.
class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PrefsTest, MissingKeysGiveTheDefault) {
    PrefsStore p;
    EXPECT_EQ(p.ReadInteger("Settings", "Top", 100), 100);
    EXPECT_TRUE(p.ReadBool("Settings", "Linked", true));
    EXPECT_EQ(p.ReadString("Settings", "ClkColor", "Coral"), "Coral");
}

TEST_F(PrefsTest, ValuesSurviveAFreshStoreUnderFlatNames) {
    {
        PrefsStore p;
        p.WriteInteger("Settings", "Top", -20);
        p.WriteBool("Settings", "AutoOpen", true);
        p.WriteString("CueFile", "Last", QString::fromUtf8("/shows/Ünïcode cues.cue"));
    }
    PrefsStore p;
    EXPECT_EQ(p.ReadInteger("Settings", "Top", 100), -20);
    EXPECT_TRUE(p.ReadBool("Settings", "AutoOpen", false));
    EXPECT_EQ(p.ReadString("CueFile", "Last", ""), QString::fromUtf8("/shows/Ünïcode cues.cue"));

    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
    EXPECT_TRUE(raw.contains("Settings:Top"));
    EXPECT_TRUE(raw.contains("CueFile:Last"));
}

TEST_F(PrefsTest, ConvertsBetweenTypesAsDocumented) {
    {
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
        raw.setValue("Settings:Num", 7);
        raw.setValue("Settings:Zero", 0);
        raw.setValue("Settings:Flag", true);
        raw.setValue("Settings:Text", "garbage");
        raw.setValue("Settings:NumText", " 42 ");
        raw.setValue("Settings:Huge", "99999999999");
    }
    PrefsStore p;
    EXPECT_TRUE(p.ReadBool("Settings", "Num", false));
    EXPECT_FALSE(p.ReadBool("Settings", "Zero", true));
    EXPECT_EQ(p.ReadInteger("Settings", "Flag", 5), 1);
    EXPECT_EQ(p.ReadInteger("Settings", "Text", 5), 5);
    EXPECT_TRUE(p.ReadBool("Settings", "Text", true));
    EXPECT_EQ(p.ReadInteger("Settings", "NumText", 5), 42);
    EXPECT_EQ(p.ReadInteger("Settings", "Huge", 5), 5);
    EXPECT_EQ(p.ReadString("Settings", "Num", "x"), "7");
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
    EXPECT_EQ(FontToText(f), "Verdana,14,1");
    f.setPointSizeF(15.5);
    EXPECT_EQ(FontToText(f), "Verdana,16,1");
    {
        PrefsStore p;
        SaveFont(p, "Settings", f);
    }
    PrefsStore p;
    QFont back("Arial", 9);
    ApplyFontText(p.ReadString("Settings", "Font", ",,,,"), back);
    EXPECT_EQ(back.family(), "Verdana");
    EXPECT_EQ(back.pointSize(), 16);
    EXPECT_TRUE(back.bold());
}
