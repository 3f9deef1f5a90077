// What GO plays is the cue the operator sees: a stored cue reaches the next GO, a refused cue
// plays nothing, an end advances only from the cue that carries Advance at End, and a fade the
// operator set is never cut by a selection.
#include "show_test_fixture.h"

#include <QFile>
#include <algorithm>
#include <limits>

using namespace tambrel::audio;

namespace {

class WhatGoPlays : public ShowControllerTest {
  protected:
    // The length in whole seconds of the sound loaded on a channel.
    int seconds(Handle channel) {
        return int(engine->bytesToSeconds(channel, engine->lengthBytes(channel)));
    }
    void storeFile(int cue, const std::string& file) {
        change(cue, [&](CueSettings& s) { s.soundFile = QString::fromStdString(file); });
    }
};

TEST_F(WhatGoPlays, AStoredCueIsWhatTheNextGoPlays) {
    const std::string one = tone("one.wav", 1.0), three = tone("three.wav", 3.0);
    load({{one}, {one}});

    // Idle: made ready again at once, the time display shows the stored file.
    ASSERT_TRUE(show->selectCue(0));
    EXPECT_EQ(show->cueLengthSecs(), 1);
    storeFile(0, three);
    show->cueStored(0);
    EXPECT_EQ(show->cueLengthSecs(), 3);
    show->go();
    EXPECT_EQ(seconds(show->normal().channel), 3);
    EXPECT_EQ(show->playCueNumber(), 1);

    // Playing: it plays on as loaded; the next GO loads what was stored.
    const Handle playing = show->normal().channel;
    storeFile(0, one);
    show->cueStored(0);
    EXPECT_EQ(engine->state(playing), ChannelState::Playing);
    EXPECT_EQ(show->normal().channel, playing);
    show->go();
    EXPECT_NE(show->normal().channel, playing);
    EXPECT_EQ(seconds(show->normal().channel), 1);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_EQ(cues.sounding(0), 1);

    // Another cue stored: the current one is left alone.
    const Handle now = show->normal().channel;
    show->cueStored(1);
    EXPECT_EQ(show->normal().channel, now);
    EXPECT_EQ(engine->state(now), ChannelState::Playing);
}

TEST_F(WhatGoPlays, ARefusedCuePlaysNothingInItsName) {
    const std::string t = tone("t.wav", 3.0);
    const std::string list = dir.file("list.m3u");
    {
        QFile f(QString::fromStdString(list));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(tone("item.wav", 1.0) + "\n"));
    }
    load({{t}, {dir.file("gone.wav")}, {list}});
    ASSERT_TRUE(show->selectCue(0));
    EXPECT_FALSE(show->selectCue(1));
    show->go(); // the GO key works whatever the button shows
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(cues.sounding(0) + cues.sounding(1), 0);

    // A playlist selected while its slot plays another cue: GO plays the list's first item.
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(2));
    show->go();
    EXPECT_EQ(show->normal().cueIndex, 2);
    EXPECT_EQ(seconds(show->normal().channel), 1);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_EQ(cues.sounding(0), 0);
}

// A background bed faded out by a cue with Fade Previous and Advance at End: the bed's end
// is not the cue's end, so the list stays and the cue plays on.
TEST_F(WhatGoPlays, AFadesEndOnTheOtherSlotDoesNotAdvance) {
    const std::string bed = tone("bed.wav", 2.0), cue = tone("cue.wav", 5.0);
    CueSpec looping{bed, SlotId::Background};
    looping.loop = true;
    CueSpec next{cue};
    next.autoplay = true;
    load({looping, {cue, SlotId::Normal, AdvanceMode::NextAtEnd, -2}, next});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(1));
    show->go(); // the bed fades over 0.2 s
    ASSERT_TRUE(waitFor([&] { return !show->background().playing; }));
    play(100);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_EQ(cues.sounding(0), 0);

    // Its own end advances (its fade of 0.2 s ends it).
    show->fade();
    ASSERT_TRUE(waitFor([&] { return show->currentCue() == 2; }));
}

// A normal cue faded out by a background cue that advances at its start to a normal cue: the
// selection gives the slot to the next cue, the fade runs to its end, and that end changes
// no slot and advances nothing. A cue that is not fading is still stopped at once.
TEST_F(WhatGoPlays, ASelectionNeverCutsAFade) {
    const std::string t = tone("t.wav", 5.0);
    load({{t, SlotId::Normal, AdvanceMode::NextAtEnd},
          {t, SlotId::Background, AdvanceMode::NextAtGo, -6},
          {t},
          {t}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    const Handle fading = show->normal().channel;
    ASSERT_TRUE(show->selectCue(1));
    show->go(); // fades cue 1 over 0.6 s and selects cue 3 on the normal slot
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(show->fadingAwayCount(), 1u);
    EXPECT_EQ(engine->state(fading), ChannelState::Playing);
    EXPECT_NE(show->normal().channel, fading);
    EXPECT_EQ(cues.sounding(0), 1); // still heard
    play(300);
    EXPECT_EQ(engine->state(fading), ChannelState::Playing); // half-way through its fade
    ASSERT_TRUE(waitFor([&] { return show->fadingAwayCount() == 0; }));
    EXPECT_EQ(cues.sounding(0), 0);
    EXPECT_EQ(show->currentCue(), 2); // cue 1's Advance at End is not run by its fade
    EXPECT_TRUE(show->background().playing);

    // GO on cue 3, then cue 4 selected: cue 3 is not fading, so it stops at once.
    show->go();
    const Handle third = show->normal().channel;
    ASSERT_TRUE(show->selectCue(3));
    EXPECT_NE(engine->state(third), ChannelState::Playing);
    EXPECT_EQ(show->fadingAwayCount(), 0u);
    EXPECT_EQ(cues.sounding(2), 0);

    // Stop All also stops the sounds still fading after their slot took another cue.
    show->go();
    show->fadeAll();
    ASSERT_TRUE(show->selectCue(2));
    EXPECT_EQ(show->fadingAwayCount(), 1u);
    show->stopAll();
    EXPECT_EQ(show->fadingAwayCount(), 0u);
    EXPECT_EQ(sounding(), std::vector<int>(size_t(cues.cueCount()), 0));
}

// Records that move (insert, delete, swap) take the slots' and the selection's numbers along.
TEST_F(WhatGoPlays, CueNumbersFollowTheirRecords) {
    const std::string t = tone("t.wav", 3.0);
    load({{t}, {t, SlotId::Background}, {t}});
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    ASSERT_TRUE(show->selectCue(2));
    show->go();
    int listed = -1;
    QObject::connect(show.get(), &ShowController::currentCueChanged,
                     [&](int index) { listed = index; });

    load({{t}, {t}, {t, SlotId::Background}, {t}}); // a cue inserted in front of cue 2
    show->cueInserted(1);
    EXPECT_EQ(show->currentCue(), 3);
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(show->playCueNumber(), 4);
    EXPECT_EQ(show->background().cueIndex, 2);
    EXPECT_EQ(show->normal().cueIndex, 3);
    EXPECT_EQ(sounding(), (std::vector<int>{0, 0, 1, 1}));

    show->cuesSwapped(2, 3);
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_EQ(show->playCueNumber(), 3);
    EXPECT_EQ(show->background().cueIndex, 3);

    show->cueDeleted(0);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(show->playCueNumber(), 2);
    EXPECT_EQ(show->normal().cueIndex, 1);
    EXPECT_EQ(show->background().cueIndex, 2);

    // The current cue deleted: its sound is no cue's now, and GO plays nothing in its name
    // until another cue is selected.
    show->stopAll();
    show->cueDeleted(1);
    EXPECT_EQ(show->currentCue(), 0);
    show->go();
    EXPECT_FALSE(show->normal().playing);
}

// A damaged record whose numbers sit at the ends of their type: selected, played, faded,
// with nothing overflowing on the way (the sanitizer build watches).
TEST_F(WhatGoPlays, ExtremeNumbersInARecordAreHarmless) {
    const std::string t = tone("t.wav", 1.0);
    for (const int extreme : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        Cue stored;
        CueSettings& s = stored.settings;
        s.soundFile = QString::fromStdString(t);
        for (int* value : {&s.startLeft, &s.startRight, &s.endLeft, &s.endRight, &s.crossTenths,
                           &s.reverbMix, &s.reverbTime, &s.fadeTenths})
            *value = extreme;
        s.eqGains.fill(extreme);
        // Stored as they are (a fade of Fade Previous off keeps its sign), then read.
        cues.setCues({CueFromRecord(RecordFromCue(stored, cues.codec()), cues.codec())});
        ASSERT_TRUE(show->selectCue(0));
        show->go();
        show->setReverbMix(extreme);
        show->fade();
        show->stopAll();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

} // namespace
