// A GO mixed into audio already handed out but not yet heard: the output keeps the channels'
// sum of what it handed out, and the mixer adds the channels just started to its end.
#include "fixtures.h"
#include "mix_history.h"
#include "mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace tambrel::audio;

namespace {

constexpr int kRate = 44100;

struct TwoTones {
    fixtures::TempDir dir;
    std::string low = dir.file("low.wav"), high = dir.file("high.wav");
    TwoTones() {
        fixtures::generate(low, "sine=frequency=220:duration=2");
        fixtures::generate(high, "sine=frequency=880:duration=2");
    }
};

// Mixes `frames` frames through `mixer`, finished, appended to `out`.
void mixInto(Mixer& mixer, std::vector<float>& out, size_t frames) {
    std::vector<float> block(2 * frames);
    mixer.render(block.data(), frames);
    out.insert(out.end(), block.begin(), block.end());
}

} // namespace

// A bed plays; a GO comes while 3000 frames are queued. Mixed in late, the result is sample
// for sample what a mixer would have made had the GO come 3000 frames earlier.
TEST(LateStart, TheStartedChannelIsMixedIntoTheQueuedAudio) {
    TwoTones files;
    auto bedA = fixtures::mixerChannel(files.low, 1), goA = fixtures::mixerChannel(files.high, 2);
    auto bedB = fixtures::mixerChannel(files.low, 3), goB = fixtures::mixerChannel(files.high, 4);
    ASSERT_TRUE(bedA && goA && bedB && goB);
    constexpr size_t kBefore = 4096, kQueued = 3000, kAfter = 2048;

    // The reference: the GO at frame kBefore.
    Mixer reference(kRate);
    std::vector<float> expected;
    for (Channel* ch : {bedA.get(), goA.get()})
        reference.enqueue({Command::Op::AddChannel, ch});
    reference.enqueue({Command::Op::Play, bedA.get()});
    mixInto(reference, expected, kBefore);
    reference.enqueue({Command::Op::Play, goA.get()});
    mixInto(reference, expected, kQueued + kAfter);

    // The output's way: everything up to kBefore + kQueued handed out, then the GO.
    Mixer mixer(kRate);
    MixHistory history(8192);
    std::vector<float> sum(2 * (kBefore + kQueued));
    for (Channel* ch : {bedB.get(), goB.get()})
        mixer.enqueue({Command::Op::AddChannel, ch});
    mixer.enqueue({Command::Op::Play, bedB.get()});
    mixer.renderSum(sum.data(), kBefore + kQueued);
    history.append(sum.data(), kBefore + kQueued);
    mixer.enqueue({Command::Op::Play, goB.get()});
    std::vector<float> late(2 * kQueued);
    history.copyLast(kQueued, late.data());
    EXPECT_EQ(mixer.startLate(late.data(), kQueued), 1u);
    history.replaceLast(kQueued, late.data());

    std::vector<float> got(2 * (kBefore + kQueued));
    history.copyLast(kBefore + kQueued, got.data());
    mixer.finish(got.data(), got.size());
    mixInto(mixer, got, kAfter);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-6f) << "sample " << i;
}

// Only starts go in late: a resume of a sounding channel, a stop or a level change waits for
// the next block, and with nothing started the queued audio stays as it is.
TEST(LateStart, NothingButAStartIsMixedLate) {
    TwoTones files;
    auto bed = fixtures::mixerChannel(files.low, 1);
    ASSERT_TRUE(bed);
    Mixer mixer(kRate);
    mixer.enqueue({Command::Op::AddChannel, bed.get()});
    mixer.enqueue({Command::Op::Play, bed.get()});
    std::vector<float> sum(2 * 1024);
    mixer.renderSum(sum.data(), 1024);
    const std::vector<float> before = sum;
    Command level{Command::Op::SetAttribute, bed.get()};
    level.value = 0.1f;
    mixer.enqueue(level);
    mixer.enqueue({Command::Op::Play, bed.get()}); // already sounding
    EXPECT_EQ(mixer.startLate(sum.data(), 1024), 0u);
    EXPECT_EQ(sum, before);
    mixer.enqueue({Command::Op::Stop, bed.get()});
    EXPECT_EQ(mixer.startLate(sum.data(), 1024), 0u);
    EXPECT_EQ(sum, before);
}

// The history is a ring: spans that cross its end come back whole and in order.
TEST(LateStart, TheHistoryKeepsTheLastFramesAcrossItsEnd) {
    MixHistory history(5);
    std::vector<float> frames(2 * 13);
    std::iota(frames.begin(), frames.end(), 0.0f);
    history.append(frames.data(), 4);
    history.append(frames.data() + 8, 9); // 13 frames written into a ring of 5
    EXPECT_EQ(history.written(), 13);
    std::vector<float> last(2 * 5);
    history.copyLast(5, last.data());
    EXPECT_EQ(last, std::vector<float>(frames.begin() + 16, frames.end()));
    const std::vector<float> replacement{-1, -2, -3, -4, -5, -6};
    history.replaceLast(3, replacement.data());
    history.copyLast(5, last.data());
    EXPECT_EQ(last, (std::vector<float>{16, 17, 18, 19, -1, -2, -3, -4, -5, -6}));
}

// An end is reported with the mix's frame just after the channel's last one, so that what
// follows can join on there, also when the channel was itself mixed in late.
TEST(LateStart, AnEndCarriesTheFrameWhereTheChannelStopped) {
    fixtures::TempDir dir;
    const std::string shortTone = dir.file("short.wav");
    fixtures::generate(shortTone, "sine=frequency=440:duration=0.05", {"-ar", "44100"});
    for (const bool late : {false, true}) {
        auto ch = fixtures::mixerChannel(shortTone, 1);
        ASSERT_TRUE(ch);
        Mixer mixer(kRate);
        std::vector<float> sum(2 * 8192);
        mixer.enqueue({Command::Op::AddChannel, ch.get()});
        mixer.renderSum(sum.data(), 1000);
        mixer.enqueue({Command::Op::Play, ch.get()});
        // Late: started 700 frames back, inside what was already handed out.
        if (late) mixer.startLate(sum.data(), 700);
        mixer.renderSum(sum.data(), 8192);
        Notification n;
        bool ended = false;
        while (mixer.notifications.pop(n))
            if (n.type == SyncType::End) {
                ended = true;
                EXPECT_EQ(n.frame, (late ? 300 : 1000) + ch->totalFrames) << "late " << late;
            }
        EXPECT_TRUE(ended);
    }
}
