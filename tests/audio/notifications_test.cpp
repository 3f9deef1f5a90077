/*
 * Tests how the engine reports a channel's end and a finished glide to registered procedures.
 * `Recorder` stores each reported channel with the thread that reported it, and `record` is the
 * procedure that feeds it through the user pointer. Most tests render offline on the test thread,
 * then wait through `settleNotifications` or by polling. The last test plays on a real device,
 * where time passes on its own.
 */
#include "fixtures.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace tambrel::audio;

namespace {

// The notification thread writes and the test thread reads, so `add` and `count` both take the
// mutex.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<Handle, std::thread::id>> calls;
    void add(Handle channel) {
        std::lock_guard lock(mutex);
        calls.emplace_back(channel, std::this_thread::get_id());
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    // Polls every 5 ms: the default 3000 ms gives 600 tries, then one last check after the final
    // sleep.
    bool waitFor(size_t n, int ms = 3000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (count() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return count() >= n;
    }
};

// Keeps only the second argument, the channel. `user` must point at a `Recorder` that outlives the
// engine.
void record(Handle, Handle channel, uint32_t, void* user) {
    static_cast<Recorder*>(user)->add(channel);
}

struct Notify : ::testing::Test {
    void SetUp() override {
        path = dir.file("short.wav");
        // A 0.3 s tone is about 13230 frames at 44100 Hz, so rendering 44100 frames passes its
        // end.
        fixtures::generate(path, "sine=frequency=440:duration=0.3");
    }
    fixtures::TempDir dir;
    std::string path;
};

} // namespace

TEST_F(Notify, EndFiresOnceOnTheNotificationThreadEvenWhenRegisteredTwice) {
    Recorder rec; // outlives the engine that calls it
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    const Handle s1 = oe.engine.setSync(h, SyncType::End, record, &rec).value();
    const Handle s2 = oe.engine.setSync(h, SyncType::End, record, &rec).value();
    EXPECT_NE(s1, 0u);
    // The same procedure and user pointer on the same channel yield the same handle, so the end is
    // reported once.
    EXPECT_EQ(s1, s2);
    oe.engine.play(h, true);
    oe.render(44100);
    // Offline, the caller can wait for every notification of what it rendered.
    ASSERT_TRUE(oe.engine.settleNotifications());
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.calls[0].first, h);
    // A different thread id shows that delivery happens off the rendering thread.
    EXPECT_NE(rec.calls[0].second, std::this_thread::get_id());
}

TEST_F(Notify, LoopingChannelsNeverEnd) {
    Recorder rec; // outlives the engine that calls it
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(path).value();
    oe.engine.setSync(h, SyncType::End, record, &rec);
    oe.engine.setLooping(h, true);
    oe.engine.play(h, true);
    oe.render(44100 * 2);
    // Gives a stray End time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(oe.engine.state(h), ChannelState::Playing);
}

TEST_F(Notify, FadeOutFiresGlideDone) {
    fixtures::OfflineEngine oe;
    Recorder ends, glides;
    const Handle h = oe.engine.createStream(path).value();
    oe.engine.setSync(h, SyncType::End, record, &ends);
    oe.engine.setSync(h, SyncType::GlideDone, record, &glides);
    oe.engine.play(h, true);
    // The test expects this glide to stop the channel, reporting `GlideDone` but never `End`.
    oe.engine.glideAttribute(h, Attribute::Volume, -1.0f, 0);
    oe.render(1000);
    ASSERT_TRUE(glides.waitFor(1));
    EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ends.count(), 0u);
}

TEST_F(Notify, NotificationsOfFreedChannelsAreDroppedAndCallersNeverWait) {
    // Declared before the engine, so they outlive its notification thread.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A captureless lambda cannot reach `released`, so it goes through this static pointer.
    static std::shared_future<void>* gate;
    gate = &released;
    Recorder rec;
    fixtures::OfflineEngine oe;
    const Handle blocker = oe.engine.createStream(path).value();
    const Handle victim = oe.engine.createStream(path).value();
    // This procedure holds the notification thread until `release` is set.
    oe.engine.setSync(
        blocker, SyncType::GlideDone, [](Handle, Handle, uint32_t, void*) { gate->wait(); },
        nullptr);
    oe.engine.setSync(victim, SyncType::End, record, &rec);
    oe.engine.play(blocker, true);
    oe.engine.glideAttribute(blocker, Attribute::Volume, 0.5f, 0);
    oe.render(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the notification thread now waits
    // While a procedure blocks, every call from this thread goes through.
    oe.engine.play(victim, true);
    // The victim ends during this render while delivery is blocked, so its `End` waits in the
    // queue.
    oe.render(44100);
    EXPECT_TRUE(oe.engine.freeChannel(victim));
    ChannelInfo info;
    EXPECT_TRUE(oe.engine.channelInfo(blocker, info));
    release.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Once freed, the victim's queued `End` is dropped rather than delivered.
    EXPECT_EQ(rec.count(), 0u);
}

TEST_F(Notify, RealTimeDeviceDeliversTheEnd) {
    Recorder rec;
    AudioEngine engine;
    ASSERT_TRUE(engine.init(0));
    ASSERT_TRUE(engine.start());
    const Handle h = engine.createStream(path).value();
    engine.setSync(h, SyncType::End, record, &rec);
    const auto t0 = std::chrono::steady_clock::now();
    engine.play(h, true);
    ASSERT_TRUE(rec.waitFor(1));
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // On a real clock the 0.3 s tone cannot end in under about 250 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250)); // it took real time, not less
}
