// What the window shows follows what is heard at the sink, not what has been mixed: played
// through the sound server's null sink, whose queue holds the mix for a while.
#include "show_test_fixture.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace tambrel::audio;

namespace {

class HeardTiming : public ShowControllerTest {
  protected:
    int device() const override { return 1; }
    // The sink may have been suspended: the show starts once it really plays.
    void SetUp() override {
        ShowControllerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(WaitForEvents([this] { return engine->heardFrame() > 0; }));
    }

    // Each End of the channels watched: the mix's frame where it ended, and the frame heard
    // at the sink when the library told of it.
    struct End {
        int64_t frame = -1, heardWhenTold = -1;
    };
    std::mutex mutex;
    std::vector<End> ends;
    std::vector<Handle> watched;

    static void onEnd(Handle, Handle, uint32_t, void* user) {
        auto* self = static_cast<HeardTiming*>(user);
        const End end{self->engine->deliveringEndFrame(), self->engine->heardFrame()};
        std::lock_guard lock(self->mutex);
        self->ends.push_back(end);
    }
    // Watches the channel the Normal slot plays now, once.
    void watchNormal() {
        const Handle h = show->normal().channel;
        if (h == 0 || std::find(watched.begin(), watched.end(), h) != watched.end()) return;
        watched.push_back(h);
        engine->setSync(h, SyncType::End, &HeardTiming::onEnd, this);
    }
    size_t endCount() {
        std::lock_guard lock(mutex);
        return ends.size();
    }
};

TEST_F(HeardTiming, TheListMovesOnWhenTheCuesEndIsHeard) {
    load({{tone("short.wav", 0.4), SlotId::Normal, AdvanceMode::NextAtEnd},
          {tone("long.wav", 3.0)}});
    int64_t heardAtAdvance = -1;
    QObject::connect(show.get(), &ShowController::currentCueChanged, [&](int cue) {
        if (cue == 1) heardAtAdvance = engine->heardFrame();
    });
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    watchNormal();
    ASSERT_TRUE(waitFor([&] { return heardAtAdvance >= 0; }));
    ASSERT_EQ(endCount(), 1u);
    // The library told of the end while it was still to be heard; the list moved on only
    // once it had been, and not as the mixer rendered it.
    EXPECT_LT(ends[0].heardWhenTold, ends[0].frame);
    EXPECT_GE(heardAtAdvance, ends[0].frame);
    EXPECT_EQ(cues.sounding(0), 0);
    EXPECT_FALSE(engine->stillSounds(watched[0]));
}

TEST_F(HeardTiming, APlaylistsTimesChangeWhenItsItemsAreHeard) {
    const std::string list = dir.file("list.m3u");
    {
        QFile f(QString::fromStdString(list));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QByteArray::fromStdString(tone("one.wav", 0.4) + "\n" + tone("two.wav", 1.4) + "\n"));
    }
    load({{list, SlotId::Normal, AdvanceMode::NextAtEnd}, {tone("after.wav", 3.0)}});
    struct Shown {
        int64_t heard;
        int length, left;
    };
    std::vector<Shown> shown; // each length and each time left of 0, with the frame heard
    QObject::connect(show.get(), &ShowController::lengthShown, [&](const CueTime& t) {
        shown.push_back({engine->heardFrame(), t.lengthSeconds(), -1});
    });
    QObject::connect(show.get(), &ShowController::progressShown, [&](const CueTime& t) {
        if (t.leftSeconds() == 0) shown.push_back({engine->heardFrame(), -1, 0});
    });
    int64_t heardAtAdvance = -1;
    QObject::connect(show.get(), &ShowController::currentCueChanged, [&](int cue) {
        if (cue == 1) heardAtAdvance = engine->heardFrame();
    });
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(waitFor([&] {
        if (heardAtAdvance >= 0) return true;
        watchNormal();
        return false;
    }));
    ASSERT_EQ(endCount(), 2u);
    ASSERT_EQ(watched.size(), 2u);
    const int64_t firstEnd = ends[0].frame, lastEnd = ends[1].frame;
    EXPECT_LT(ends[0].heardWhenTold, firstEnd);
    // The first item's time ran out to 0, and the second one's length came, as the first
    // was heard to its end; the list moved on when the last one was.
    const auto second =
        std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.length == 1; });
    ASSERT_NE(second, shown.end());
    EXPECT_GE(second->heard, firstEnd);
    ASSERT_NE(second, shown.begin());
    EXPECT_EQ(std::prev(second)->left, 0);
    EXPECT_GE(std::prev(second)->heard, firstEnd);
    EXPECT_GE(heardAtAdvance, lastEnd);
    // The last item's time ran out too, as its end was heard.
    EXPECT_TRUE(std::any_of(second, shown.end(),
                            [&](const Shown& s) { return s.left == 0 && s.heard >= lastEnd; }));
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
