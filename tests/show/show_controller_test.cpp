// The show's playback driven with no window: the controller's commands, its signals, and
// the audio library's notifications handled as queued calls on this thread.
#include "show_test_fixture.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tambrel::audio;

namespace {

TEST_F(ShowControllerTest, SelectAndGoFillTheSlotsAndTellTheViews) {
    const std::string t = tone("t.wav", 3.0);
    load({{t, SlotId::Normal, AdvanceMode::None, 10, 0, 70, 40}, {t, SlotId::Background}});
    std::vector<std::pair<int, int>> levels;
    int shownCue = -1;
    QObject::connect(show.get(), &ShowController::levelsMoved,
                     [&](int l, int r) { levels.emplace_back(l, r); });
    QObject::connect(show.get(), &ShowController::cueShown, [&](int index, const CueSettings& cue) {
        shownCue = index;
        if (index == 0) {
            EXPECT_EQ(cue.startLeft, 70);
        }
    });

    ASSERT_TRUE(show->selectCue(0));
    EXPECT_EQ(shownCue, 0);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), std::make_pair(70, 40));
    EXPECT_EQ(show->playCueNumber(), 1);
    EXPECT_TRUE(show->playEnabled());
    show->go();
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(show->normal().cueIndex, 0);
    EXPECT_EQ(cues.sounding(0), 1);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);
    EXPECT_TRUE(show->timeRunning());

    ASSERT_TRUE(show->selectCue(1)); // the Background slot: the Normal one plays on
    show->go();
    EXPECT_TRUE(show->background().playing);
    EXPECT_TRUE(show->normal().playing);
    EXPECT_NE(show->background().channel, show->normal().channel);

    EXPECT_TRUE(show->stop()); // the current cue: the background one
    EXPECT_FALSE(show->background().playing);
    EXPECT_EQ(cues.sounding(1), 0);
    EXPECT_TRUE(show->normal().playing);
    show->stopAll();
    EXPECT_FALSE(show->normal().playing);
    EXPECT_FALSE(show->stop()); // nothing left to stop
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShowControllerTest, AnEndArrivesOnTheControllersThreadAndAdvances) {
    const std::string shortTone = tone("short.wav", 0.3), longTone = tone("long.wav", 3.0);
    load({{shortTone, SlotId::Normal, AdvanceMode::NextAtEnd}, {longTone}});
    int advancedTo = -1;
    QObject::connect(show.get(), &ShowController::currentCueChanged, [&](int index) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        advancedTo = index;
    });
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(waitFor([&] { return advancedTo == 1; }));
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(cues.sounding(0), 0);
    EXPECT_EQ(show->currentCue(), 1);
    EXPECT_EQ(show->playCueNumber(), 2);
}

TEST_F(ShowControllerTest, FadesEndTheirSlotThroughTheQueuedNotification) {
    const std::string t = tone("t.wav", 3.0);
    load(
        {{t, SlotId::Normal, AdvanceMode::None, 0}, {t, SlotId::Background, AdvanceMode::None, 0}});
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    show->fade(); // a 0 ms fade of the current (Normal) cue
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_TRUE(show->background().playing);
    EXPECT_FALSE(show->timeRunning());
    show->setFadeAllSeconds(0);
    show->fadeAll();
    ASSERT_TRUE(waitFor([&] { return !show->background().playing; }));
    EXPECT_EQ(cues.sounding(1), 0);
}

// The double-GO guard: a second GO of the same cue inside the guard's time is ignored, one
// after it, or of another cue, is taken. Off (0) by default.
TEST_F(ShowControllerTest, TheGoGuardIgnoresOnlyTheSameCuesSecondGo) {
    const std::string t = tone("t.wav", 3.0);
    load({{t}, {t, SlotId::Background}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    EXPECT_TRUE(show->stop());
    show->go(); // no guard: a GO right after is taken
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(show->stop());

    show->setGoGuardMs(300);
    ASSERT_TRUE(show->selectCue(1));
    show->go(); // another cue than the last GO's: taken
    EXPECT_TRUE(show->background().playing);
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(show->stop());
    show->go(); // the same cue inside the guard: ignored
    EXPECT_FALSE(show->normal().playing);
    QThread::msleep(400);
    show->go(); // after the guard: taken
    EXPECT_TRUE(show->normal().playing);
}

// A notification still queued when the controller goes is dropped, never run on it.
// Fade Previous: the cue that starts fades the other slot out; its own time display runs on
// past the end of that fade.
TEST_F(ShowControllerTest, FadePreviousLeavesTheStartedCuesTimeRunning) {
    const std::string t = tone("t.wav", 3.0);
    load({{t, SlotId::Background}, {t, SlotId::Normal, AdvanceMode::None, -1}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(1));
    show->go(); // fades the Background slot over 0.1 s
    ASSERT_TRUE(waitFor([&] { return !show->background().playing; }));
    EXPECT_TRUE(show->normal().playing);
    EXPECT_TRUE(show->timeRunning());
}

TEST_F(ShowControllerTest, ANotificationQueuedForAGoneControllerIsDropped) {
    const std::string t = tone("t.wav", 0.05);
    load({{t}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    const Handle channel = show->normal().channel;
    renderOnly(200); // the end's queued call is posted, not yet run
    ASSERT_NE(engine->state(channel), ChannelState::Playing);
    show.reset();
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
