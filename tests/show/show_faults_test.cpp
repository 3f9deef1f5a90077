// Paths between features that a show runs into: a playlist's next item while the other slot's
// cue waits, a fade across a playlist's items, an edit that moves the selection onto an
// auto-play cue, and items that hold no sound.
#include "show_test_fixture.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace tambrel::audio;

namespace {

class ShowFaults : public ShowControllerTest {
  protected:
    // A WAV file with a header and not one sample.
    std::string emptyWav(const std::string& name) {
        const std::string path = dir.file(name);
        QByteArray header("RIFF");
        const auto put = [&](quint32 v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                header.append(char((v >> (8 * i)) & 0xff));
        };
        put(36, 4);
        header.append("WAVEfmt ");
        put(16, 4);
        put(1, 2);         // PCM
        put(2, 2);         // stereo
        put(44100, 4);     // frames a second
        put(44100 * 4, 4); // bytes a second
        put(4, 2);         // bytes a frame
        put(16, 2);        // bits
        header.append("data");
        put(0, 4);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header);
        return path;
    }
    double lengthOf(Handle channel) {
        return engine->bytesToSeconds(channel, engine->lengthBytes(channel));
    }
    // Renders `ms` of the show, notifications handled block by block; the largest sample.
    float peakOver(int ms) {
        std::vector<float> block(size_t(441) * 2);
        float peak = 0;
        for (int rendered = 0; rendered < ms; rendered += 10) {
            EXPECT_TRUE(engine->render(block.data(), 441));
            EXPECT_TRUE(engine->settleNotifications());
            QCoreApplication::sendPostedEvents();
            for (const float s : block)
                peak = std::max(peak, std::fabs(s));
        }
        return peak;
    }
};

} // namespace

// Cue 1 a playlist on the normal slot, cue 2 a background sound with a cross time, selected
// while the list plays: the list's next item stays on the list's own channel, GO plays cue 2's
// own file, and every way of stopping reaches both.
TEST_F(ShowFaults, APlaylistsNextItemNeverTakesTheWaitingCueOfTheOtherSlot) {
    const std::string a = tone("a.wav", 0.3), b = tone("b.wav", 0.3), c = tone("c.wav", 0.3);
    const std::string bed = tone("bed.wav", 4.0);
    load({{playlist("list.m3u", {a, b, c, a})},
          {bed, SlotId::Background, AdvanceMode::None, 10, 50}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    const Handle firstItem = show->normal().channel;
    ASSERT_TRUE(show->selectCue(1)); // Down
    const Handle waiting = show->currentChannel();
    ASSERT_TRUE(waitFor([&] { return show->normal().channel != firstItem; })); // a track change
    play(50);
    EXPECT_EQ(show->currentChannel(), waiting);
    EXPECT_EQ(show->cueLengthSecs(), 4);

    show->go();
    EXPECT_EQ(show->background().channel, waiting);
    EXPECT_NEAR(lengthOf(show->background().channel), 4.0, 0.01);
    EXPECT_EQ(engine->state(waiting), ChannelState::Playing);
    EXPECT_NEAR(lengthOf(show->normal().channel), 0.3, 0.01);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_EQ(sounding(), (std::vector<int>{1, 1}));

    // The list goes on over its items; Stop reaches the cue the window shows, Fade All the list.
    ASSERT_TRUE(waitFor([&] { return show->normal().channel != firstItem; }));
    EXPECT_EQ(show->currentChannel(), waiting);
    EXPECT_TRUE(show->stop());
    EXPECT_EQ(sounding(), (std::vector<int>{1, 0}));
    show->fadeAll();
    ASSERT_TRUE(waitFor([&] { return !show->anythingSounding(); }, 15000));
    EXPECT_EQ(sounding(), (std::vector<int>{0, 0}));
}

// A fade that reaches a playlist goes on over its next items from the level it came to, and
// ends the list when it is over; Fade All and Fade Previous the same way.
TEST_F(ShowFaults, AFadeOnAPlaylistGoesOnAcrossItsItemsAndEndsIt) {
    const std::string a = tone("a.wav", 0.4), b = tone("b.wav", 0.4);
    for (const int how : {0, 1, 2}) {
        SCOPED_TRACE(how == 0 ? "Fade" : how == 1 ? "Fade All" : "Fade Previous");
        load({{playlist("list.m3u", {a, b, a, b, a, b, a, b})},
              {a, SlotId::Background, AdvanceMode::None, -10}});
        ASSERT_TRUE(show->selectCue(0));
        show->setFadeAllSeconds(1);
        show->go();
        play(200);
        if (how == 0) {
            show->setCueFadeMs(1000);
            show->fade();
        } else if (how == 1) {
            show->fadeAll();
        } else {
            ASSERT_TRUE(show->selectCue(1));
            show->go();
            ASSERT_TRUE(show->stop()); // cue 2 itself, so that only the list is heard
        }
        // Loud at first, then falling from item to item, silent at the end of the fade.
        const float first = peakOver(300);
        const float second = peakOver(350);
        const float third = peakOver(340);
        EXPECT_GT(first, 0.05f);
        EXPECT_LT(second, first);
        EXPECT_LT(third, second);
        peakOver(60);
        EXPECT_LT(peakOver(250), 0.001f);
        ASSERT_TRUE(waitFor([&] { return !show->anythingSounding(); }, 500));
        EXPECT_EQ(cues.sounding(0), 0);
        show->stopAll();
        messages.clear();
    }
}

// An edit that moves the selection (the current cue deleted, an undone insert, files dropped
// into an empty list) makes the new current cue ready and never starts it, auto-play or not.
TEST_F(ShowFaults, AnEditNeverStartsASound) {
    const std::string t = tone("t.wav", 1.0);
    CueSpec autoplay{t};
    autoplay.autoplay = true;
    load({{t}, autoplay, {t}});
    ASSERT_TRUE(show->selectCue(2));
    // Cue 3 deleted: cue 2, an auto-play cue, becomes current and waits for GO.
    load({{t}, autoplay});
    show->listChanged({CueListChange::Kind::Deleted, 2, 1});
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_TRUE(show->cueLoaded());
    EXPECT_FALSE(show->anythingSounding());
    EXPECT_NE(engine->state(show->currentChannel()), ChannelState::Playing);
    // The first cues of an empty list (dropped, or an undone delete): ready, not started.
    load({});
    show->showReplaced();
    load({autoplay, {t}});
    show->listChanged({CueListChange::Kind::Inserted, 0, 2});
    EXPECT_EQ(show->currentCue(), 0);
    EXPECT_TRUE(show->cueLoaded());
    EXPECT_FALSE(show->anythingSounding());
    show->go(); // the operator's GO plays it
    EXPECT_TRUE(show->normal().playing);
}

// An item with no sound is passed over and told once, however often a looping list comes
// round to it; a list of nothing but such items plays nothing.
TEST_F(ShowFaults, ItemsWithoutSoundArePassedOverAndToldOnce) {
    const std::string empty = emptyWav("empty.wav"), a = tone("a.wav", 0.2);
    CueSpec silentLoop{playlist("silent.m3u", {empty})};
    silentLoop.loop = true;
    CueSpec mixedLoop{playlist("mixed.m3u", {empty, a, empty})};
    mixedLoop.loop = true;
    load({silentLoop, mixedLoop, {empty}});

    EXPECT_FALSE(show->selectCue(0));
    EXPECT_TRUE(messages.last().contains("holds no sound file")) << messages.last().toStdString();
    show->go();
    EXPECT_FALSE(show->anythingSounding());

    messages.clear();
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    QList<Handle> items{show->normal().channel};
    ASSERT_TRUE(waitFor([&] {
        if (show->normal().channel != items.last()) items << show->normal().channel;
        return items.size() >= 5;
    }));
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(messages.filter(QString::fromStdString(empty)).size(), 1)
        << messages.join("|").toStdString();
    show->stopAll();

    // A cue of such a file says so, naming it, and plays nothing.
    messages.clear();
    show->selectCue(2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.last().contains(QString::fromStdString(empty)));
    show->go();
    EXPECT_FALSE(show->anythingSounding());
}

// A cue whose file cannot be played says so, naming the file: a file that decodes to nothing
// is refused when it loads, one deleted after it loaded when its sound runs out.
TEST_F(ShowFaults, ACueThatCannotPlaySaysSo) {
    const std::string garbage = dir.file("garbage.wav"), cut = tone("cut.wav", 3.0);
    {
        // A whole header and then noise that no decoder reads as sound.
        QFile f(QString::fromStdString(garbage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string mp3 = tone("real.mp3", 1.0);
        QFile real(QString::fromStdString(mp3));
        ASSERT_TRUE(real.open(QIODevice::ReadOnly));
        QByteArray bytes = real.readAll();
        for (qsizetype i = 400; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) & 0xff);
        f.write(bytes);
    }
    load({{garbage}, {cut}});
    show->selectCue(0);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QString::fromStdString(garbage)))
        << messages.last().toStdString();
    show->go();
    EXPECT_FALSE(show->anythingSounding());

    // Deleted while its cue is loaded, then played again from the start: what was read
    // plays, and then the operator hears why it stopped.
    messages.clear();
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    play(1200); // past the part read when it loaded
    ASSERT_TRUE(QFile::remove(QString::fromStdString(cut)));
    ASSERT_TRUE(show->stop());
    show->go();
    ASSERT_TRUE(show->normal().playing);
    ASSERT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }, 5000));
    EXPECT_EQ(messages, QStringList{"The sound file " + QString::fromStdString(cut) +
                                    " could not be played to its end. Please check the file."});

    // Cut short behind its header's back before it loaded (a copy that broke off): what it
    // holds plays, and where it stops the operator hears why, once.
    const std::string broken = tone("broken.aiff", 3.0);
    std::filesystem::resize_file(broken, std::filesystem::file_size(broken) / 2);
    load({{broken}});
    messages.clear();
    show->selectCue(0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    show->go();
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }, 5000));
    EXPECT_EQ(messages, QStringList{"The sound file " + QString::fromStdString(broken) +
                                    " could not be played to its end. Please check the file."});
}

// A cue stored anew while it plays and is not the current cue (an undone store, say): once
// selected again, GO plays what was stored, not what was loaded before.
TEST_F(ShowFaults, AStoredCueThatPlaysWhileAnotherIsCurrentIsWhatItsNextGoPlays) {
    const std::string one = tone("one.wav", 1.0), three = tone("three.wav", 3.0);
    load({{one, SlotId::Background}, {one}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(1));
    change(0, [&](CueSettings& s) { s.soundFile = QString::fromStdString(three); });
    show->markPlayingCues();
    show->listChanged({CueListChange::Kind::Stored, 0, 1});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    EXPECT_NEAR(lengthOf(show->background().channel), 3.0, 0.01);
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Playing);
}

// A cue's cross time moves the main levels only while that cue is the current one: selected
// away from by hand, or by Advance at GO, it leaves the next cue's levels alone, and that
// cue's GO plays at its own start levels.
TEST_F(ShowFaults, ACrossTimeNeverMovesTheLevelsOfTheCueSelectedAfterIt) {
    const std::string t = tone("t.wav", 3.0);
    for (const AdvanceMode advance : {AdvanceMode::None, AdvanceMode::NextAtGo}) {
        CueSpec crossing{t};
        crossing.cross = 3; // tenths
        crossing.endLeft = 20, crossing.endRight = 100;
        crossing.advance = advance;
        load({crossing, {t, SlotId::Background}});
        ASSERT_TRUE(show->selectCue(0));
        show->go();
        play(100);
        if (advance == AdvanceMode::None) {
            ASSERT_TRUE(show->selectCue(1));
        }
        ASSERT_EQ(show->currentCue(), 1);
        // The tracker ticks on the wall clock: past the cross time's end.
        WaitForEvents([] { return false; }, 600);
        EXPECT_EQ(show->levelLeft(), 100) << int(advance);
        EXPECT_EQ(show->levelRight(), 100) << int(advance);
        show->go();
        float volume = 0;
        engine->getAttribute(show->currentChannel(), Attribute::Volume, volume);
        EXPECT_FLOAT_EQ(volume, 1.0f) << int(advance);
        show->stopAll();
    }
}
