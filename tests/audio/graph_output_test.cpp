// The system default as a client of the sound server's graph, on a JACK server of each
// test's own (the dummy driver at 48 kHz with eight playback ports): the ports are named
// after the outputs and go to the physical ports in order, the mix arrives on them as a
// client of the test records it, a routing made from outside is read back and made again
// on the next start, and a server that dies leaves the output lost, not the program.
#include "audio_engine.h"
#include "fixtures.h"
#include "graph_recorder.h"
#include "jack_output.h"
#include "jack_server.h"
#include "mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

using namespace tambrel::audio;

namespace {

constexpr int kRate = 48000;
// A sine from the generator: an eighth of full scale.
constexpr double kToneRms = 0.125 / 1.4142135623730951;

std::string playbackPort(int n) {
    return "system:playback_" + std::to_string(n);
}

// Waits (up to ten seconds) for what the graph shows to settle: a change made by one
// client reaches the others with the server's next cycle.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<GraphConnection> sorted(std::vector<GraphConnection> connections) {
    std::sort(connections.begin(), connections.end());
    return connections;
}

// A server with eight playback ports, at the mix's rate unless told otherwise.
std::unique_ptr<JackServer> startServer(const std::string& name, int rate = kRate) {
    return std::make_unique<JackServer>(
        name, std::vector<std::string>{"-r", std::to_string(rate), "-p", "256", "-P", "8"});
}

class GraphOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        static int servers = 0;
        server = startServer("tambrel-graph-" + std::to_string(getpid()) + "-" +
                             std::to_string(++servers));
        if (!server->ready()) GTEST_SKIP() << "jackd could not start";
        recorder = std::make_unique<GraphRecorder>(2, size_t(kRate));
        ASSERT_TRUE(recorder->ok());
    }

    // A 20 s sine at 440 Hz in a file at `rate`.
    std::string tone(int rate) const {
        const std::string path = dir.file("tone-" + std::to_string(rate) + ".wav");
        fixtures::generate(path, "sine=frequency=440:duration=20", {"-ar", std::to_string(rate)});
        return path;
    }

    // What a patchbay does: our ports taken from the physical ports they went to by default
    // and connected as `moved` says.
    void patch(const std::vector<GraphConnection>& moved) const {
        jack_client_t* patchbay = recorder->client();
        ASSERT_EQ(jack_disconnect(patchbay, "Tambrel:Mains L", playbackPort(1).c_str()), 0);
        ASSERT_EQ(jack_disconnect(patchbay, "Tambrel:Mains R", playbackPort(2).c_str()), 0);
        for (const auto& [port, other] : moved)
            ASSERT_EQ(jack_connect(patchbay, ("Tambrel:" + port).c_str(), other.c_str()), 0);
    }

    // The server dies under the engine's output, another starts at `rate`, and the output is
    // reopened on the system default: the way the mix then goes out.
    std::string loseAndReopen(AudioEngine& engine, int rate) {
        recorder.reset();
        server->end(SIGKILL);
        if (!eventually([&] { return engine.outputLost(); })) return "never lost";
        server = startServer(server->name() + "-" + std::to_string(rate), rate);
        if (!server->ready()) return "no server came back";
        if (!engine.reopenOutput(1)) return "not reopened";
        OutputInfo info;
        engine.getInfo(info);
        return engine.outputLost() ? "lost" : info.way;
    }

    // The engine opened on the system default with the graph setting on, started.
    void open(AudioEngine& engine) const {
        ASSERT_TRUE(engine.setSetting(Setting::SoundServerGraph, 1));
        const Status opened = engine.init(1, 44100);
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(engine.start());
        OutputInfo info;
        ASSERT_TRUE(engine.getInfo(info));
        ASSERT_EQ(info.way, "graph");
    }

    std::vector<GraphConnection> live(const std::vector<std::string>& ours) const {
        std::vector<GraphConnection> all;
        for (const std::string& port : ours)
            for (const std::string& other : recorder->connectionsOf("Tambrel:" + port))
                all.emplace_back(port, other);
        return sorted(all);
    }

    fixtures::TempDir dir;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<GraphRecorder> recorder;
};

} // namespace

// The server's rate is the mix's, whatever the engine was asked for; one port per output
// channel, named after it, each to the physical playback port of its place.
TEST_F(GraphOutput, OurPortsAreNamedAfterTheOutputsAndGoToThePhysicalPortsInOrder) {
    AudioEngine engine;
    open(engine);
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_EQ(info.rate, kRate);
    EXPECT_GT(info.minBufferMs, 0);
    EXPECT_EQ(engine.getSetting(Setting::SoundServerGraph), 1);
    EXPECT_EQ(recorder->ports("^Tambrel:", JackPortIsOutput),
              (std::vector<std::string>{"Tambrel:Mains L", "Tambrel:Mains R"}));
    const std::vector<GraphConnection> inOrder = {{"Mains L", playbackPort(1)},
                                                  {"Mains R", playbackPort(2)}};
    ASSERT_TRUE(eventually([&] { return live({"Mains L", "Mains R"}) == inOrder; }));
    EXPECT_EQ(sorted(engine.graphConnections()), inOrder);
}

// Ten channels on eight physical ports: the last two stay unconnected.
TEST_F(GraphOutput, ChannelsBeyondThePhysicalPortsStayUnconnected) {
    const OutputLayout layout = {{"Mains", 2}, {"Phone", 1}, {"Monitors", 2},
                                 {"Foyer", 2}, {"Stage", 2}, {"Sub", 1}};
    const std::vector<std::string> names = {"Mains L",    "Mains R", "Phone",   "Monitors L",
                                            "Monitors R", "Foyer L", "Foyer R", "Stage L",
                                            "Stage R",    "Sub"};
    Mixer mixer(kRate);
    int error = Ok;
    const auto output = openJackOutput(layout, {}, mixer, error);
    ASSERT_NE(output, nullptr) << error;
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back("Tambrel:" + name);
    EXPECT_EQ(recorder->ports("^Tambrel:", JackPortIsOutput), expected);
    std::vector<GraphConnection> inOrder;
    for (int i = 0; i < 8; ++i)
        inOrder.emplace_back(names[size_t(i)], playbackPort(i + 1));
    ASSERT_TRUE(eventually([&] { return live(names) == sorted(inOrder); }));
    EXPECT_EQ(sorted(output->graphConnections()), sorted(inOrder));
}

// A tone panned hard left arrives at its level on the left port, 440 Hz after the
// resampling to the server's rate, and nothing on the right one.
TEST_F(GraphOutput, TheMixArrivesOnItsPortsAtItsLevel) {
    AudioEngine engine;
    open(engine);
    ASSERT_TRUE(recorder->listenTo(0, "Tambrel:Mains L"));
    ASSERT_TRUE(recorder->listenTo(1, "Tambrel:Mains R"));
    const Handle h = engine.createStream(tone(44100)).value();
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(engine.setAttribute(h, Attribute::Pan, -1.0f));
    ASSERT_TRUE(engine.play(h, true));
    // The tone's start: the first stretch that carries it whole.
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; ++i) {
        ASSERT_TRUE(recorder->record(kRate / 20));
        arrived = fixtures::rms(recorder->stereo(0, 1), 0) > kToneRms / 2;
    }
    ASSERT_TRUE(arrived) << "the tone never reached our left port";
    ASSERT_TRUE(recorder->record(kRate / 2));
    const std::vector<float> heard = recorder->stereo(0, 1);
    EXPECT_NEAR(fixtures::toDb(fixtures::rms(heard, 0) / kToneRms), 0.0, 0.5);
    EXPECT_LT(fixtures::toDb(fixtures::rms(heard, 1) / kToneRms), -80.0);
    EXPECT_NEAR(fixtures::frequency(heard, 0, kRate), 440.0, 2.0);
}

// Eight output channels: a cue on the second output (channels 3 and 4) arrives on that
// output's ports alone, at its level; every other port stays silent.
TEST_F(GraphOutput, ACueOnAnOutputArrivesOnItsPortsOnly) {
    const OutputLayout layout = {
        {"Mains", 2}, {"Surround", 2}, {"Phone", 1}, {"Sub", 1}, {"Monitors", 2}};
    const std::vector<std::string> names = {"Mains L", "Mains R", "Surround L", "Surround R",
                                            "Phone",   "Sub",     "Monitors L", "Monitors R"};
    AudioEngine engine;
    ASSERT_TRUE(engine.setOutputLayout(layout));
    open(engine);
    GraphRecorder all(8, size_t(kRate));
    ASSERT_TRUE(all.ok());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(all.listenTo(i, "Tambrel:" + names[size_t(i)]));
    const Handle h = engine.createStream(tone(44100)).value();
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(engine.setChannelOutput(h, 1));
    ASSERT_TRUE(engine.play(h, true));
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; ++i) {
        ASSERT_TRUE(all.record(kRate / 20));
        arrived = fixtures::rms(all.stereo(2, 3), 0) > kToneRms / 2;
    }
    ASSERT_TRUE(arrived) << "the tone never reached the Surround ports";
    ASSERT_TRUE(all.record(kRate / 2));
    for (int port = 0; port < 8; port += 2) {
        SCOPED_TRACE(names[size_t(port)]);
        const std::vector<float> pair = all.stereo(port, port + 1);
        for (int side = 0; side < 2; ++side) {
            const double db = fixtures::toDb(fixtures::rms(pair, side) / kToneRms);
            if (port == 2)
                EXPECT_NEAR(db, 0.0, 0.5);
            else
                EXPECT_LT(db, -80.0);
        }
    }
}

// A patchbay moves our ports elsewhere: the engine reads the routing back, keeps it past its
// output's close, and a new start makes it again (where its ports still exist) instead of
// the default.
TEST_F(GraphOutput, ARoutingMadeElsewhereIsReadBackAndMadeAgainOnTheNextStart) {
    const std::vector<std::string> ours = {"Mains L", "Mains R"};
    const std::vector<GraphConnection> moved = {
        {"Mains L", playbackPort(5)}, {"Mains R", playbackPort(6)}, {"Mains R", playbackPort(8)}};
    std::vector<GraphConnection> stored;
    {
        AudioEngine engine;
        open(engine);
        ASSERT_TRUE(eventually([&] { return live(ours).size() == 2; }));
        ASSERT_NO_FATAL_FAILURE(patch(moved));
        ASSERT_TRUE(eventually([&] { return sorted(engine.graphConnections()) == moved; }));
        ASSERT_TRUE(engine.free());
        stored = engine.graphConnections();
        EXPECT_EQ(sorted(stored), moved) << "kept past the output's close";
    }
    ASSERT_TRUE(eventually([&] { return recorder->ports("^Tambrel:", 0).empty(); }));

    // Stored connections of ports no longer there are left out.
    stored.emplace_back("Mains L", "gone:playback_1");
    stored.emplace_back("Phone", playbackPort(3));
    AudioEngine engine;
    engine.setGraphConnections(stored);
    open(engine);
    ASSERT_TRUE(eventually([&] { return live(ours) == moved; })) << "the routing was not made";
    EXPECT_EQ(sorted(engine.graphConnections()), moved);
}

// The server dies under a playing output: the output is lost (the program then moves the
// mix elsewhere), the routing last read stays, and the engine closes cleanly.
TEST_F(GraphOutput, AServerThatDiesLeavesTheOutputLost) {
    AudioEngine engine;
    open(engine);
    const Handle h = engine.createStream(tone(kRate)).value();
    ASSERT_TRUE(engine.play(h, true));
    ASSERT_TRUE(eventually([&] { return engine.graphConnections().size() == 2; }));
    const auto routing = engine.graphConnections();
    EXPECT_FALSE(engine.outputLost());
    recorder.reset();
    server->end(SIGKILL);
    ASSERT_TRUE(eventually([&] { return engine.outputLost(); }));
    EXPECT_EQ(engine.graphConnections(), routing);
    EXPECT_TRUE(engine.stop());
    EXPECT_TRUE(engine.free());
}

// The server comes back after a loss: reopened, the output is its client again, with the
// routing a patchbay had made before.
TEST_F(GraphOutput, AfterALossTheServerThatCameBackGetsTheRoutingAgain) {
    AudioEngine engine;
    open(engine);
    const std::vector<GraphConnection> moved = {{"Mains L", playbackPort(3)},
                                                {"Mains R", playbackPort(4)}};
    ASSERT_TRUE(eventually([&] { return live({"Mains L", "Mains R"}).size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(patch(moved));
    ASSERT_TRUE(eventually([&] { return sorted(engine.graphConnections()) == moved; }));
    ASSERT_EQ(loseAndReopen(engine, kRate), "graph");
    // Only now, with the lost client closed: JACK's library serves one server per process.
    recorder = std::make_unique<GraphRecorder>(2, size_t(kRate));
    ASSERT_TRUE(recorder->ok());
    EXPECT_TRUE(eventually([&] { return live({"Mains L", "Mains R"}) == moved; }));
}

// Back at another rate than the mix's, the server cannot take the mix: reopened, the
// default is the sound server's stream at the mix's rate.
TEST_F(GraphOutput, AServerBackAtAnotherRateLeavesTheMixToTheStream) {
    {
        AudioEngine probe;
        OutputInfo info;
        if (!probe.init(1, kRate) || !probe.getInfo(info) || info.way != "pulse")
            GTEST_SKIP() << "no sound server stream to fall back to";
    }
    AudioEngine engine;
    open(engine);
    ASSERT_EQ(loseAndReopen(engine, 44100), "pulse");
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_EQ(info.rate, kRate);
}

// With the setting off the graph is left alone, as before it existed.
TEST_F(GraphOutput, WithTheSettingOffTheDefaultIsNoGraphClient) {
    AudioEngine engine;
    EXPECT_EQ(engine.getSetting(Setting::SoundServerGraph), 0);
    if (!engine.init(1, 44100)) GTEST_SKIP() << "no system default beside the graph";
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_NE(info.way, "graph");
    EXPECT_TRUE(recorder->ports("^Tambrel:", 0).empty());
}

// No graph server answers: the system default is the sound server's stream, as without
// the setting.
TEST(GraphOutputWithoutServer, TheDefaultFallsBackToTheStream) {
    setenv("JACK_DEFAULT_SERVER", ("tambrel-none-" + std::to_string(getpid())).c_str(), 1);
    AudioEngine engine;
    ASSERT_TRUE(engine.setSetting(Setting::SoundServerGraph, 1));
    if (!engine.init(1, 44100)) GTEST_SKIP() << "no system default at all";
    OutputInfo info;
    ASSERT_TRUE(engine.getInfo(info));
    EXPECT_TRUE(info.way == "pulse" || info.way == "portaudio") << info.way;
    EXPECT_EQ(info.rate, 44100);
    EXPECT_TRUE(engine.start());
}
