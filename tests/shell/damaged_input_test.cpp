// Cue files, playlists and settings from outside (a USB stick, a mail): numbers that would
// overflow, odd playlists, windows stored off the screen. No crash, no hang, no flood.
#include "record_fixture.h"
#include "show_fixture.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <climits>
#include <sys/stat.h>

using namespace tambrel::audio;

namespace {

class DamagedInput : public ShowFixture {
  protected:
    CueFields cueOf(const QString& sound) {
        CueFields c;
        c.file = sound;
        return c;
    }
};

} // namespace

// Stored times of any size become playable times: 0 to 24 hours, never negative.
TEST_F(DamagedInput, StoredTimesNeverOverflow) {
    const QString t = tone("t.wav", 2.0);
    std::vector<CueFields> cues;
    for (const int value : {30000000, INT_MAX, INT_MIN, -30000000, 864000, -5}) {
        CueFields c = cueOf(t);
        c.fadeTenths = value; // stored as it is: Fade Previous is off
        c.crossTenths = value;
        c.endLeft = 50;
        cues.push_back(c);
    }
    setting("Settings:FadeDur", INT_MAX);
    MainWindow& f = openShow(cues);
    for (int i = 0; i < int(cues.size()); ++i) {
        select(i);
        EXPECT_GE(show->cueFadeMs(), 0) << i;
        EXPECT_LE(show->cueFadeMs(), 24 * 3600 * 1000) << i;
        EXPECT_GE(show->crossDurationMs(), 0) << i;
        EXPECT_LE(show->crossDurationMs(), 24 * 3600 * 1000) << i;
        f.run({CommandId::Go});
        f.run({CommandId::Fade});
        f.run({CommandId::FadeAll});
        f.run({CommandId::StopAll});
    }
    select(0);
    f.run({CommandId::Go});
    f.run({CommandId::FadeAll}); // "FadeDur" of 2147483647 seconds: a day-long fade, no overflow
    float volume = 0;
    waitFor([] { return false; }, 100);
    engine->getAttribute(show->normal().channel, Attribute::Volume, volume);
    EXPECT_GT(volume, 0.99f);
    EXPECT_TRUE(show->normal().playing);
}

// A window stored huge, far away or on a monitor no longer there opens on the screen at a
// usable size.
TEST_F(DamagedInput, WindowsStoredOffTheScreenComeBack) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int top, left, width, height;
    };
    const Case cases[] = {{100, 100, 32767, 32767},
                          {INT_MAX, INT_MAX, 700, 700},
                          {-99999, -99999, 700, 700},
                          {100, 5000, 700, 700},
                          {INT_MIN, 0, INT_MIN, 0}};
    for (const Case& c : cases) {
        setting("Settings:Top", c.top);
        setting("Settings:Left", c.left);
        setting("Settings:Width", c.width);
        setting("Settings:Height", c.height);
        setting("Editing:Top", c.top);
        setting("Editing:Left", c.left);
        MainWindow& f = start();
        const QRect near = screen.adjusted(-2, -2, 2, 2); // a frame's pixel either way
        EXPECT_TRUE(near.contains(QRect(f.pos(), f.size()))) << c.top << " " << c.left;
        EXPECT_GE(f.width(), 200);
        cueEditor->show();
        EXPECT_TRUE(near.contains(QRect(cueEditor->pos(), cueEditor->size())))
            << c.top << " " << c.left;
        cueEditor->hide();
        stop();
    }
}

// Playlists: thousands of missing items are told once; one with no item at all is named;
// a pipe as the only item blocks nothing.
TEST_F(DamagedInput, OddPlaylistsAreToldOnce) {
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("/nowhere/item%1.wav\n").arg(i).toUtf8();
    writeFile(file("many.m3u"), many);
    writeFile(file("empty.m3u"), "#EXTM3U\n\n#EXTINF:1,comment only\n\n");
    const QString pipe = file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    writeFile(file("pipe.m3u"), pipe.toUtf8() + "\n");
    CueFields a, b, c;
    a.file = file("many.m3u");
    b.file = file("empty.m3u");
    c.file = file("pipe.m3u");
    openShow({a, b, c});
    dialogs.messages.clear();
    select(0);
    // What was looked at is named once, and what was left unread is said.
    ASSERT_EQ(dialogs.messages.size(), 3) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0],
              "Unable to find /nowhere/item0.wav (and 4999 more).\n\rPlease check your spelling "
              "or directories.");
    EXPECT_TRUE(dialogs.messages[1].contains("skipped")) << dialogs.messages[1].toStdString();
    EXPECT_EQ(dialogs.messages[2], "The playlist " + file("many.m3u") +
                                       " holds no sound file. Please check your playlist.");
    dialogs.messages.clear();
    select(1);
    EXPECT_EQ(dialogs.messages, QStringList({"The playlist " + file("empty.m3u") +
                                             " holds no sound file. Please check your playlist."}));
    EXPECT_FALSE(
        child<QPushButton>(*form, "goButton")->isEnabled()); // nothing of another cue's behind it
    dialogs.messages.clear();
    select(2);
    EXPECT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(show->currentCue(), 2);
}
