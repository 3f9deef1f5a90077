/*
 * Builds a row of strips, one per output, each with a name, a meter, a vertical fader and a value
 * label. showOutputs replaces all strips at once. showLevel moves a fader without emitting
 * levelAsked, so only the operator's moves ask for a level. showPeaks feeds the meters and reports
 * whether any is still moving.
 */
#include "output_strips.h"

#include "level_meter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
constexpr int kStripWidth = 64;
constexpr int kFaderHeight = 90;
} // namespace

OutputStrips::OutputStrips(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("outputStrips"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // the list takes the height
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    // Strips are inserted at index i, ahead of this stretch, so they pack to the left.
    row->addStretch();
}

void OutputStrips::showOutputs(const QStringList& names, const std::vector<int>& levels) {
    // Deleting each box also deletes its labels, meter and fader, which are its children.
    for (Strip& strip : strips)
        delete strip.box;
    strips.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (int i = 0; i < names.size(); ++i) {
        Strip strip;
        strip.box = new QWidget(this);
        strip.box->setObjectName(QStringLiteral("outputStrip%1").arg(i + 1));
        strip.box->setFixedWidth(kStripWidth);
        auto* column = new QVBoxLayout(strip.box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        strip.name = new QLabel(strip.box);
        strip.name->setAlignment(Qt::AlignHCenter);
        strip.name->setToolTip(names[i]);
        // A name wider than the strip ends in an ellipsis, and the tooltip keeps it whole.
        strip.name->setText(
            strip.name->fontMetrics().elidedText(names[i], Qt::ElideRight, kStripWidth));
        strip.value = new QLabel(strip.box);
        strip.value->setAlignment(Qt::AlignHCenter);
        strip.meter = new LevelMeter(strip.box);
        strip.meter->setFixedSize(15, kFaderHeight);
        strip.fader = new QSlider(Qt::Vertical, strip.box);
        strip.fader->setObjectName(QStringLiteral("outputFader%1").arg(i + 1));
        strip.fader->setRange(0, 100);
        strip.fader->setFixedHeight(kFaderHeight);
        strip.fader->setFocusPolicy(Qt::NoFocus); // the arrow keys stay with the list
        auto* meterAndFader = new QHBoxLayout;
        meterAndFader->addStretch();
        meterAndFader->addWidget(strip.meter);
        meterAndFader->addWidget(strip.fader);
        meterAndFader->addStretch();
        column->addWidget(strip.name);
        column->addLayout(meterAndFader);
        column->addWidget(strip.value);
        // i is captured by value, so fader i always reports output i.
        connect(strip.fader, &QSlider::valueChanged, this,
                [this, i](int level) { emit levelAsked(i, level); });
        row->insertWidget(i, strip.box);
        strips.push_back(strip);
        // An output without a level shows 100: for example, three names with levels {80} show 80,
        // 100, 100.
        showLevel(i, i < int(levels.size()) ? levels[size_t(i)] : 100);
    }
}

void OutputStrips::showLevel(int output, int level) {
    // An index outside the strips is ignored.
    if (output < 0 || output >= stripCount()) return;
    Strip& strip = strips[size_t(output)];
    const QSignalBlocker quiet(strip.fader); // showing a level asks for none
    strip.fader->setValue(level);
    strip.value->setText(QString::number(level));
}

bool OutputStrips::showPeaks(const std::vector<std::pair<float, float>>& peaks) {
    bool moving = false;
    for (int i = 0; i < stripCount(); ++i) {
        // With fewer peaks than strips, the extra meters get no new peaks but still count toward
        // the result.
        if (size_t(i) < peaks.size())
            strips[size_t(i)].meter->setPeaks(peaks[size_t(i)].first, peaks[size_t(i)].second);
        moving |= !strips[size_t(i)].meter->atRest();
    }
    return moving;
}
