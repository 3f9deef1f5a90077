// Output start-up on the stored device and the "Set Output Device" menu.
#include "cue_list_model.h"
#include "dialogs.h"
#include "main_menu.h"
#include "main_window.h"
#include "prefs_store.h"
#include "show_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QTimer>

using namespace tambrel::audio;

namespace {

constexpr int kMostStoredConnections = 1024;
constexpr int kLongestPortName = 320;

// The graph's routing as the settings keep it: a line for each connection, our port's name and
// the other port's full name apart by a tab. Lines that make no sense are dropped.
QString RoutingText(const std::vector<GraphConnection>& connections) {
    QStringList lines;
    for (const auto& [ours, other] : connections)
        lines << QString::fromStdString(ours) + QLatin1Char('\t') + QString::fromStdString(other);
    return lines.join(QLatin1Char('\n'));
}

std::vector<GraphConnection> RoutingFromText(const QString& text) {
    std::vector<GraphConnection> connections;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList ends = line.split(QLatin1Char('\t'));
        if (ends.size() != 2 || ends[0].isEmpty() || ends[1].isEmpty() ||
            ends[0].size() > kLongestPortName || ends[1].size() > kLongestPortName)
            continue;
        connections.emplace_back(ends[0].toStdString(), ends[1].toStdString());
        if (int(connections.size()) == kMostStoredConnections) break;
    }
    return connections;
}

} // namespace

// The show's outputs as ports on the sound server's graph where the settings ask for them,
// routed as a patchbay left them the last time.
void MainWindow::prepareGraph() {
    audio.setSetting(Setting::SoundServerGraph, show_.showSettings().soundServerGraph ? 1 : 0);
    audio.setGraphConnections(RoutingFromText(show_.showSettings().graphRouting));
}

void MainWindow::keepGraphRouting() {
    const QString routing = RoutingText(audio.graphConnections());
    show_.changeShowSettings([&](ShowSettings& s) { s.graphRouting = routing; });
}

void MainWindow::startAudio() {
    listDevices();
    prepareGraph();
    bool ready = audio.init(show_.showSettings().outputDevice, 44100).ok();
    // A device unplugged since the last show (or a number that names none) must not lock the
    // operator out: the show goes on through the system default, and the menu can fix it.
    if (!ready && show_.showSettings().outputDevice != 1) {
        DeviceInfo device;
        const QString name =
            AudioEngine::deviceInfo(show_.showSettings().outputDevice, device)
                ? QStringLiteral("\"%1\"").arg(QString::fromStdString(device.name))
                : QStringLiteral("number %1").arg(show_.showSettings().outputDevice);
        ui.showMessage(QStringLiteral("The output device ") + name +
                       QStringLiteral(" cannot be opened (it may be unplugged).\n\rTambrel uses "
                                      "the system default output instead; choose another device "
                                      "in the Options menu."));
        ready = audio.init(1, 44100).ok();
    }
    if (ready) {
        audio.start();
    } else {
        ui.showMessage(
            QStringLiteral("Can't initialize the default sound card!\n\rPlease check your "
                           "hardware configuration and restart."));
        // Termination comes once the event loop runs; the start-up steps still finish.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    }
    OutputInfo info;
    audio.getInfo(info);
    audio.setSetting(Setting::BufferMs,
                     audio.getSetting(Setting::UpdatePeriodMs) + info.minBufferMs + 500);
    audio.setSetting(Setting::FloatProcessing, 1);
    audio.setSetting(Setting::UpdateThreads, 4);
    audio.setSetting(Setting::SpeakerAssignment, 1);
    // The setting runs 0..100 and goes to the library unscaled (100 = full level).
    audio.setMasterLevel(float(show_.showSettings().masterLevel));
}

void MainWindow::listDevices() {
    DeviceInfo info;
    for (int n = 0; AudioEngine::deviceInfo(n, info); ++n) {
        QAction* entry = menu->deviceMenu()->addAction(QString::fromStdString(info.name));
        entry->setCheckable(true);
        entry->setData(n);
        menu->deviceGroup()->addAction(entry);
    }
    // A stored device past the end of the list checks nothing (and is still tried).
    const QList<QAction*> entries = menu->deviceMenu()->actions();
    if (show_.showSettings().outputDevice >= 0 &&
        show_.showSettings().outputDevice < entries.size())
        entries.at(show_.showSettings().outputDevice)->setChecked(true);
}

void MainWindow::chooseDevice(QAction* entry) {
    entry->setChecked(true);
    show_.changeShowSettings([entry](ShowSettings& s) { s.outputDevice = entry->data().toInt(); });
    ui.showMessage(QStringLiteral("Device change will be effective when Tambrel is restarted."));
}

// Once a second: an output that stopped taking sound mid-show (an interface unplugged, the
// sound server gone) is noticed, and the show goes on through the system default; the slots
// keep their cues. While nothing can take over, it is tried again every second.
void MainWindow::checkOutput() {
    if (!audio.outputLost()) return;
    const bool toldBefore = outputLostTold;
    const bool reopened = audio.reopenOutput(1).ok();
    outputLostTold = !reopened;
    if (!reopened && toldBefore) return;
    const QString text =
        toldBefore ? QStringLiteral("The system default output works again; the show plays there.")
        : reopened ? QStringLiteral("The output device stopped working (it may have been "
                                    "unplugged).\n\rTambrel goes on through the system default "
                                    "output.")
                   : QStringLiteral("The output device stopped working, and the system default "
                                    "output cannot be opened.\n\rPlease check your hardware "
                                    "configuration; Tambrel keeps trying.");
    // Shown from the event loop, not from the clock's tick: the clock keeps running (and this
    // check with it) while the box is open.
    QTimer::singleShot(0, this, [this, text] { ui.showMessage(text); });
}
