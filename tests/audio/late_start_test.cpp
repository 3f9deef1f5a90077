// A GO mixed into audio already handed out but not yet heard: the output keeps the channels'
// sum of what it handed out, and the mixer adds the channels just started to its end.
#include "contribution.h"
#include "effects.h"
#include "fixtures.h"
#include "mix_history.h"
#include "mixer.h"
#include "sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>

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
    std::vector<float> block(mixer.channelCount() * frames);
    mixer.render(block.data(), frames);
    out.insert(out.end(), block.begin(), block.end());
}

constexpr size_t kBefore = 4096, kQueued = 3000, kAfter = 2048;

// The outputs the mix goes to, and the ones the bed and the other channel play to.
struct Routing {
    OutputLayout layout = DefaultOutputLayout();
    int bed = 0, other = 0;
};

// A change made to a bed (and a second channel) at frame `at`, mixed two ways: by a mixer
// that gets it there (the reference), and the output's way, which has handed out kQueued
// more frames when the change comes and makes it in them (changeLate). `then`, when given,
// comes kAfter / 2 frames after the queued ones, the same way to both. Both results are the
// finished mix of at + kQueued + kAfter frames.
struct BothWays {
    std::vector<float> expected, got;
    size_t changed = 0;
};
using Change = std::function<void(Mixer&, Channel& bed, Channel& other)>;
BothWays changeBothWays(const Change& before, const Change& change, const Change& then = {},
                        size_t at = kBefore, const Routing& routing = {}) {
    TwoTones files;
    auto bedA = fixtures::mixerChannel(files.low, 1),
         otherA = fixtures::mixerChannel(files.high, 2);
    auto bedB = fixtures::mixerChannel(files.low, 3),
         otherB = fixtures::mixerChannel(files.high, 4);
    BothWays result;
    if (!bedA || !otherA || !bedB || !otherB) return result;
    const auto afterQueued = [&](Mixer& m, std::vector<float>& out, Channel& bed, Channel& other) {
        mixInto(m, out, kAfter / 2);
        if (then) then(m, bed, other);
        mixInto(m, out, kAfter - kAfter / 2);
    };

    const auto route = [&](Mixer& m, Channel& bed, Channel& other) {
        m.setLayout(routing.layout, {});
        for (Channel* ch : {&bed, &other})
            m.enqueue({Command::Op::AddChannel, ch});
        for (const auto& [ch, output] : {std::pair{&bed, routing.bed}, {&other, routing.other}}) {
            Command c{Command::Op::SetOutput, ch};
            c.output = output;
            m.enqueue(c);
        }
        m.enqueue({Command::Op::Play, &bed});
    };
    const size_t n = size_t(ChannelCountOf(routing.layout));

    Mixer reference(kRate);
    route(reference, *bedA, *otherA);
    before(reference, *bedA, *otherA);
    mixInto(reference, result.expected, at);
    change(reference, *bedA, *otherA);
    mixInto(reference, result.expected, kQueued);
    afterQueued(reference, result.expected, *bedA, *otherA);

    Mixer mixer(kRate);
    MixHistory history(at + kQueued, n);
    std::vector<float> sum(n * (at + kQueued));
    route(mixer, *bedB, *otherB);
    before(mixer, *bedB, *otherB);
    mixer.renderSum(sum.data(), at + kQueued);
    history.append(sum.data(), at + kQueued);
    change(mixer, *bedB, *otherB);
    std::vector<float> late(n * kQueued);
    history.copyLast(kQueued, late.data());
    result.changed = mixer.changeLate(late.data(), kQueued);
    history.replaceLast(kQueued, late.data());
    result.got.resize(n * (at + kQueued));
    history.copyLast(at + kQueued, result.got.data());
    mixer.finish(result.got.data(), at + kQueued);
    afterQueued(mixer, result.got, *bedB, *otherB);
    return result;
}

void expectSameMix(const BothWays& r, float tolerance = 1e-5f) {
    ASSERT_EQ(r.got.size(), r.expected.size());
    ASSERT_FALSE(r.got.empty());
    for (size_t i = 0; i < r.got.size(); ++i)
        ASSERT_NEAR(r.got[i], r.expected[i], tolerance)
            << "sample " << i << " (frame " << i / 2 << ")";
}

void nothingBefore(Mixer&, Channel&, Channel&) {}

// A fade of the bed to 0.2 over a second, started before the change.
void fadeBefore(Mixer& m, Channel& bed, Channel&) {
    Command fade{Command::Op::Glide, &bed};
    fade.attribute = Attribute::Volume;
    fade.value = 0.2f;
    fade.frames = kRate;
    m.enqueue(fade);
}

void pauseBed(Mixer& m, Channel& bed, Channel&) {
    m.enqueue({Command::Op::Pause, &bed});
}

void resumeBed(Mixer& m, Channel& bed, Channel&) {
    m.enqueue({Command::Op::Play, &bed});
}

// The bed through an EQ band and a reverb, as a cue with both plays.
void effectsBefore(Mixer& m, Channel& bed, Channel&) {
    bed.ownedEffects.push_back(std::make_unique<PeakingEq>(2, kRate));
    bed.ownedEffects.push_back(std::make_unique<FdnReverb>(1, kRate));
    static_cast<PeakingEq&>(*bed.ownedEffects[0]).set({220, 12, 6});
    static_cast<FdnReverb&>(*bed.ownedEffects[1]).set({0, -10, 1200, 0.5f});
    for (const auto& fx : bed.ownedEffects) {
        Command add{Command::Op::AddEffect, &bed};
        add.effect = fx.get();
        m.enqueue(add);
    }
}

void setEq(Channel& bed, const EqParameters& p) {
    static_cast<PeakingEq&>(*bed.ownedEffects[0]).set(p);
}

void setReverb(Channel& bed, const ReverbParameters& p) {
    static_cast<FdnReverb&>(*bed.ownedEffects[1]).set(p);
}

Command levelOf(Channel& ch, Attribute a, float value) {
    Command c{Command::Op::SetAttribute, &ch};
    c.attribute = a;
    c.value = value;
    return c;
}

Command outputLevelOf(int output, float level) {
    Command c{Command::Op::SetOutputLevel};
    c.output = output;
    c.value = level;
    return c;
}

} // namespace

// A GO, a stop, a level or pan change and the start of a fade that come while kQueued frames
// are queued are made in them: the result is sample for sample what a mixer makes that got
// the command kQueued frames earlier (the GO's whole start, the stop's 5 ms ramp, the level's
// ramp, the fade's curve and its end).
TEST(LateStart, ACommandMadeInTheQueuedAudioIsTheCommandMadeWhereItIsHeard) {
    const struct {
        const char* what;
        std::function<void(Mixer&, Channel&, Channel&)> change;
        size_t changed;
        std::function<void(Mixer&, Channel&, Channel&)> before = nothingBefore;
        // A stop in the middle of a fade ramps out the queued frames as they were mixed:
        // during the 5 ms ramp the fade goes on falling, where the reference holds its level.
        float tolerance = 1e-5f;
        Change then = {};
        size_t at = kBefore;
    } cases[] = {
        // A pause, and a resume later: the source steps back over the frames never heard,
        // so the resume goes on where the sound stopped (within the file's first second,
        // kept whole, and past it, from the decoder's ring).
        {"pause, then resume", pauseBed, 1, nothingBefore, 1e-5f, resumeBed},
        {"pause past the first second, then resume", pauseBed, 1, nothingBefore, 1e-5f, resumeBed,
         98 * Mixer::kBlock},
        {"stop in the middle of a fade",
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Stop, &bed});
         },
         1, fadeBefore, 1e-3f},
        {"GO",
         [](Mixer& m, Channel&, Channel& other) {
             m.enqueue({Command::Op::Play, &other});
         },
         1},
        {"stop",
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Stop, &bed});
         },
         1},
        {"level",
         [](Mixer& m, Channel& bed, Channel&) { m.enqueue(levelOf(bed, Attribute::Volume, 0.3f)); },
         1},
        {"level and pan",
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 0.6f));
             m.enqueue(levelOf(bed, Attribute::Pan, -0.4f));
         },
         1},
        {"a fade", [](Mixer& m, Channel& bed, Channel& other) { fadeBefore(m, bed, other); }, 1},
        {"a fade out that stops the channel",
         [](Mixer& m, Channel& bed, Channel&) {
             Command fade{Command::Op::Glide, &bed};
             fade.attribute = Attribute::Volume;
             fade.value = -1;
             fade.frames = kQueued + 1000; // ends within the frames after
             fade.curve = GlideCurve::Logarithmic;
             m.enqueue(fade);
         },
         1},
        // New EQ and reverb settings come in at the first queued frame, from the state the
        // effects had there.
        {"EQ",
         [](Mixer&, Channel& bed, Channel&) {
             setEq(bed, {220, 24, -12});
         },
         1, effectsBefore},
        {"reverb",
         [](Mixer&, Channel& bed, Channel&) {
             setReverb(bed, {-3, -2, 2500, 0.9f});
         },
         1, effectsBefore},
        {"EQ and reverb from a frame inside a block",
         [](Mixer&, Channel& bed, Channel&) {
             setEq(bed, {220, 24, -12});
             setReverb(bed, {-3, -2, 2500, 0.9f});
         },
         1,
         effectsBefore,
         1e-5f,
         {},
         kBefore + 300},
        {"EQ and reverb, and a pause after them",
         [](Mixer&, Channel& bed, Channel&) {
             setEq(bed, {440, 6, 9});
             setReverb(bed, {0, -96, 10, 0.5f});
         },
         1, effectsBefore, 1e-5f, pauseBed},
        // GO again on a sounding cue: its gate closes from the first queued frame and it
        // plays from its start after the ramp.
        {"GO again",
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Play, &bed, nullptr, Attribute::Volume, 0, 0,
                        GlideCurve::Linear, true});
         },
         1},
        // The same on a cue fading out (a panic): GO sets its level, then starts it again.
        // During the 5 ms ramp the queued frames close from the fade's level, where the
        // reference moves from it towards the new one.
        {"GO again in the middle of a fade",
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 1.0f));
             m.enqueue({Command::Op::Play, &bed, nullptr, Attribute::Volume, 0, 0,
                        GlideCurve::Linear, true});
         },
         1, fadeBefore, 1e-2f},
        {"GO and a stop of another",
         [](Mixer& m, Channel& bed, Channel& other) {
             m.enqueue({Command::Op::Play, &other});
             m.enqueue({Command::Op::Stop, &bed});
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BothWays r = changeBothWays(c.before, c.change, c.then, c.at);
        EXPECT_EQ(r.changed, c.changed);
        expectSameMix(r, c.tolerance);
    }
}

// The same on a mix of several outputs: the bed on a mono output (its sides folded down) or
// on a stereo pair past the first, the other channel on another pair. An output's level is
// made in the queued audio like a channel's own.
TEST(LateStart, ACommandMadeInTheQueuedAudioReachesEveryOutput) {
    const OutputLayout four = {{"Mains", 2}, {"Surround", 2}, {"Phone", 1}, {"Sub", 1}};
    const Routing onMono{four, 2, 1}, onSecondPair{four, 1, 3};
    const struct {
        const char* what;
        Routing routing;
        Change change;
        size_t changed;
        Change before = nothingBefore;
        Change then = {};
    } cases[] = {
        {"GO on another output", onMono,
         [](Mixer& m, Channel&, Channel& other) {
             m.enqueue({Command::Op::Play, &other});
         },
         1},
        {"stop on a mono output", onMono,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Stop, &bed});
         },
         1},
        {"pause on a mono output, then resume", onMono, pauseBed, 1, nothingBefore, resumeBed},
        {"level and pan on a mono output", onMono,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 0.6f));
             m.enqueue(levelOf(bed, Attribute::Pan, -0.4f));
         },
         1},
        {"a fade on a mono output", onMono, fadeBefore, 1},
        {"EQ on a mono output", onMono,
         [](Mixer&, Channel& bed, Channel&) {
             setEq(bed, {220, 24, -12});
         },
         1, effectsBefore},
        {"GO again on a mono output", onMono,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Play, &bed, nullptr, Attribute::Volume, 0, 0,
                        GlideCurve::Linear, true});
         },
         1},
        {"the bed's output level", onMono,
         [](Mixer& m, Channel&, Channel&) { m.enqueue(outputLevelOf(2, 0.3f)); }, 1},
        {"another output's level", onMono,
         [](Mixer& m, Channel&, Channel&) { m.enqueue(outputLevelOf(3, 0.3f)); }, 0},
        {"stop on the second pair", onSecondPair,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Stop, &bed});
         },
         1},
        {"level, pan and output level on the second pair", onSecondPair,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 0.6f));
             m.enqueue(levelOf(bed, Attribute::Pan, 0.3f));
             m.enqueue(outputLevelOf(1, 0.5f));
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BothWays r = changeBothWays(c.before, c.change, c.then, kBefore, c.routing);
        EXPECT_EQ(r.changed, c.changed);
        expectSameMix(r);
    }
}

// What cannot be made in the queued audio waits for the next block, exactly as before: a
// resume of a sounding channel, a level change in the middle of a fade, and a level change
// of a side that is silent or of an output that is.
TEST(LateStart, WhatCannotBeMadeLateIsMadeAtTheNextBlock) {
    const auto pan = [](Mixer& m, Channel& bed, Channel&) {
        m.enqueue(levelOf(bed, Attribute::Pan, 1.0f));
    };
    const struct {
        const char* what;
        std::function<void(Mixer&, Channel&, Channel&)> before, change;
    } cases[] = {
        {"resume of a sounding channel", nothingBefore,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue({Command::Op::Play, &bed});
         }},
        {"level in the middle of a fade", fadeBefore,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 0.5f));
         }},
        {"level of a side that is silent", pan,
         [](Mixer& m, Channel& bed, Channel&) {
             m.enqueue(levelOf(bed, Attribute::Volume, 0.5f));
         }},
        {"output level from silence",
         [](Mixer& m, Channel&, Channel&) { m.enqueue(outputLevelOf(0, 0.0f)); },
         [](Mixer& m, Channel&, Channel&) { m.enqueue(outputLevelOf(0, 0.5f)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BothWays late = changeBothWays(c.before, c.change);
        EXPECT_EQ(late.changed, 0u);
        // Up to the queued audio's end it is the mix without the change.
        const BothWays atBlock = changeBothWays(c.before, nothingBefore);
        ASSERT_EQ(late.got.size(), atBlock.got.size());
        for (size_t i = 0; i < 2 * (kBefore + kQueued); ++i)
            ASSERT_NEAR(late.got[i], atBlock.got[i], 1e-6f) << "sample " << i;
    }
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

// Where a channel's samples went is kept from each frame on that it changed: a part mixed
// again from an earlier frame replaces what was kept from there on, and a frame before the
// first part is told the first place.
TEST(LateStart, WhereAChannelsFramesWentIsKept) {
    const Place mains{0, 2}, phone{4, 1}, sub{5, 1};
    Contribution kept(1000);
    kept.place(100, mains);
    kept.place(612, mains);
    kept.place(700, phone);
    kept.place(1212, phone);
    kept.place(1300, sub);
    const std::pair<int64_t, Place> before[] = {{0, mains},   {100, mains},  {699, mains},
                                                {700, phone}, {1299, phone}, {1300, sub}};
    for (const auto& [frame, where] : before)
        EXPECT_EQ(kept.placeAt(frame), where) << frame;
    kept.place(1000, sub); // mixed again from frame 1000
    const std::pair<int64_t, Place> after[] = {
        {699, mains}, {700, phone}, {999, phone}, {1000, sub}, {1400, sub}};
    for (const auto& [frame, where] : after)
        EXPECT_EQ(kept.placeAt(frame), where) << frame;
    // A move at every half block (more than a channel ever makes): the last changes are kept.
    for (int64_t k = 0; k < 400; ++k)
        kept.place(2000 + 256 * k, k % 2 ? phone : mains);
    EXPECT_EQ(kept.placeAt(2000 + 256 * 399 + 100), phone);
    EXPECT_EQ(kept.placeAt(2000 + 256 * 398 + 100), mains);
    EXPECT_EQ(kept.placeAt(2000 + 256 * 350 + 100), mains);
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
        if (late) mixer.changeLate(sum.data(), 700);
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

// A channel played past its first second and started again (GO after a Stop): while the
// head plays, the decoder fills its ring with the new pass, so that the sound goes on
// without a hole where the head ends. The old pass's frames used to keep the ring full
// until the head ran out, and the mix then had nothing for a block or more.
TEST(Restart, TheDecoderFillsTheRingForTheNewPassWhileTheHeadPlays) {
    fixtures::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    fixtures::generate(tone, "sine=frequency=440:duration=4", {"-ar", "44100"});
    int error = Ok;
    auto source = openStreamSource(tone, kRate, error);
    ASSERT_TRUE(source);
    // A real-time channel, as the output plays it: a pull never waits for the decoder.
    Channel ch(1, std::move(source), kRate, size_t(kRate) * 670 / 1000, false);
    const auto waitUntil = [](const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ready();
    };
    std::vector<float> block(2 * Mixer::kBlock);
    bool ended = false;
    const auto playTo = [&](int64_t frame, bool waitForDecoder) {
        while (ch.pos < frame) {
            const auto n = size_t(std::min<int64_t>(Mixer::kBlock, frame - ch.pos));
            const int64_t fromRing = ch.pos + int64_t(n) - std::max<int64_t>(ch.pos, kRate);
            if (waitForDecoder && fromRing > 0 &&
                !waitUntil([&] { return ch.decodedAhead() >= fromRing; }))
                return false;
            if (ch.pull(block.data(), n, ended) != n) return false;
        }
        return true;
    };
    ASSERT_TRUE(playTo(kRate * 13 / 10, true));
    // The decoder runs ahead as far as the ring lets it.
    ASSERT_TRUE(waitUntil([&] { return ch.decodedAhead() >= kRate; }));
    ch.restart();
    ASSERT_TRUE(playTo(kRate * 9 / 10, false));
    EXPECT_TRUE(waitUntil([&] { return ch.decodedAhead() >= kRate / 2; }))
        << "ready for the new pass: " << ch.decodedAhead() << " frames";
    // Across the head's end, every block whole.
    EXPECT_TRUE(playTo(kRate * 12 / 10, false)) << "a hole at frame " << ch.pos;
}
