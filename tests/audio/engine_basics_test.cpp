/*
 * Tests the engine's basic contract: the device list, the order of init, start, stop and free with
 * their error codes, settings that read back, handles that go stale after a free, and a channel
 * that keeps playing on the No sound device and across a reopened output. Each test builds its own
 * AudioEngine, so no state carries from one test to the next.
 */
#include "fixtures.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace tambrel::audio;

TEST(EngineBasics, DeviceListStartsWithNoSoundAndTheDefault) {
    DeviceInfo info;
    ASSERT_TRUE(AudioEngine::deviceInfo(0, info));
    EXPECT_EQ(info.name, "No sound");
    ASSERT_TRUE(AudioEngine::deviceInfo(1, info));
    EXPECT_EQ(info.name, "Default");
    // The count starts past the two fixed entries and rises until deviceInfo fails, so the next
    // check confirms that the first index past the list is refused.
    int count = 2;
    while (AudioEngine::deviceInfo(count, info))
        ++count;
    EXPECT_FALSE(AudioEngine::deviceInfo(count, info));
    EXPECT_FALSE(AudioEngine::deviceInfo(-5, info));
}

TEST(EngineBasics, InitFailsCleanlyOnUnknownDevicesAndTwice) {
    AudioEngine engine;
    // An unknown device index fails with ErrDevice and leaves the engine unopened, which is why
    // start then reports ErrInit rather than succeeding.
    EXPECT_EQ(engine.init(9999).error(), ErrDevice);
    EXPECT_EQ(engine.start().error(), ErrInit);
    ASSERT_TRUE(engine.init(0));
    // A second init on an open engine is refused with ErrAlready instead of opening the output
    // again.
    EXPECT_EQ(engine.init(0).error(), ErrAlready);
    EXPECT_TRUE(engine.start());
    EXPECT_TRUE(engine.stop());
    EXPECT_TRUE(engine.free());
    // A free on an engine already freed returns false, yet init works again afterwards.
    EXPECT_FALSE(engine.free());
    // The output can be opened again after it was released.
    EXPECT_TRUE(engine.init(0));
    EXPECT_TRUE(engine.start());
}

TEST(EngineBasics, SettingsAndMasterLevel) {
    AudioEngine engine;
    ASSERT_TRUE(engine.init(0));
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_GT(info.minBufferMs, 0);
    EXPECT_EQ(info.rate, 44100);
    const int period = engine.getSetting(Setting::UpdatePeriodMs);
    // The buffer length is set just above the update period plus the device's minimum, and must
    // read back exactly as given.
    EXPECT_TRUE(engine.setSetting(Setting::BufferMs, period + info.minBufferMs + 500));
    EXPECT_EQ(engine.getSetting(Setting::BufferMs), period + info.minBufferMs + 500);
    EXPECT_TRUE(engine.setSetting(Setting::FloatProcessing, 1));
    EXPECT_TRUE(engine.setSetting(Setting::UpdateThreads, 4));
    EXPECT_TRUE(engine.setSetting(Setting::SpeakerAssignment, 1));
    EXPECT_TRUE(engine.setMasterLevel(100.0f));
    EXPECT_FLOAT_EQ(engine.masterLevel(), 100.0f);
}

TEST(EngineBasics, StaleHandlesAndPlayBeforeStart) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    fixtures::generate(wav, "sine=frequency=440:duration=0.5");
    AudioEngine engine;
    ASSERT_TRUE(engine.init(0));
    const Handle h = engine.createStream(wav).value();
    ASSERT_NE(h, 0u);
    // A play before start fails with ErrStart, but the stream stays valid and plays once the
    // engine is started.
    EXPECT_EQ(engine.play(h, true).error(), ErrStart);
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(engine.play(h, true));
    EXPECT_TRUE(engine.freeChannel(h));
    // Once freed, the handle is stale everywhere: calls report ErrHandle, state reads Stopped, a
    // second free returns false and addEffect yields handle 0.
    EXPECT_EQ(engine.play(h, true).error(), ErrHandle);
    float v = 0;
    EXPECT_EQ(engine.getAttribute(h, Attribute::Volume, v).error(), ErrHandle);
    EXPECT_EQ(engine.state(h), ChannelState::Stopped);
    EXPECT_FALSE(engine.freeChannel(h));
    EXPECT_EQ(engine.addEffect(h, EffectType::Reverb, 1).value(), 0u);
    EXPECT_EQ(engine.play(12345, true).error(), ErrHandle);
    // A new channel never gets the freed handle back.
    const Handle again = engine.createStream(wav).value();
    EXPECT_NE(again, h);
}

TEST(EngineBasics, NoSoundDeviceAdvancesOnItsOwnClock) {
    fixtures::NoSoundEngine running(0.3);
    AudioEngine& engine = running.engine;
    const Handle h = engine.createStream(running.tone).value();
    ASSERT_TRUE(engine.play(h, true));
    EXPECT_EQ(engine.state(h), ChannelState::Playing);
    // Polls every 10 ms, at most 300 times, until the channel leaves Playing; a position equal to
    // the length shows that it ran to its end and was not cut short.
    for (int i = 0; i < 300 && engine.state(h) == ChannelState::Playing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.state(h), ChannelState::Stopped);
    EXPECT_EQ(engine.positionBytes(h), engine.lengthBytes(h));
}

// The mix moves to another output mid-show: the channel goes on playing where it was.
TEST(EngineBasics, ReopeningTheOutputKeepsTheChannels) {
    fixtures::NoSoundEngine running(3);
    AudioEngine& engine = running.engine;
    EXPECT_FALSE(engine.outputLost());
    const Handle h = engine.createStream(running.tone).value();
    ASSERT_TRUE(engine.play(h, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The position taken after the reopen must be above zero and must keep rising while the
    // channel still reads Playing.
    ASSERT_TRUE(engine.reopenOutput(0));
    const int64_t at = engine.positionBytes(h);
    EXPECT_GT(at, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine.state(h), ChannelState::Playing);
    EXPECT_GT(engine.positionBytes(h), at);
    EXPECT_FALSE(engine.outputLost());
}
