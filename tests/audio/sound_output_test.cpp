// Plays a tone through the default output into a PulseAudio null sink and records the
// sink's monitor with parec: proof that sound really leaves the program.
#include "fixtures.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tambrel::audio;

TEST(SoundOutput, ToneReachesThePulseAudioSink) {
    if (fixtures::run({"pactl", "info"}) != 0) GTEST_SKIP() << "no PulseAudio server";
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    fixtures::generate(wav, "sine=frequency=1000:duration=3,volume=4"); // lavfi sines peak at 1/8

    fixtures::Recording recording("tambrel_null.monitor", 2, dir);
    ASSERT_TRUE(recording.recording());
    {
        AudioEngine engine;
        const Status initialised = engine.init(1);
        ASSERT_TRUE(initialised) << initialised.error();
        ASSERT_TRUE(engine.start());
        const Handle h = engine.createStream(wav).value();
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(engine.play(h, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        engine.stop();
        engine.free();
    }
    const std::vector<float> pcm = recording.stop();
    ASSERT_GT(pcm.size(), size_t(44100)) << "nothing recorded";
    // The loudest second of the recording holds the tone.
    size_t best = 0;
    double bestRms = 0;
    for (size_t from = 0; from + 44100 <= pcm.size() / 2; from += 4410) {
        const double r = fixtures::rms(pcm, 0, from, from + 44100);
        if (r > bestRms) bestRms = r, best = from;
    }
    EXPECT_NEAR(fixtures::toDb(bestRms), fixtures::toDb(0.5 / std::sqrt(2.0)), 1.5);
    // The pitch from tenths of that second, the middle value: a slowed (sanitizer) build may
    // drop a few milliseconds once, which says nothing about the pitch.
    std::vector<double> pitches;
    for (size_t from = best; from + 4410 <= best + 44100; from += 4410)
        pitches.push_back(fixtures::frequency(pcm, 0, 44100, from, from + 4410));
    std::sort(pitches.begin(), pitches.end());
    EXPECT_NEAR(pitches[pitches.size() / 2], 1000.0, 5.0);
}

// Where a channel is as heard runs behind where the mixer is by what the sound server holds,
// reaches the file's end only after the mixer has stopped the channel, and stands where a
// pause made the sound stop.
TEST(SoundOutput, TheHeardPositionFollowsTheSink) {
    if (fixtures::run({"pactl", "info"}) != 0) GTEST_SKIP() << "no PulseAudio server";
    fixtures::TempDir dir;
    const std::string shortTone = dir.file("short.wav"), longTone = dir.file("long.wav");
    fixtures::generate(shortTone, "sine=frequency=440:duration=1");
    fixtures::generate(longTone, "sine=frequency=440:duration=5");
    AudioEngine engine;
    const Status initialised = engine.init(1);
    ASSERT_TRUE(initialised) << initialised.error();
    ASSERT_TRUE(engine.start());
    // The sink may have been suspended: it is measured once it really plays.
    for (int i = 0; i < 400 && engine.heardFrame() <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const Handle h = engine.createStream(shortTone).value();
    ASSERT_NE(h, 0u);
    const int64_t length = engine.lengthBytes(h);
    ASSERT_TRUE(engine.play(h, true));
    int64_t lastHeard = 0, mostBehind = 0;
    bool stoppedWhileHeard = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.stillSounds(h) && std::chrono::steady_clock::now() < until) {
        const int64_t heard = engine.heardPositionBytes(h);
        const int64_t mixed = engine.positionBytes(h);
        EXPECT_LE(heard, mixed);
        EXPECT_GE(heard, lastHeard - 8 * 44) << "the heard position went back by over 1 ms";
        lastHeard = std::max(lastHeard, heard);
        mostBehind = std::max(mostBehind, mixed - heard);
        stoppedWhileHeard |= engine.state(h) == ChannelState::Stopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(engine.stillSounds(h));
    EXPECT_EQ(engine.heardPositionBytes(h), length);
    EXPECT_TRUE(stoppedWhileHeard) << "the mixer's stop came no earlier than the sound's end";
    EXPECT_GT(mostBehind, 8 * 4410) << "never 0.1 s behind the mixer";

    const Handle paused = engine.createStream(longTone).value();
    ASSERT_TRUE(engine.play(paused, true));
    while (engine.heardPositionBytes(paused) < 8 * 22050)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(engine.pause(paused));
    while (engine.stillSounds(paused) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(engine.stillSounds(paused));
    EXPECT_EQ(engine.heardPositionBytes(paused), engine.positionBytes(paused));
    engine.free();
}

namespace {

// A null sink of the test's own with `channels` channels (aux0, aux1, ...), loaded on the
// server for as long as the object lives; the server's other clients do not play into it.
class NullSink {
  public:
    NullSink(const std::string& name, int channels) : name_(name) {
        std::string map;
        for (int c = 0; c < channels; ++c)
            map += (c ? ",aux" : "aux") + std::to_string(c);
        module_ = fixtures::output({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                                    "channels=" + std::to_string(channels), "channel_map=" + map});
        while (!module_.empty() && std::isspace(static_cast<unsigned char>(module_.back())))
            module_.pop_back();
    }
    ~NullSink() {
        if (!module_.empty()) fixtures::run({"pactl", "unload-module", module_});
    }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    bool loaded() const { return !module_.empty(); }
    std::string monitor() const { return name_ + ".monitor"; }

  private:
    std::string name_;
    std::string module_;
};

// The client library takes the sink to play into from PULSE_SINK while it is set.
struct PlayInto {
    explicit PlayInto(const std::string& sink) { setenv("PULSE_SINK", sink.c_str(), 1); }
    ~PlayInto() { unsetenv("PULSE_SINK"); }
    PlayInto(const PlayInto&) = delete;
    PlayInto& operator=(const PlayInto&) = delete;
};

} // namespace

// Eight output channels go out as one stream of eight, each on the sink's channel of the same
// number: a cue on the second of four stereo outputs, the mix's channels 2 and 3 (counted from
// 0: the sink's third and fourth, aux2 and aux3), is heard there and nowhere else.
TEST(SoundOutput, EachOutputReachesTheSinksChannelsInOrder) {
    if (fixtures::run({"pactl", "info"}) != 0) GTEST_SKIP() << "no PulseAudio server";
    const NullSink sink("tambrel_multi8", 8);
    if (!sink.loaded()) GTEST_SKIP() << "no null sink of eight channels";
    const PlayInto into("tambrel_multi8");
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    fixtures::generate(wav, "sine=frequency=1000:duration=3,volume=4");

    fixtures::Recording recording(sink.monitor(), 8, dir);
    ASSERT_TRUE(recording.recording());
    std::string streams;
    {
        AudioEngine engine;
        ASSERT_TRUE(
            engine.setOutputLayout({{"Mains", 2}, {"Surround", 2}, {"Rear", 2}, {"Side", 2}}));
        const Status initialised = engine.init(1);
        ASSERT_TRUE(initialised) << initialised.error();
        ASSERT_TRUE(engine.start());
        const Handle h = engine.createStream(wav).value();
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(engine.setChannelOutput(h, 1));
        ASSERT_TRUE(engine.play(h, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        streams = fixtures::output({"pactl", "list", "sink-inputs"});
        engine.stop();
        engine.free();
    }
    const std::vector<float> pcm = recording.stop();
    EXPECT_NE(streams.find("float32le 8ch"), std::string::npos) << streams;
    ASSERT_GT(pcm.size(), size_t(8 * 44100)) << "nothing recorded";
    size_t best = 0;
    double bestRms = 0;
    for (size_t from = 0; from + 44100 <= pcm.size() / 8; from += 4410) {
        const double r = fixtures::rmsOf(pcm, 8, 2, from, from + 44100);
        if (r > bestRms) bestRms = r, best = from;
    }
    for (size_t channel = 0; channel < 8; ++channel) {
        const double level = fixtures::rmsOf(pcm, 8, channel, best, best + 44100);
        if (channel == 2 || channel == 3)
            EXPECT_NEAR(fixtures::toDb(level), fixtures::toDb(0.5 / std::sqrt(2.0)), 1.5)
                << channel;
        else
            EXPECT_LT(level, 1e-4) << channel;
    }
}
