#pragma once
// The show controller with no window: a fresh cue list, the "No sound" device and the
// controller's messages collected, per test.
#include "cue_list_model.h"
#include "event_wait.h"
#include "fixtures.h"
#include "show_controller.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct CueSpec {
    std::string file;
    QString background = QStringLiteral("0"), advance = QStringLiteral("1");
    int fade = 10, dur = 0, svl = 100, svr = 100;
    QString loop = QStringLiteral("0"), autoplay = QStringLiteral("0");
};

class ShowControllerTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir;
    CueListModel cues;
    std::unique_ptr<tambrel::audio::AudioEngine> engine =
        std::make_unique<tambrel::audio::AudioEngine>();
    std::unique_ptr<ShowController> show;
    QStringList messages;

    // The output the show plays through: "No sound" unless a test needs a real sink.
    virtual int device() const { return 0; }

    void SetUp() override {
        if (device() != 0 && fixtures::run({"pactl", "info"}) != 0)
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
    // The stored record of a cue as the tests describe it.
    static Cueline recordOf(const CueSpec& c) {
        Cueline r;
        r.CueFName = QByteArray::fromStdString(c.file);
        r.SVL = c.svl;
        r.SVR = c.svr;
        r.RB1 = -20;
        r.Dur = c.dur;
        r.Fade = c.fade;
        r.Loop = c.loop.toLatin1();
        r.Background = c.background.toLatin1();
        r.Advance = c.advance.toLatin1();
        r.Autoplay = c.autoplay.toLatin1();
        return r;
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
    static bool waitFor(const std::function<bool()>& done) { return WaitForEvents(done); }
};
