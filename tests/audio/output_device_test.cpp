// Devices chosen from the menu. A JACK server of this program's own, on a dummy driver at
// 48 kHz, is a device that takes no other rate. Its own program: the device list is read
// once per process, and the server has to run before that.
#include "audio_engine.h"
#include "fixtures.h"
#include "jack_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tambrel::audio;

namespace {

int deviceNamed(const std::string& name) {
    DeviceInfo info;
    for (int device = 0; AudioEngine::deviceInfo(device, info); ++device)
        if (info.name == name) return device;
    return -1;
}

} // namespace

// The device refuses 44.1 kHz: it is opened at its own rate, the mixer runs at that rate
// and a 44.1 kHz file plays at its true length.
TEST(OutputDevice, ADeviceThatRefusesTheRateRunsAtItsOwn) {
    ASSERT_TRUE(jack().ready()) << "jackd did not start";
    const int device = deviceNamed("system"); // the JACK server's playback ports
    ASSERT_GE(device, 2) << "the JACK device is missing from the list";
    fixtures::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    fixtures::generate(tone, "sine=frequency=440:duration=1", {"-ar", "44100"});

    AudioEngine engine;
    const Status initialised = engine.init(device, 44100);
    ASSERT_TRUE(initialised) << initialised.error();
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_EQ(info.rate, 48000);
    ASSERT_TRUE(engine.start());
    const Handle h = engine.createStream(tone).value();
    ASSERT_NE(h, 0u);
    ChannelInfo channel;
    ASSERT_TRUE(engine.channelInfo(h, channel));
    EXPECT_EQ(channel.rate, 48000);
    EXPECT_EQ(channel.sourceRate, 44100);
    EXPECT_NEAR(engine.bytesToSeconds(h, engine.lengthBytes(h)), 1.0, 0.01);
    ASSERT_TRUE(engine.play(h, true));
    for (int i = 0; i < 300 && engine.state(h) == ChannelState::Playing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.state(h), ChannelState::Stopped);
    EXPECT_EQ(engine.positionBytes(h), engine.lengthBytes(h));
}

// A device number that names nothing is refused (the program then says so and opens the
// default), and the same engine can then be opened on another device.
TEST(OutputDevice, AnUnknownNumberIsRefusedWithoutHarm) {
    for (int device : {-5, 9999}) {
        AudioEngine engine;
        EXPECT_EQ(engine.init(device, 44100).error(), ErrDevice);
        EXPECT_TRUE(engine.init(0, 44100));
    }
}

// A mix of more channels than the device has plays on the device's first channels (the rest
// are dropped), and a new layout while it plays opens the device again under the playing
// channel, which plays on to its end.
TEST(OutputDevice, AMixWiderThanTheDevicePlaysOnItsFirstChannels) {
    ASSERT_TRUE(jack().ready()) << "jackd did not start";
    const int device = deviceNamed("system");
    ASSERT_GE(device, 2) << "the JACK device is missing from the list";
    fixtures::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    fixtures::generate(tone, "sine=frequency=440:duration=1", {"-ar", "48000"});

    AudioEngine engine;
    ASSERT_TRUE(engine.setOutputLayout({{"Mains", 2}, {"Surround", 2}, {"Phone", 1}}));
    const Status initialised = engine.init(device, 48000);
    ASSERT_TRUE(initialised) << initialised.error();
    ASSERT_TRUE(engine.start());
    const Handle h = engine.createStream(tone).value();
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(engine.setChannelOutput(h, 2));
    ASSERT_TRUE(engine.play(h, true));
    for (int i = 0; i < 300 && engine.positionBytes(h) < engine.lengthBytes(h) / 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(engine.setOutputLayout({{"Mains", 2}, {"Rear", 2}, {"Side", 2}, {"Sub", 1}}));
    EXPECT_EQ(engine.outputChannelCount(), 7);
    EXPECT_FALSE(engine.outputLost());
    for (int i = 0; i < 300 && engine.state(h) == ChannelState::Playing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.state(h), ChannelState::Stopped);
    EXPECT_EQ(engine.positionBytes(h), engine.lengthBytes(h));
}
