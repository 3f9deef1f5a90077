#pragma once
// The show controller with no window: a fresh state, the "No sound" device and the
// controller's messages collected, per test.
#include "event_wait.h"
#include "fixtures.h"
#include "shared_state.h"
#include "show_controller.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct Cue {
    std::string file;
    QString background = QStringLiteral("0"), advance = QStringLiteral("1");
    int fade = 10, dur = 0, svl = 100, svr = 100;
    QString loop = QStringLiteral("0"), autoplay = QStringLiteral("0");
};

class ShowControllerTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir;
    SharedState state;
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
        show = std::make_unique<ShowController>(state, *engine);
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
    void load(const std::vector<Cue>& cues) {
        state.CueTable.resize(int(cues.size()));
        state.CueState.assign(cues.size(), 0);
        for (int i = 0; i < int(cues.size()); ++i) {
            const Cue& c = cues[size_t(i)];
            const auto set = [&](CueRow row, const QString& v) { state.CueTable.set(row, i, v); };
            set(CueRow::CueFName, QString::fromStdString(c.file));
            set(CueRow::SVL, QString::number(c.svl));
            set(CueRow::SVR, QString::number(c.svr));
            for (CueRow row : {CueRow::EVL, CueRow::EVR, CueRow::EQ1, CueRow::EQ2, CueRow::EQ3,
                               CueRow::EQ4, CueRow::EQ5, CueRow::RB2})
                set(row, QStringLiteral("0"));
            set(CueRow::RB1, QStringLiteral("-20"));
            set(CueRow::Dur, QString::number(c.dur));
            set(CueRow::Fade, QString::number(c.fade));
            set(CueRow::Loop, c.loop);
            set(CueRow::Background, c.background);
            set(CueRow::Advance, c.advance);
            set(CueRow::Autoplay, c.autoplay);
        }
    }
    static bool waitFor(const std::function<bool()>& done) { return WaitForEvents(done); }
};
