// A fader dragged while a cue plays: an output's level and a channel's volume set at every
// step of a slider move the sound without a step, however close the steps come, whether a
// block makes them or the audio already queued at the output does.
#include "fixtures.h"
#include "mix_history.h"
#include "mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace tambrel::audio;

namespace {

constexpr int kRate = 44100;

// The largest change from one frame to the next on any channel of the mix.
float largestStep(const std::vector<float>& mix, size_t channels) {
    float largest = 0;
    for (size_t i = channels; i < mix.size(); ++i)
        largest = std::max(largest, std::fabs(mix[i] - mix[i - channels]));
    return largest;
}

// The largest change of that change (a low tone's is tiny, a level's ramp adds little to it,
// a step of the level shows at any level as the step itself).
float largestBend(const std::vector<float>& mix, size_t channels) {
    float largest = 0;
    for (size_t i = 2 * channels; i < mix.size(); ++i)
        largest =
            std::max(largest, std::fabs(mix[i] - 2 * mix[i - channels] + mix[i - 2 * channels]));
    return largest;
}

// Smooth as the tone itself, whose largest step at full level is `own`.
void expectSmooth(const std::vector<float>& mix, size_t channels, float own, const char* what) {
    ASSERT_FALSE(mix.empty()) << what;
    EXPECT_LE(largestStep(mix, channels), 1.5f * own) << what;
    EXPECT_LE(largestBend(mix, channels), 0.3f * own) << what;
}

// A steady tone, its largest frame-to-frame change at full level known.
struct Tone {
    fixtures::TempDir dir;
    std::string path = dir.file("tone.wav");
    Tone() {
        fixtures::generate(path, "sine=frequency=30:sample_rate=44100:duration=4,volume=4",
                           {"-c:a", "pcm_f32le"});
    }
};

// A slider from 100 down to 25 in steps of 1, as the level 1.0 .. 0.25.
std::vector<float> dragSteps() {
    std::vector<float> steps;
    for (int v = 99; v >= 25; --v)
        steps.push_back(float(v) / 100.0f);
    return steps;
}

// How a drag comes: `perCall` steps at a time, every `blocks` render calls of `frames`.
struct Pace {
    int frames;
    int perCall;
    int blocks;
};
constexpr Pace kPaces[] = {{64, 1, 1},  {128, 1, 1}, {128, 2, 1}, {256, 1, 1}, {256, 1, 2},
                           {441, 1, 1}, {441, 1, 2}, {441, 3, 1}, {256, 4, 1}, {441, 7, 2}};

using SetLevel = std::function<void(AudioEngine&, Handle, float)>;

// The offline mix of a tone on `output` of `layout` while `set` is dragged down at `pace`.
std::vector<float> engineDrag(const Tone& tone, const OutputLayout& layout, int output,
                              const Pace& pace, const SetLevel& set) {
    fixtures::OfflineEngine oe;
    EXPECT_TRUE(oe.engine.setOutputLayout(layout));
    const Handle h = oe.engine.createStream(tone.path).value();
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(oe.engine.setChannelOutput(h, output));
    EXPECT_TRUE(oe.engine.play(h, true));
    std::vector<float> mix;
    const auto render = [&] {
        const auto block = oe.render(pace.frames);
        mix.insert(mix.end(), block.begin(), block.end());
    };
    for (int i = 0; i < 8; ++i)
        render();
    const std::vector<float> steps = dragSteps();
    for (size_t s = 0, call = 0; call < steps.size(); ++call) {
        for (int k = 0; k < pace.perCall && s < steps.size(); ++k)
            set(oe.engine, h, steps[s++]);
        for (int b = 0; b < pace.blocks; ++b)
            render();
    }
    for (int i = 0; i < 8; ++i)
        render();
    return mix;
}

const SetLevel kOutputLevel = [](AudioEngine& e, Handle, float level) {
    ASSERT_TRUE(e.setOutputLevel(0, level));
};
const SetLevel kSecondOutputLevel = [](AudioEngine& e, Handle, float level) {
    ASSERT_TRUE(e.setOutputLevel(1, level));
};
const SetLevel kVolume = [](AudioEngine& e, Handle h, float level) {
    ASSERT_TRUE(e.setAttribute(h, Attribute::Volume, level));
};

} // namespace

TEST(LevelDrag, AnOutputsLevelDraggedMovesAsSmoothlyAsTheVolume) {
    const Tone tone;
    const Pace still{441, 0, 1};
    const float own = largestStep(engineDrag(tone, DefaultOutputLayout(), 0, still, kVolume), 2);
    ASSERT_GT(own, 0.001f);
    const OutputLayout two = {{"Mains", 2}, {"Monitor", 2}};
    for (const Pace& pace : kPaces) {
        SCOPED_TRACE(testing::Message() << pace.perCall << " step(s) every " << pace.blocks
                                        << " block(s) of " << pace.frames);
        expectSmooth(engineDrag(tone, DefaultOutputLayout(), 0, pace, kVolume), 2, own, "volume");
        expectSmooth(engineDrag(tone, DefaultOutputLayout(), 0, pace, kOutputLevel), 2, own,
                     "output level");
        expectSmooth(engineDrag(tone, two, 1, pace, kSecondOutputLevel), 4, own,
                     "second output's level");
    }
}

namespace {

Command outputLevelOf(int output, float level) {
    Command c{Command::Op::SetOutputLevel};
    c.output = output;
    c.value = level;
    return c;
}

Command volumeOf(Channel& ch, float level) {
    Command c{Command::Op::SetAttribute, &ch};
    c.attribute = Attribute::Volume;
    c.value = level;
    return c;
}

using Step = std::function<Command(Channel&, float)>;

// The output's way with a drag: the mixer has handed out `queued` frames more than are
// heard; each call of steps comes between two blocks and is made in those frames
// (changeLate), or, every `blockTakes`-th call, left to the next block. Returns what is
// heard: the channels' sum as the output finally played it.
std::vector<float> queuedDrag(const Tone& tone, const OutputLayout& layout, int output,
                              const Pace& pace, size_t queued, int blockTakes, const Step& step) {
    auto ch = fixtures::mixerChannel(tone.path, 1);
    EXPECT_TRUE(ch);
    if (!ch) return {};
    Mixer mixer(kRate);
    mixer.setLayout(layout, {});
    const size_t n = mixer.channelCount();
    mixer.enqueue({Command::Op::AddChannel, ch.get()});
    Command to{Command::Op::SetOutput, ch.get()};
    to.output = output;
    mixer.enqueue(to);
    mixer.enqueue({Command::Op::Play, ch.get()});
    const std::vector<float> steps = dragSteps();
    const size_t total =
        queued + size_t(pace.frames) * (20 + steps.size() * size_t(pace.blocks) + 20);
    MixHistory history(total, n);
    std::vector<float> block(n * size_t(pace.frames));
    std::vector<float> late(n * queued);
    const auto render = [&] {
        mixer.renderSum(block.data(), size_t(pace.frames));
        history.append(block.data(), size_t(pace.frames));
    };
    while (history.written() < int64_t(queued) + 8 * pace.frames)
        render();
    for (size_t s = 0, call = 1; call <= steps.size(); ++call) {
        for (int k = 0; k < pace.perCall && s < steps.size(); ++k)
            mixer.enqueue(step(*ch, steps[s++]));
        if (blockTakes == 0 || call % size_t(blockTakes) != 0) {
            history.copyLast(queued, late.data());
            if (mixer.changeLate(late.data(), queued) > 0) history.replaceLast(queued, late.data());
        }
        for (int b = 0; b < pace.blocks; ++b)
            render();
    }
    for (int i = 0; i < 20; ++i)
        render();
    std::vector<float> heard(n * size_t(history.written()));
    history.copyLast(size_t(history.written()), heard.data());
    return heard;
}

} // namespace

// The same drags made in the queued audio, and mixed with ones a block makes: each change
// moves on from what the queued frames hold where it is heard.
TEST(LevelDrag, AnOutputsLevelDraggedInTheQueuedAudioMovesWithoutAStep) {
    const Tone tone;
    const Step output = [](Channel&, float level) { return outputLevelOf(0, level); };
    const Step second = [](Channel&, float level) { return outputLevelOf(1, level); };
    const Step volume = [](Channel& ch, float level) { return volumeOf(ch, level); };
    const Pace still{441, 0, 1};
    const float own =
        largestStep(queuedDrag(tone, DefaultOutputLayout(), 0, still, 2000, 0, volume), 2);
    ASSERT_GT(own, 0.001f);
    const OutputLayout two = {{"Mains", 2}, {"Monitor", 2}};
    for (const Pace& pace : kPaces)
        for (const size_t queued : {size_t(230), size_t(300), size_t(1500), size_t(4000)})
            for (const int blockTakes : {0, 2, 3}) {
                SCOPED_TRACE(testing::Message()
                             << pace.perCall << " step(s) every " << pace.blocks << " block(s) of "
                             << pace.frames << ", " << queued << " frames queued, every "
                             << blockTakes << "th left to a block");
                const OutputLayout& mains = DefaultOutputLayout();
                expectSmooth(queuedDrag(tone, mains, 0, pace, queued, blockTakes, volume), 2, own,
                             "volume");
                expectSmooth(queuedDrag(tone, mains, 0, pace, queued, blockTakes, output), 2, own,
                             "output level");
                expectSmooth(queuedDrag(tone, two, 1, pace, queued, blockTakes, second), 4, own,
                             "second output's level");
            }
}
