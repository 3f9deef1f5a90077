// Playlist and module cues with no window: a looping list starts again, a missing list or
// item is named, a finished list plays again, and a module's length is measured.
#include "playlist_reader.h"
#include "show_test_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <cstdio>
#include <sys/stat.h>

using namespace tambrel::audio;

namespace {

class Playlists : public ShowControllerTest {};

} // namespace

TEST_F(Playlists, ALoopingListStartsAgainAndAMissingItemStopsIt) {
    const std::string a = tone("a.wav", 0.25), b = tone("b.wav", 0.25);
    const std::string gone = dir.file("gone.wav");
    CueSpec looped{playlist("loop.m3u", {a, b})};
    looped.loop = true;
    load({looped, {playlist("broken.m3u", {a, b, gone})}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    QList<Handle> channels{show->normal().channel};
    ASSERT_TRUE(waitFor([&] {
        if (show->normal().channel != channels.last()) channels << show->normal().channel;
        return channels.size() >= 4; // items 1, 2, 1, 2
    }));
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(show->stop());

    ASSERT_TRUE(show->selectCue(1));
    show->go();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.last(), "Unable to find " + QString::fromStdString(gone) +
                                   ".\n\rPlease check your playlist.");
    EXPECT_TRUE(show->normal().playing); // stays marked until the operator stops it
    EXPECT_EQ(cues.sounding(1), 1);
}

TEST_F(Playlists, AFinishedListPlaysAgain) {
    const std::string a = tone("a.wav", 0.3), b = tone("b.wav", 0.3);
    load({{playlist("list.m3u", {a, b})}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    messages.clear();
    show->go();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
}

TEST_F(Playlists, AMissingListOrItemsBeforeTheFirstAreNamed) {
    const std::string a = tone("a.wav", 0.3);
    const std::string absent = dir.file("absent.m3u"), nope = dir.file("nope.wav");
    load({{absent}, {playlist("first.m3u", {nope, a})}});
    EXPECT_FALSE(show->selectCue(0));
    EXPECT_EQ(messages.last(),
              "Could not find the associated playlist file. Please edit the Cue.\n\r" +
                  QString::fromStdString(absent));
    EXPECT_FALSE(show->playEnabled());
    show->selectCue(1);
    EXPECT_TRUE(messages.contains("Unable to find " + QString::fromStdString(nope) +
                                  ".\n\rPlease check your spelling or directories."));
}

// A module's length is measured through the library; a stream after it clears the module
// flag, and ".M3U" in capitals names a sound file, not a playlist.
TEST_F(Playlists, ModuleLengthsAreMeasuredAndOnlyALowerCaseM3uIsAList) {
    const std::string mod = dir.file("tune.mod");
    fixtures::writeModule(mod);
    const std::string wav = tone("three.wav", 3.2);
    const std::string upper = dir.file("list.M3U");
    QFile junk(QString::fromStdString(upper));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a playlist");
    junk.close();
    load({{mod}, {wav}, {upper}});
    ASSERT_TRUE(show->selectCue(0));
    EXPECT_TRUE(show->moduleLoaded());
    EXPECT_EQ(show->cueLengthSecs(), 1); // 1.92 s
    ASSERT_TRUE(show->selectCue(1));
    EXPECT_FALSE(show->moduleLoaded());
    EXPECT_EQ(show->cueLengthSecs(), 3);
    show->selectCue(2);
    EXPECT_FALSE(show->playlistCue());
    EXPECT_EQ(messages.last(), "Having trouble playing " + QString::fromStdString(upper) + " 41");
}

// A playlist is read with bounds: a line longer than any path is skipped, reading ends after
// so many lines or bytes, and what was left out is said once. Each case prints how long
// reading it as a cue does (every item looked up) took: a figure, not a check.
TEST_F(Playlists, HostileListsAreReadWithinBoundsAndSayWhatWasSkipped) {
    const std::string a = tone("a.wav", 0.1), b = tone("b.wav", 0.1);
    const QByteArray longLine(5 << 20, 'x');
    QByteArray manyMissing;
    for (int i = 0; i < 1'000'000; ++i)
        manyMissing += "/nowhere/" + QByteArray::number(i) + ".wav\n";
    struct Case {
        const char* name;
        QByteArray text;
        QStringList items;   // what is read, in order
        QStringList skipped; // phrases of what is said
    };
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    const Case cases[] = {
        {"plain", (qa + "\n" + qb + "\n").toUtf8(), {qa, qb}, {}},
        {"a 100 kB line",
         (qa + "\n").toUtf8() + QByteArray(100000, 'y') + "\n" + qb.toUtf8() + "\n",
         {qa, qb},
         {"1 line(s) longer than 4096 characters"}},
        {"a 5 MB line",
         (qa + "\n").toUtf8() + longLine + "\n" + qb.toUtf8() + "\n",
         {qa},
         {"1 line(s) longer than 4096 characters", "everything after the first 5000 lines"}},
        {"1,000,000 missing items", manyMissing, {}, {"everything after the first 5000 lines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.file("hostile.m3u"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        PlaylistReader reader;
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(reader.open(path));
        QStringList found;
        int lines = 0;
        QString line;
        while (reader.readLine(cues.codec(), line)) {
            ++lines;
            if (PlaylistReader::playable(line)) found << line;
        }
        std::printf("[ figure   ] reading %s: %lld ms\n", c.name, qlonglong(timer.elapsed()));
        EXPECT_EQ(found, c.items);
        EXPECT_LE(lines, PlaylistReader::kMaxLines);
        const QString said = reader.takeSkipped();
        for (const QString& phrase : c.skipped)
            EXPECT_TRUE(said.contains(phrase)) << said.toStdString();
        EXPECT_EQ(said.isEmpty(), c.skipped.isEmpty()) << said.toStdString();
        EXPECT_LE(said.size(), 200);
        EXPECT_TRUE(reader.takeSkipped().isEmpty()); // said once
        // A new pass from the top reads again, within its own bounds.
        if (!c.items.isEmpty()) {
            ASSERT_TRUE(reader.firstItem(cues.codec(), line));
            EXPECT_EQ(line, c.items.first());
        }
    }
}

// A pipe named as the playlist is not opened: opening returns at once, refused.
TEST_F(Playlists, APipeIsNoPlaylist) {
    const std::string fifo = dir.file("pipe.m3u");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PlaylistReader reader;
    EXPECT_FALSE(reader.open(QString::fromStdString(fifo)));
}
