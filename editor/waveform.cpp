/*
 * Builds and draws a loudness picture of a sound file. DecodeOverview reads the file through a
 * stream source, or a module source if that fails, and keeps the loudest sample of each of a fixed
 * number of equal parts. WaveformLibrary caches overviews by absolute path and runs decodes one at
 * a time on its own pool. Each result goes back to the library's thread as a queued call, which
 * stores it and emits ready. WaveformView asks the library on showFile, asks again when ready
 * names its file, and paints one column per pixel with a play-position line. A shared cancel flag
 * lets the library's destructor stop a decode that is running.
 */
#include "waveform.h"

#include "sources.h"

#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kParts = 1024;
// Decoded at a low rate: the overview needs the loudness, not the detail.
constexpr int kDecodeRate = 11025;
// The block holds two floats per frame, left and right interleaved, as the 2*i and 2*i+1 reads
// assume.
constexpr size_t kBlockFrames = 4096;
} // namespace

WaveformOverview DecodeOverview(const QString& path, int parts,
                                const std::atomic<bool>& cancelled) {
    WaveformOverview overview;
    const std::string utf8 = path.toStdString();
    int error = 0;
    std::unique_ptr<tambrel::audio::Source> source =
        tambrel::audio::openStreamSource(utf8, kDecodeRate, error);
    if (!source) source = tambrel::audio::openModuleSource(utf8, kDecodeRate, error);
    // No source, an unknown length or no parts gives an empty overview, which the view shows as
    // "No picture".
    if (!source || source->totalFrames() <= 0 || parts <= 0) return overview;
    const int64_t total = source->totalFrames();
    std::vector<float> peaks(size_t(parts), 0.0f);
    std::vector<float> block(kBlockFrames * 2);
    int64_t frame = 0;
    while (frame < total) {
        if (cancelled.load(std::memory_order_relaxed)) return overview;
        const size_t got = source->read(block.data(), kBlockFrames);
        if (got == 0) break;
        for (size_t i = 0; i < got && frame < total; ++i, ++frame) {
            const float loudest = std::max(std::fabs(block[2 * i]), std::fabs(block[2 * i + 1]));
            // The part is frame*parts/total in 64 bits. With total 2048 and 1024 parts, frames 0
            // and 1 go to part 0 and frame 2047 to part 1023. The index stays below parts because
            // frame < total.
            float& peak = peaks[size_t(frame * parts / total)];
            peak = std::max(peak, std::min(loudest, 1.0f));
        }
    }
    overview.peaks = std::move(peaks);
    return overview;
}

WaveformLibrary::WaveformLibrary(QObject* parent) : QObject(parent) {
    // One thread, so queued decodes run one after another.
    decoders_.setMaxThreadCount(1);
}

WaveformLibrary::~WaveformLibrary() {
    // The flag is set first so a running decode stops at its next block; clear drops the decodes
    // not yet started, and then the destructor waits.
    cancelled_->store(true);
    decoders_.clear();
    decoders_.waitForDone();
}

std::shared_ptr<const WaveformOverview> WaveformLibrary::find(const QString& path) {
    const QString key = QFileInfo(path).absoluteFilePath();
    if (const auto it = decoded_.constFind(key); it != decoded_.constEnd()) return *it;
    // A decode already under way is not started twice; until it ends, the caller gets null.
    if (pending_.contains(key)) return nullptr;
    pending_.insert(key);
    // The task holds its own copy of the flag's shared pointer, so the flag outlives the library
    // while the task runs.
    decoders_.start([this, key, cancelled = cancelled_] {
        // Below the mixer and the decoders of what plays: an overview never delays a cue.
        QThread::currentThread()->setPriority(QThread::LowestPriority);
        auto overview =
            std::make_shared<const WaveformOverview>(DecodeOverview(key, kParts, *cancelled));
        // A cancelled decode posts nothing back to a library that is going away.
        if (cancelled->load()) return;
        QMetaObject::invokeMethod(
            this,
            [this, key, overview] {
                pending_.remove(key);
                decoded_.insert(key, overview);
                emit ready(key);
            },
            Qt::QueuedConnection);
    });
    return nullptr;
}

WaveformView::WaveformView(WaveformLibrary& library, QWidget* parent)
    : QWidget(parent), library_(library) {
    connect(&library_, &WaveformLibrary::ready, this, [this](const QString& path) {
        // Library keys are absolute paths, so the shown path is made absolute before the two are
        // compared.
        if (path != QFileInfo(path_).absoluteFilePath()) return;
        overview_ = library_.find(path);
        update();
    });
}

void WaveformView::showFile(const QString& path) {
    path_ = path;
    position_ = -1;
    overview_ = path.isEmpty() ? nullptr : library_.find(path);
    update();
}

void WaveformView::setPosition(double fraction) {
    // Any negative fraction becomes -1 (no line), and any fraction above 1 becomes 1. An unchanged
    // position skips the repaint.
    const double shown = fraction < 0 ? -1 : std::min(fraction, 1.0);
    if (shown == position_) return;
    position_ = shown;
    update();
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, QColor(0x20, 0x20, 0x20));
    const int middle = area.height() / 2;
    if (!hasOverview()) {
        painter.setPen(QColor(0x90, 0x90, 0x90));
        // A null overview means the decode is still running; an overview with no peaks means the
        // file gave none.
        const bool decoding = !path_.isEmpty() && !overview_;
        painter.drawText(area, Qt::AlignCenter,
                         path_.isEmpty() ? QString()
                         : decoding      ? QStringLiteral("Reading the sound...")
                                         : QStringLiteral("No picture of this sound"));
        return;
    }
    const std::vector<float>& peaks = overview_->peaks;
    painter.setPen(QColor(0x4c, 0xb0, 0xff));
    const int width = std::max(1, area.width());
    for (int x = 0; x < width; ++x) {
        // The loudest part that falls on this column.
        const size_t from = size_t(x) * peaks.size() / size_t(width);
        // A column covers parts [from, to), always at least one. With 1024 peaks and 400 pixels, x
        // = 0 covers parts 0 to 1. With 2048 pixels, x = 1 gets from = 0 and to = 1.
        const size_t to = std::max(from + 1, size_t(x + 1) * peaks.size() / size_t(width));
        const float peak = *std::max_element(peaks.begin() + long(from),
                                             peaks.begin() + long(std::min(to, peaks.size())));
        // Silence still draws a line of at least one pixel on each side of the middle.
        const int half = std::max(1, int(peak * float(middle - 1)));
        painter.drawLine(x, middle - half, x, middle + half);
    }
    if (position_ >= 0) {
        const int x = int(position_ * (width - 1));
        painter.setPen(QPen(QColor(0xff, 0xd0, 0x40), 2));
        painter.drawLine(x, 0, x, area.height());
    }
}
