// The transport commands as the operator gives them (GO, Pause, Resume, Rewind, Stop, Fade,
// Fade All, Stop All), with no window: what each slot plays and where the list moves.
#include "show_test_fixture.h"

using namespace tambrel::audio;

namespace {

class Transport : public ShowControllerTest {
  protected:
    bool playing(Handle h) { return engine->state(h) == ChannelState::Playing; }
};

CueSpec cue(const std::string& file, AdvanceMode advance = AdvanceMode::None,
            SlotId slot = SlotId::Normal, bool autoplay = false) {
    CueSpec c;
    c.file = file;
    c.advance = advance;
    c.slot = slot;
    c.autoplay = autoplay;
    return c;
}

} // namespace

TEST_F(Transport, TwoSlotsHoldIndependentChannels) {
    const std::string a = tone("a.wav", 1.0), b = tone("b.wav", 1.0);
    load({cue(a), cue(b, AdvanceMode::None, SlotId::Background)});
    ASSERT_TRUE(show->selectCue(0));
    const Handle normal = show->normal().channel;
    ASSERT_TRUE(show->selectCue(1));
    EXPECT_NE(show->background().channel, 0u);
    EXPECT_NE(show->background().channel, normal);
    EXPECT_EQ(show->normal().channel, normal);
    ChannelInfo info;
    EXPECT_TRUE(engine->channelInfo(normal, info)); // the normal slot's channel is still there
    EXPECT_EQ(show->currentChannel(), show->background().channel);
}

TEST_F(Transport, PlayingTwiceStillEndsOnceAndAdvancesOneCue) {
    const std::string t = tone("t.wav", 0.4);
    load({cue(t, AdvanceMode::NextAtEnd), cue(t, AdvanceMode::NextAtEnd),
          cue(t, AdvanceMode::NextAtEnd), cue(t, AdvanceMode::NextAtEnd)});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    show->go();
    show->go();
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    play(300); // any extra end notifications would arrive now
    EXPECT_EQ(show->currentCue(), 1);
}

TEST_F(Transport, AdvanceAtStartReadiesTheOtherSlotOnly) {
    const std::string t = tone("t.wav", 1.0);
    load({cue(t, AdvanceMode::NextAtGo), cue(t, AdvanceMode::None, SlotId::Background, true),
          cue(t, AdvanceMode::NextAtGo), cue(t)});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    // The background cue is auto-play: made current and started at once.
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_TRUE(show->background().playing);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(sounding(), std::vector<int>({1, 1, 0, 0}));
    ASSERT_TRUE(show->selectCue(2));
    show->go(); // the next cue is on the same slot: nothing is selected
    EXPECT_EQ(show->currentCue(), 2);
    EXPECT_TRUE(show->background().playing);
}

TEST_F(Transport, FadeWithZeroTimeStopsAtOnce) {
    const std::string t = tone("t.wav", 3.0);
    CueSpec c = cue(t);
    c.fade = 0;
    load({c, cue(t)});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    show->fade();
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_EQ(cues.sounding(0), 0);
    EXPECT_FALSE(show->timeRunning());
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
}

TEST_F(Transport, FadeAllFadesAPausedBackgroundSlotOnly) {
    const std::string t = tone("t.wav", 3.0);
    load({cue(t, AdvanceMode::None, SlotId::Background)});
    show->setFadeAllSeconds(1);
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    show->pause();
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Paused);
    show->fadeAll();
    play(400);
    EXPECT_TRUE(show->background().playing); // still fading
    ASSERT_TRUE(waitFor([&] { return !show->background().playing; }));
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Stopped);
    EXPECT_EQ(cues.sounding(0), 0);
}

TEST_F(Transport, PanicFadesEverythingOutAndASecondPanicStopsAll) {
    const std::string t = tone("t.wav", 5.0);
    CueSpec slow = cue(t);
    slow.fade = 50; // a 5 s fade, let go while fading
    const auto playThree = [&] {
        ASSERT_TRUE(show->selectCue(0));
        show->go();
        show->fade();
        ASSERT_TRUE(show->selectCue(1));
        show->go();
        ASSERT_TRUE(show->selectCue(2));
        show->go();
        ASSERT_EQ(show->fadingAwayCount(), 1u);
        ASSERT_TRUE(show->normal().playing && show->background().playing);
    };
    const auto allQuiet = [&] {
        return !show->normal().playing && !show->background().playing &&
               show->fadingAwayCount() == 0 && sounding() == std::vector<int>({0, 0, 0});
    };
    load({slow, cue(t), cue(t, AdvanceMode::None, SlotId::Background)});
    show->setPanicMs(300);

    playThree();
    show->panic();
    play(150);
    EXPECT_TRUE(show->normal().playing);  // still fading
    ASSERT_TRUE(waitFor(allQuiet, 1000)); // all of it within the panic time, the long fade too
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Stopped);

    playThree();
    show->panic();
    show->panic(); // within the panic time: everything stops at once
    EXPECT_TRUE(allQuiet());
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
}

// Off, selecting another cue of a playing slot stops it; on, the slot's cue plays on beside
// the next one made ready, until GO replaces it (at once, or with Fade Previous its fade).
TEST_F(Transport, LookAheadKeepsTheSlotsCueUntilGo) {
    const std::string t = tone("t.wav", 5.0);
    CueSpec fader = cue(t);
    fader.fade = -3;
    load({cue(t), cue(t), fader});
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "look ahead" : "two-slot rule");
        show->setLookAhead(on);
        ASSERT_TRUE(show->selectCue(0));
        show->go();
        const Handle first = show->normal().channel;
        ASSERT_TRUE(show->selectCue(1));
        EXPECT_EQ(playing(first), on);
        EXPECT_EQ(sounding(), std::vector<int>({on ? 1 : 0, 0, 0}));
        EXPECT_EQ(show->currentCue(), 1);
        EXPECT_NE(show->normal().channel, first); // the next cue is ready on its own channel
        EXPECT_FALSE(show->normal().playing);
        show->go();
        EXPECT_FALSE(playing(first)); // GO replaced it
        EXPECT_EQ(show->fadingAwayCount(), 0u);
        EXPECT_EQ(sounding(), std::vector<int>({0, 1, 0}));
        // Fade Previous: the replaced cue fades out over the new cue's fade.
        const Handle second = show->normal().channel;
        ASSERT_TRUE(show->selectCue(2));
        show->go();
        if (on) {
            EXPECT_TRUE(playing(second));
            ASSERT_TRUE(waitFor([&] { return show->fadingAwayCount() == 0; }, 1500));
        }
        EXPECT_FALSE(playing(second));
        EXPECT_EQ(sounding(), std::vector<int>({0, 0, 1}));
        show->stopAll();
    }
    // Stop reaches the cue that plays on while the next one waits.
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    const Handle first = show->normal().channel;
    ASSERT_TRUE(show->selectCue(1));
    ASSERT_TRUE(playing(first));
    EXPECT_TRUE(show->stop());
    EXPECT_FALSE(playing(first));
    EXPECT_EQ(sounding(), std::vector<int>({0, 0, 0}));
    EXPECT_FALSE(show->stop()); // nothing left
}

TEST_F(Transport, PauseRewindPlayRestartsAndResumeContinues) {
    const std::string t = tone("t.wav", 3.0);
    load({cue(t)});
    ASSERT_TRUE(show->selectCue(0));
    show->rewind(); // not paused: nothing
    show->go();
    play(300);
    show->rewind(); // playing: nothing
    EXPECT_TRUE(playing(show->normal().channel));
    show->pause();
    EXPECT_FALSE(show->playEnabled());
    const int64_t pausedAt = engine->positionBytes(show->normal().channel);
    EXPECT_GT(pausedAt, 0);
    show->resume();
    EXPECT_TRUE(show->playEnabled());
    ASSERT_TRUE(waitFor([&] { return engine->positionBytes(show->normal().channel) > pausedAt; }));
    show->pause();
    show->rewind();
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
    show->go();
    EXPECT_TRUE(waitFor([&] { return engine->positionBytes(show->normal().channel) < pausedAt; }));
}

TEST_F(Transport, StopWhilePausedClearsThePlayingState) {
    const std::string t = tone("t.wav", 3.0);
    load({cue(t)});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    show->pause();
    EXPECT_TRUE(show->stop());
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(cues.sounding(0), 0);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Stopped);
}

// The cross time's glides end with the faded channel: the fade ends once and the list moves
// one cue, not two (the third cue would start by itself).
TEST_F(Transport, FadeDuringACrossTimeAdvancesExactlyOneCue) {
    const std::string t = tone("t.wav", 4.0);
    CueSpec crossing = cue(t, AdvanceMode::NextAtEnd);
    crossing.endLeft = 20, crossing.endRight = 60, crossing.cross = 10, crossing.fade = 2;
    load({crossing, cue(t), cue(t, AdvanceMode::None, SlotId::Normal, true), cue(t)});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    play(100);
    show->fade();
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    play(1500); // past the end of the cross time
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_FALSE(show->normal().playing);
}

TEST_F(Transport, FadePreviousFadesTheOtherSlot) {
    const std::string t = tone("t.wav", 3.0);
    CueSpec fader = cue(t);
    fader.fade = -3;
    load({cue(t, AdvanceMode::None, SlotId::Background), fader});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    ASSERT_TRUE(waitFor([&] { return !show->background().playing; }));
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Stopped);
    EXPECT_TRUE(show->normal().playing);
}

// Each step of the transport says what it offers: GO, Pause and Fade follow one state.
TEST_F(Transport, TheTransportStateFollowsEachCommand) {
    const std::string t = tone("t.wav", 3.0);
    CueSpec crossing = cue(t);
    crossing.cross = 20; // 2 s
    load({crossing, cue(t), cue("missing.wav")});
    const auto is = [&](TransportState state) { return show->transportState() == state; };

    ASSERT_TRUE(show->selectCue(0));
    EXPECT_TRUE(is(TransportState::Ready));
    show->go();
    EXPECT_TRUE(is(TransportState::Crossing));
    EXPECT_FALSE(show->pauseEnabled());
    show->pause();
    EXPECT_TRUE(is(TransportState::Paused));
    EXPECT_FALSE(show->playEnabled());
    EXPECT_FALSE(show->fadeEnabled());
    show->resume();
    EXPECT_TRUE(is(TransportState::Crossing)); // the cross goes on
    show->fade();
    EXPECT_TRUE(is(TransportState::Ready)); // a fade ends the cross: Pause is offered again

    ASSERT_TRUE(show->selectCue(1));
    show->go();
    show->pause();
    show->go(); // GO plays the paused cue again
    EXPECT_TRUE(is(TransportState::Ready));
    EXPECT_TRUE(show->playEnabled());

    show->selectCue(2); // its file is missing: nothing to GO
    EXPECT_TRUE(is(TransportState::NoCue));
    EXPECT_FALSE(show->playEnabled());
    EXPECT_EQ(show->playCueNumber(), 0);
}
