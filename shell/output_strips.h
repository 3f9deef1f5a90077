#pragma once
// The output strips: for each of the show's outputs, mains first, its name, its level meter
// and its fader (a gain group: every cue playing to that output follows it at once). The
// strips show the controller's output levels; a fader moved by the operator asks for a level.
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

class LevelMeter;
class QLabel;
class QSlider;

class OutputStrips : public QWidget {
    Q_OBJECT
  public:
    explicit OutputStrips(QWidget* parent = nullptr);

    // One strip for each name, in order, each at its level (0..100).
    void showOutputs(const QStringList& names, const std::vector<int>& levels);
    void showLevel(int output, int level);
    int stripCount() const { return int(strips.size()); }
    // Each output's peaks since the last reading (left, right; a mono output's both the same);
    // false when every meter is at rest.
    bool showPeaks(const std::vector<std::pair<float, float>>& peaks);

  signals:
    void levelAsked(int output, int level);

  private:
    struct Strip {
        QWidget* box = nullptr;
        QLabel *name = nullptr, *value = nullptr;
        LevelMeter* meter = nullptr;
        QSlider* fader = nullptr;
    };
    std::vector<Strip> strips;
};
