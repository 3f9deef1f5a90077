#pragma once
// The editor's picture of a sound: an overview (the loudest sample of each of its equal parts)
// decoded on a thread of its own at low priority and kept for the run, drawn with the play
// position while the cue sounds. Nothing here waits for a decode.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

struct WaveformOverview {
    std::vector<float> peaks; // 0..1 per part, from the start; empty: the file gives none
};

// Decodes `path` into `parts` peaks; an empty overview for a file that does not decode.
// Gives up (empty) as soon as `cancelled` is set.
WaveformOverview DecodeOverview(const QString& path, int parts, const std::atomic<bool>& cancelled);

class WaveformLibrary : public QObject {
    Q_OBJECT
  public:
    explicit WaveformLibrary(QObject* parent = nullptr);
    // Stops the decode that runs and waits for it.
    ~WaveformLibrary() override;
    // The overview of `path` when it has been decoded; otherwise null, and the decode is
    // started (ready() tells when it is done).
    std::shared_ptr<const WaveformOverview> find(const QString& path);

  signals:
    void ready(const QString& path);

  private:
    QHash<QString, std::shared_ptr<const WaveformOverview>> decoded_;
    QSet<QString> pending_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    QThreadPool decoders_;
};

class WaveformView : public QWidget {
    Q_OBJECT
  public:
    explicit WaveformView(WaveformLibrary& library, QWidget* parent = nullptr);
    // The sound shown: its overview as soon as it is decoded.
    void showFile(const QString& path);
    // The play position as a part of the length, 0..1; below 0: none shown.
    void setPosition(double fraction);
    double position() const { return position_; }
    bool hasOverview() const { return overview_ && !overview_->peaks.empty(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    WaveformLibrary& library_;
    QString path_;
    std::shared_ptr<const WaveformOverview> overview_;
    double position_ = -1;
};
