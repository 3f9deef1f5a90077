#pragma once
// The show controller with no window: a fresh cue list, the offline renderer and the
// controller's messages collected, per test. The show's time passes only as the test renders
// it, block by block, each block's notifications handled before the next: the tests run the
// same on a busy machine as on an idle one.
#include "cue_list_model.h"
#include "event_wait.h"
#include "fixtures.h"
#include "show_controller.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct CueSpec {
    std::string file;
    SlotId slot = SlotId::Normal;
    AdvanceMode advance = AdvanceMode::None;
    int fade = 10; // tenths; negative: Fade Previous
    int cross = 0, startLeft = 100, startRight = 100;
    bool loop = false, autoplay = false;
    int endLeft = 0, endRight = 0;
};

class ShowControllerTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir;
    CueListModel cues;
    std::unique_ptr<tambrel::audio::AudioEngine> engine =
        std::make_unique<tambrel::audio::AudioEngine>();
    std::unique_ptr<ShowController> show;
    QStringList messages;

    // The output the show plays through: the offline renderer unless a test needs a real sink.
    virtual int device() const { return tambrel::audio::kOfflineDevice; }
    bool offline() const { return device() == tambrel::audio::kOfflineDevice; }

    void SetUp() override {
        if (device() > 0 && fixtures::run({"pactl", "info"}) != 0)
            GTEST_SKIP() << "no PulseAudio server";
        ASSERT_TRUE(engine->init(device()));
        ASSERT_TRUE(engine->start());
        show = std::make_unique<ShowController>(cues, *engine);
        QObject::connect(show.get(), &ShowController::message,
                         [this](const QString& text) { messages << text; });
    }
    void TearDown() override {
        show.reset();
        engine.reset();
    }

    std::string tone(const std::string& name, double seconds) {
        const std::string path = dir.file(name);
        fixtures::generate(path, "sine=frequency=440:duration=" + std::to_string(seconds));
        return path;
    }
    // A playlist file of `items`, one path a line.
    std::string playlist(const std::string& name, const std::vector<std::string>& items) {
        const std::string path = dir.file(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const std::string& item : items)
            f.write(QByteArray::fromStdString(item + "\n"));
        return path;
    }
    // The stored record of a cue as the tests describe it.
    static CueRecord recordOf(const CueSpec& c) {
        Cue cue;
        CueSettings& s = cue.settings;
        s.soundFile = QString::fromStdString(c.file);
        s.startLeft = c.startLeft;
        s.startRight = c.startRight;
        s.endLeft = c.endLeft;
        s.endRight = c.endRight;
        s.crossTenths = c.cross;
        s.fadeTenths = c.fade < 0 ? -c.fade : c.fade;
        s.fadePrevious = c.fade < 0;
        s.loop = c.loop;
        s.slot = c.slot;
        s.advanceMode = c.advance;
        s.autoplay = c.autoplay;
        return RecordFromCue(cue, LegacyCodec("CP1252"));
    }
    void load(const std::vector<CueSpec>& specs) {
        std::vector<Cue> loaded;
        for (const CueSpec& c : specs)
            loaded.push_back(CueFromRecord(recordOf(c), cues.codec()));
        cues.setCues(std::move(loaded));
    }
    // Cue `index` changed in the list as a stored edit changes it.
    void change(int index, const std::function<void(CueSettings&)>& edit) {
        std::vector<Cue> changed;
        for (int i = 0; i < cues.cueCount(); ++i)
            changed.push_back(cues.cue(i));
        edit(changed[size_t(index)].settings);
        cues.setCues(std::move(changed));
    }
    // 1 for each cue that the list marks as sounding, 0 for the others.
    std::vector<int> sounding() const {
        std::vector<int> marks;
        for (int i = 0; i < cues.cueCount(); ++i)
            marks.push_back(cues.sounding(i) ? 1 : 0);
        return marks;
    }
    // Renders the show for `ms` milliseconds of its time in 10 ms blocks; after each block, its
    // notifications reach the controller.
    void play(int ms) {
        for (int rendered = 0; rendered < ms; rendered += kBlockMs)
            step();
    }
    // Plays the show until `done` holds; false when it did not within `ms` of the show's time.
    // On a real sink, the wall clock's time.
    bool waitFor(const std::function<bool()>& done, int ms = 20000) {
        if (!offline()) return WaitForEvents(done, ms);
        for (int rendered = 0; !done(); rendered += kBlockMs) {
            if (rendered >= ms) return false;
            step();
        }
        return true;
    }

    // Renders `ms` of the show with its notifications handed on, their queued calls left
    // waiting in the event queue.
    // While `recording`, what is rendered is kept in `recorded` (frames of the outputs'
    // channels, interleaved).
    void renderOnly(int ms) {
        const size_t frames = size_t(44100 * kBlockMs / 1000);
        const size_t channels = size_t(engine->outputChannelCount());
        std::vector<float> block(frames * channels);
        for (int rendered = 0; rendered < ms; rendered += kBlockMs) {
            ASSERT_TRUE(engine->render(block.data(), int(frames)));
            ASSERT_TRUE(engine->settleNotifications());
            if (recording) recorded.insert(recorded.end(), block.begin(), block.end());
        }
    }
    bool recording = false;
    std::vector<float> recorded;

  private:
    static constexpr int kBlockMs = 10;
    void step() {
        renderOnly(kBlockMs);
        QCoreApplication::sendPostedEvents(); // the notifications' queued calls
    }
};
