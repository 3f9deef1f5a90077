// Playlist and module cues with no window: a looping list starts again, a missing list or
// item is named, a finished list plays again, and a module's length is measured.
#include "show_test_fixture.h"

#include <QFile>
#include <QList>

using namespace tambrel::audio;

namespace {

class Playlists : public ShowControllerTest {
  protected:
    std::string playlist(const std::string& name, const std::vector<std::string>& items) {
        const std::string path = dir.file(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const std::string& item : items)
            f.write(QByteArray::fromStdString(item + "\n"));
        return path;
    }
};

} // namespace

TEST_F(Playlists, ALoopingListStartsAgainAndAMissingItemStopsIt) {
    const std::string a = tone("a.wav", 0.25), b = tone("b.wav", 0.25);
    const std::string gone = dir.file("gone.wav");
    CueSpec looped{playlist("loop.m3u", {a, b})};
    looped.loop = "1";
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
