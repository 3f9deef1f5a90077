// Play, pause and stop reach the mixer through a queue. Until the mixer has applied them, the
// state read back is the one asked for last, and a channel that ends by itself in the mixer
// meanwhile does not overwrite it.
#include "fixtures.h"
#include "mixer.h"

#include <gtest/gtest.h>

using namespace tambrel::audio;

namespace {

constexpr size_t kToneFrames = 44100;

struct PendingRequests : ::testing::Test {
    void SetUp() override {
        fixtures::generate(path, "sine=frequency=440:duration=1");
        channel = fixtures::mixerChannel(path, 1);
        ASSERT_TRUE(channel);
        mixer.enqueue({Command::Op::AddChannel, channel.get()});
    }
    // What the engine does for a request; the mixer sees it once it is enqueued.
    Command request(Command::Op op, ChannelState state) {
        Command c{op, channel.get()};
        c.flag = true; // Play: from the start
        c.request = channel->state.request(state);
        return c;
    }
    std::vector<float> render(size_t frames) {
        std::vector<float> out(2 * frames);
        mixer.render(out.data(), frames);
        return out;
    }
    fixtures::TempDir dir;
    std::string path = dir.file("tone.wav");
    Mixer mixer{44100};
    std::unique_ptr<Channel> channel;
};

const Command::Op kPlay = Command::Op::Play, kPause = Command::Op::Pause, kStop = Command::Op::Stop;

} // namespace

TEST_F(PendingRequests, TheLastRequestHoldsWhenTheMixerAppliesThemAll) {
    using Request = std::pair<Command::Op, ChannelState>;
    const Request play{kPlay, ChannelState::Playing}, pause{kPause, ChannelState::Paused},
        stop{kStop, ChannelState::Stopped};
    const std::vector<Request> cases[] = {
        {play, pause}, {play, stop}, {play, pause, play}, {play, stop, play}, {play, play, pause}};
    for (const auto& requests : cases) {
        for (const auto& [op, state] : requests)
            mixer.enqueue(request(op, state));
        const ChannelState asked = requests.back().second;
        EXPECT_EQ(channel->state.get(), asked);
        const auto out = render(2048);
        EXPECT_EQ(channel->state.get(), asked) << requests.size() << " requests";
        EXPECT_EQ(fixtures::rms(out, 0) > 0.05, asked == ChannelState::Playing);
        mixer.enqueue(request(kStop, ChannelState::Stopped));
        render(1024);
    }
}

// A restart asked for just before the end: the mixer reaches the end before it sees the
// request, and the channel still counts as playing, and plays again once the request arrives.
TEST_F(PendingRequests, AnEndInTheMixerDoesNotOverwriteANewerRestart) {
    mixer.enqueue(request(kPlay, ChannelState::Playing));
    render(kToneFrames - 100);
    const Command restart = request(kPlay, ChannelState::Playing);
    render(1024);
    EXPECT_EQ(channel->state.get(), ChannelState::Playing);
    mixer.enqueue(restart);
    const auto out = render(2048);
    EXPECT_EQ(channel->state.get(), ChannelState::Playing);
    EXPECT_GT(fixtures::rms(out, 0), 0.05); // the tone: 1/8 of full scale

    // With nothing asked for meanwhile, the end is the channel's state.
    render(kToneFrames);
    EXPECT_EQ(channel->state.get(), ChannelState::Stopped);
}
