// The show's outputs through playback, on the offline renderer: each cue is heard on the
// channels of the output it names, or of its slot's, and an output's level moves the cues that
// play to it.
#include "command_dispatcher.h"
#include "cue_file.h"
#include "show_test_fixture.h"

#include <QFile>
#include <cmath>

namespace {

// Mains (a pair), Surround (a pair), Phone (mono): five channels.
const ShowOutputs kOutputs = {{"Mains", 2, 100}, {"Surround", 2, 100}, {"Phone", 1, 100}};
constexpr int kChannels = 5;

class ShowOutputsTest : public ShowControllerTest {
  protected:
    // The cues in a show file of their own (the show keeps its outputs beside it), each with
    // the output it names.
    void openShow(const std::vector<std::pair<CueSpec, const char*>>& specs) {
        const QString path = QString::fromStdString(dir.file("show.cue"));
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        ASSERT_TRUE(OpenCueFile(cues.file(), path));
        cues.read();
        cues.setOutputs(kOutputs);
        for (size_t i = 0; i < specs.size(); ++i)
            cues.insertCue(int(i), recordOf(specs[i].first),
                           CueExtras{QString::fromUtf8(specs[i].second)});
    }
    // The loudest sample of each channel over `ms` of the show.
    std::vector<float> peaksOver(int ms) {
        recorded.clear();
        recording = true;
        play(ms);
        recording = false;
        std::vector<float> peaks(size_t(engine->outputChannelCount()), 0.0f);
        for (size_t i = 0; i < recorded.size(); ++i)
            peaks[i % peaks.size()] = std::max(peaks[i % peaks.size()], std::fabs(recorded[i]));
        return peaks;
    }
    static std::vector<int> heardOn(const std::vector<float>& peaks) {
        std::vector<int> heard;
        for (float p : peaks)
            heard.push_back(p > 0.01f ? 1 : 0);
        return heard;
    }
    CueSpec toneCue(SlotId slot = SlotId::Normal) {
        CueSpec c;
        c.file = tone("t.wav", 2.0);
        c.slot = slot;
        return c;
    }
};

} // namespace

TEST_F(ShowOutputsTest, EachCueIsHeardOnItsOutputOnly) {
    // Named, a slot's (the settings name Phone for the background), a name the show does not
    // have (its slot's), and no name at all (the first output).
    show->changeShowSettings([](ShowSettings& s) { s.backgroundOutput = QStringLiteral("Phone"); });
    openShow({{toneCue(), "Surround"},
              {toneCue(SlotId::Background), ""},
              {toneCue(), "Gone"},
              {toneCue(), ""}});
    ASSERT_EQ(engine->outputChannelCount(), kChannels);
    const struct {
        int cue;
        std::vector<int> heard;
    } cases[] = {
        {0, {0, 0, 1, 1, 0}},
        {1, {0, 0, 0, 0, 1}},
        {2, {1, 1, 0, 0, 0}},
        {3, {1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cue);
        show->stopAll();
        play(100);
        ASSERT_TRUE(show->selectCue(c.cue));
        show->go();
        play(100);
        EXPECT_EQ(heardOn(peaksOver(300)), c.heard);
    }
}

TEST_F(ShowOutputsTest, AnOutputsLevelMovesItsCuesAndNoOthers) {
    openShow({{toneCue(), "Surround"}, {toneCue(SlotId::Background), "Phone"}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    ASSERT_TRUE(show->selectCue(1));
    show->go();
    play(200);
    const std::vector<float> before = peaksOver(200);
    // Over OSC or MIDI as from the strips: the command table's output level.
    CommandDispatcher commands(*show);
    ShowCommand half(CommandId::OutputLevel);
    half.outputNumber = 2;
    half.level = 50;
    EXPECT_TRUE(commands.run(half));
    EXPECT_EQ(show->outputLevel(1), 50);
    play(100); // past the level's smoothing
    const std::vector<float> after = peaksOver(200);
    EXPECT_NEAR(after[2] / before[2], 0.5, 0.02);
    EXPECT_NEAR(after[3] / before[3], 0.5, 0.02);
    EXPECT_NEAR(after[4] / before[4], 1.0, 0.02); // Phone's cue plays on as it was
    // An output the show does not have, or no level: refused.
    ShowCommand none(CommandId::OutputLevel);
    none.outputNumber = 4;
    none.level = 10;
    EXPECT_FALSE(commands.run(none));
    none.outputNumber = 1;
    none.level.reset();
    EXPECT_FALSE(commands.run(none));
}

TEST_F(ShowOutputsTest, NewOutputsReachTheCueThatPlays) {
    openShow({{toneCue(), "Phone"}});
    ASSERT_TRUE(show->selectCue(0));
    show->go();
    play(100);
    EXPECT_EQ(heardOn(peaksOver(200)), (std::vector<int>{0, 0, 0, 0, 1}));
    // The show's outputs change under it: Phone is now the first output, a pair at 100.
    cues.setOutputs({{"Phone", 2, 100}, {"Mains", 2, 100}});
    play(100);
    EXPECT_EQ(heardOn(peaksOver(200)), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(show->outputNames(), (QStringList{"Phone", "Mains"}));
}

// The slot's output chosen anew in the settings: the cue already loaded (and the one that
// plays) goes there at once, not only at its next loading.
TEST_F(ShowOutputsTest, ASlotsNewOutputReachesItsLoadedCue) {
    openShow({{toneCue(SlotId::Background), ""}});
    ASSERT_TRUE(show->selectCue(0));
    show->changeShowSettings([](ShowSettings& s) { s.backgroundOutput = QStringLiteral("Phone"); });
    show->go();
    play(100);
    EXPECT_EQ(heardOn(peaksOver(200)), (std::vector<int>{0, 0, 0, 0, 1}));
    show->changeShowSettings(
        [](ShowSettings& s) { s.backgroundOutput = QStringLiteral("Surround"); });
    play(100);
    EXPECT_EQ(heardOn(peaksOver(200)), (std::vector<int>{0, 0, 1, 1, 0}));
}
