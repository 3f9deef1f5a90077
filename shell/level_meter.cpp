/*
 * Turns each side's peak sample into decibels and keeps, per side, the level the bar shows, a held
 * highest level with its time, and a clip flag. setPeaks updates both sides and asks for a repaint
 * unless the meter was and stays at rest. paintEvent draws each bar in green up to -6 dBFS and in
 * a gradient from there towards 0 dBFS, with a one-pixel hold line and a clip box on top. A click
 * clears the clip flags.
 */
#include "level_meter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Zero or less goes straight to the floor. Otherwise 0.5 gives about -6.02 dB, while 0.0001 gives
// -80 dB, which is lifted to -60.
float toDb(float level) {
    return level <= 0.0f ? LevelMeter::kFloorDb
                         : std::max(LevelMeter::kFloorDb, 20.0f * std::log10(level));
}
// The height share of a level on the meter's scale.
double share(float db) {
    // -60 dB maps to 0, -30 dB to 0.5 and 0 dB to 1.
    return double(db - LevelMeter::kFloorDb) / double(-LevelMeter::kFloorDb);
}
} // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LevelMeter"));
    setToolTip(QStringLiteral("Output level (click to clear the clip marks)"));
    clock.start();
}

void LevelMeter::setPeaks(float left, float right) {
    const bool wasAtRest = atRest();
    update(sides[0], left);
    update(sides[1], right);
    // Repaints on the step that reaches the floor, and skips repaints only while the meter stays
    // silent.
    if (!(wasAtRest && atRest())) QWidget::update();
}

bool LevelMeter::atRest() const {
    return std::all_of(sides.begin(), sides.end(), [](const Side& side) {
        return side.shown <= kFloorDb && side.held <= kFloorDb;
    });
}

void LevelMeter::update(Side& side, float peak) {
    const float db = toDb(peak);
    // The bar rises at once but falls at most 1 dB per update: shown -20 with a new -40 gives -21.
    side.shown = std::max(db, side.shown - kFallDbPerUpdate);
    const qint64 now = clock.elapsed();
    // The hold line rises at once. A lower level replaces it only after kHoldMs has passed since
    // it was set.
    if (db >= side.held || now - side.heldAt > kHoldMs) {
        side.held = db;
        side.heldAt = now;
    }
    // Compared on the raw sample, not the dB value. The flag stays set until clearClips.
    if (peak >= kClipLevel) side.clip = true;
}

void LevelMeter::clearClips() {
    for (Side& side : sides)
        side.clip = false;
    QWidget::update();
}

void LevelMeter::mousePressEvent(QMouseEvent* e) {
    clearClips();
    e->accept();
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    const int clipHeight = 4;
    // Two bars with a one-pixel gap, each at least 2 pixels wide: width 21 gives bars of 10 at x 0
    // and 11.
    const int barWidth = std::max(2, (width() - 1) / 2);
    const int scaleTop = clipHeight + 1;
    const int scaleHeight = height() - scaleTop;
    // With height 105, scaleTop is 5 and scaleHeight is 100, so -30 dB lands at y 55 and the floor
    // at the bottom edge.
    const auto yOf = [&](float db) { return scaleTop + int((1.0 - share(db)) * scaleHeight); };
    QLinearGradient hot(0, yOf(kAmberDb), 0, yOf(0.0f));
    hot.setColorAt(0, QColor(0xFF, 0xBF, 0x00));
    hot.setColorAt(1, QColor(0xFF, 0x20, 0x20));
    for (size_t i = 0; i < sides.size(); ++i) {
        const Side& side = sides[i];
        const int x = int(i) * (barWidth + 1);
        const int top = yOf(side.shown);
        const int amber = yOf(kAmberDb);
        // A bar at the floor has top equal to height() and is not drawn.
        if (top < height()) {
            p.fillRect(QRect(x, std::max(top, amber), barWidth, height() - std::max(top, amber)),
                       QColor(0x20, 0xC0, 0x40));
            if (top < amber) p.fillRect(QRect(x, top, barWidth, amber - top), hot);
        }
        if (side.held > kFloorDb) p.fillRect(QRect(x, yOf(side.held), barWidth, 1), Qt::white);
        p.fillRect(QRect(x, 0, barWidth, clipHeight),
                   side.clip ? QColor(0xFF, 0x20, 0x20) : QColor(0x40, 0x40, 0x40));
    }
}
