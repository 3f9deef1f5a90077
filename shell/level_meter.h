#pragma once
// The output level meter beside the level sliders: one slim bar per side on a decibel scale
// from -60 to 0 dBFS, green below -6 dBFS, then amber turning red towards 0 dBFS; a line that
// holds each side's highest level for a moment; and a red clip mark at the top once a side
// read full scale, which stays until the meter is clicked. The output's limiter keeps every
// sample below -0.3 dBFS and reads full scale only where it took off 3 dB or more: the mark
// says that the limiter worked hard.
#include <QElapsedTimer>
#include <QWidget>
#include <array>

class LevelMeter : public QWidget {
    Q_OBJECT
  public:
    static constexpr float kFloorDb = -60.0f;
    static constexpr float kAmberDb = -6.0f;
    static constexpr float kClipLevel = 0.999f; // full scale: the limiter worked hard
    static constexpr float kFallDbPerUpdate = 1.0f;
    static constexpr int kHoldMs = 1500;

    explicit LevelMeter(QWidget* parent = nullptr);
    // The largest sample of each side (0..1) since the last update.
    void setPeaks(float left, float right);
    float shownDb(int side) const { return sides[size_t(side)].shown; }
    float heldDb(int side) const { return sides[size_t(side)].held; }
    bool clipped(int side) const { return sides[size_t(side)].clip; }
    void clearClips();
    // Both bars and hold lines are down at the floor: silence changes nothing on screen.
    bool atRest() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    struct Side {
        float shown = kFloorDb;
        float held = kFloorDb;
        qint64 heldAt = 0;
        bool clip = false;
    };
    void update(Side& side, float peak);
    std::array<Side, 2> sides;
    QElapsedTimer clock;
};
