// The output level meter beside the level sliders.
#include "level_meter.h"
#include "show_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <cmath>

namespace {

class Meter : public ShowFixture {};

// Levels in decibels, the short hold, and the clip mark that stays until clicked.
TEST(LevelMeterWidget, ShowsDecibelsHoldsPeaksAndKeepsTheClipMarkUntilClicked) {
    LevelMeter meter;
    meter.setPeaks(0.5012f, 0.2512f);
    EXPECT_NEAR(meter.shownDb(0), -6.0, 0.05);
    EXPECT_NEAR(meter.shownDb(1), -12.0, 0.05);
    meter.setPeaks(0.0f, 0.0f); // silence: the bars fall back, the hold stays
    EXPECT_NEAR(meter.shownDb(0), -6.0 - LevelMeter::kFallDbPerUpdate, 0.05);
    EXPECT_NEAR(meter.heldDb(0), -6.0, 0.05);
    EXPECT_FALSE(meter.clipped(0));
    meter.setPeaks(1.0f, 0.1f);
    EXPECT_TRUE(meter.clipped(0));
    EXPECT_FALSE(meter.clipped(1));
    meter.setPeaks(0.0f, 0.0f);
    EXPECT_TRUE(meter.clipped(0)); // until clicked
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &click);
    EXPECT_FALSE(meter.clipped(0));
}

// A tone of known level played from the list reaches the window's meter, read only while the
// window is shown; the meter keeps clear of the level sliders.
TEST_F(Meter, TheWindowsMeterShowsWhatPlays) {
    const QString t = tone("t.wav", 3.0); // the tone source's level: 1/8, -18 dBFS
    MainWindow& f = openShow({CueFields{"tone", t}});
    EXPECT_FALSE(child<QTimer>(f, "meterTimer")->isActive());
    f.show();
    EXPECT_TRUE(child<QTimer>(f, "meterTimer")->isActive());
    EXPECT_FALSE(child<LevelMeter>(f, "meter")
                     ->geometry()
                     .intersects(child<QSlider>(f, "levelLeft")->geometry()));
    select(0);
    f.run({CommandId::Go});
    EXPECT_TRUE(waitFor([&] {
        return child<LevelMeter>(f, "meter")->shownDb(0) > -19 &&
               child<LevelMeter>(f, "meter")->shownDb(1) > -19;
    }));
    EXPECT_NEAR(child<LevelMeter>(f, "meter")->heldDb(0), -18.06, 0.3);
    EXPECT_NEAR(child<LevelMeter>(f, "meter")->heldDb(1), -18.06, 0.3);
    f.hide();
    EXPECT_FALSE(child<QTimer>(f, "meterTimer")->isActive());
}

// With several outputs: the console's meter and the first strip show the mains, each other
// strip its own output (an output's peaks are read once for all of them).
TEST_F(Meter, EachOutputsStripShowsWhatPlaysToIt) {
    const QString t = tone("t.wav", 3.0);
    MainWindow& f = openShow({CueFields{"mains", t}, CueFields{"phone", t}});
    cues->setOutputs({{"Mains", 2, 100}, {"Phone", 1, 100}});
    cues->storeCue(1, cues->storedRecords()[1], CueExtras{"Phone"});
    f.show();
    const auto shown = [&](const char* name) { return child<LevelMeter>(f, name)->heldDb(0); };
    const auto strip = [&](int n) {
        return f.findChild<QWidget*>(QStringLiteral("outputStrip%1").arg(n))
            ->findChild<LevelMeter*>()
            ->heldDb(0);
    };
    select(0);
    f.run({CommandId::Go});
    EXPECT_TRUE(waitFor([&] { return shown("meter") > -19 && strip(1) > -19; }));
    EXPECT_LT(strip(2), -50);
    f.run({CommandId::Stop});
    select(1);
    f.run({CommandId::Go});
    EXPECT_TRUE(waitFor([&] { return strip(2) > -19; }));
    f.hide();
}

} // namespace
