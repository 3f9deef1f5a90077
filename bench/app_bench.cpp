// Figures for the program (printed, never asserted), on Qt's offscreen platform with the
// "No sound" device and throw-away settings:
//  - start-up: creating the windows to the first painted main window;
//  - readCues of a 10,000-cue file, grid fill included;
//  - GO latency through the whole program: the play key handled -> first sample mixed;
//  - the same while the editor's picture of a long sound is being read;
//  - the same through the event loop, a posted key against an OSC datagram;
//  - a big show (10,000 and 100,000 cues, without a companion and with every cue's output in
//    it): opening it, and Delete, Insert (through the editor) and a move, each from the
//    command to the list painted again.
#include "about_window.h"
#include "audio_engine.h"
#include "command_dispatcher.h"
#include "companion_file.h"
#include "cue_fingerprint.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "new_cue.h"
#include "osc_packet.h"
#include "remote_control.h"
#include "show_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tambrel::audio;

namespace {

// Messages go to the terminal; nothing waits for an answer.
struct Silent : SilentDialogs {
    void showMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

// `cues` copies of a cue; with `companion`, every one of them plays to the foyer's output.
void writeShow(const QString& path, int cues, const QString& sound, bool companion = false) {
    const CueRecord record =
        NewCueRecord(LegacyCodec("CP1252"), "A cue line of a typical length for the show", sound);
    WriteCueFileOf(path, record, cues);
    if (!companion) return;
    const std::vector<uint64_t> fingerprints(size_t(cues),
                                             RecordFingerprint(EncodeCueRecord(record)));
    const std::vector<CueExtras> extras(size_t(cues), CueExtras{QStringLiteral("Foyer left")});
    ReplaceWay way = ReplaceWay::Rename;
    WriteCompanionFile(CompanionPathOf(path), {{"Mains", 2, 100}, {"Foyer left", 1, 80}},
                       SectionTextOf(fingerprints, extras), nullptr, way);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every question answered Yes (Delete asks first).
struct Agreeing : Silent {
    bool askYesNo(const QString&, std::optional<QPoint>) override { return true; }
};

// The milliseconds from `command` to the cue list painted again, median of `runs`.
template <class Command> double timeToPainted(MainWindow& window, int runs, Command command) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        command();
        window.findChild<QTableView*>(QStringLiteral("cueList"))->viewport()->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

void measureBigShow(const QString& folder, const QString& sound, int count, bool companion) {
    Agreeing dialogs;
    CueListModel cues;
    AudioEngine engine;
    ShowController show(cues, engine);
    CommandDispatcher commands(show);
    RemoteControl remote;
    remote.serve(show, cues, commands);
    MainWindow window(cues, show, commands, remote, dialogs, {"tambrel"});
    CueEditor editor(cues, show, window, dialogs);
    window.cueEditor = &editor;
    window.show();
    const QString path =
        folder + QStringLiteral("/big-%1%2.cue").arg(count).arg(companion ? "-outputs" : "");
    writeShow(path, count, sound, companion);
    cues.setFileName(path);
    const double open = timeToPainted(window, 3, [&] { window.readCues(path); });
    const int middle = count / 2;
    const auto select = [&](int row) { window.chooseCue(row); };
    select(middle);
    const double erase = timeToPainted(window, 3, [&] {
        window.deleteCue();
        select(middle);
    });
    const double insert = timeToPainted(window, 3, [&] {
        editor.showNewCue(EditorMode::Insert, middle + 1, 10);
        editor.findChild<QLineEdit*>(QStringLiteral("cueTextEdit"))
            ->setText(QStringLiteral("An inserted cue"));
        editor.setSoundFileName(sound);
        editor.fillFileFields();
        editor.saveCue();
    });
    select(middle);
    editor.setMode(EditorMode::Edit, middle + 1);
    const double move = timeToPainted(window, 3, [&] { editor.moveCueUp(); });
    std::printf("a %d-cue show%s, command -> list painted, median of 3: open %.0f ms, Delete "
                "%.0f ms, Insert %.0f ms, move up %.0f ms\n",
                count, companion ? " (every cue's output in its companion)" : "", open, erase,
                insert, move);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
        raw.setValue("Settings:Device", 0);
    }
    const QString sound = dir.filePath("tone.wav");
    QProcess::execute("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=20", sound});
    Silent dialogs;

    std::vector<double> startups;
    for (int i = 0; i < 5; ++i) {
        CueListModel cues;
        AudioEngine engine;
        QElapsedTimer clock;
        clock.start();
        ShowController show(cues, engine);
        CommandDispatcher commands(show);
        RemoteControl remote;
        remote.serve(show, cues, commands);
        MainWindow mainWindow(cues, show, commands, remote, dialogs, {"tambrel"});
        CueEditor cueEditor(cues, show, mainWindow, dialogs);
        AboutWindow aboutWindow;
        mainWindow.show();
        mainWindow.grab(); // paints the whole window
        startups.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("start-up to the first painted main window (windows and \"No sound\" output): "
                "first %.1f ms "
                "(includes the sound system's one-time device probe), then median %.1f ms\n",
                startups.front(), median(startups));

    CueListModel cues;
    AudioEngine engine;
    ShowController show(cues, engine);
    CommandDispatcher commands(show);
    RemoteControl remote;
    remote.serve(show, cues, commands);
    MainWindow mainWindow(cues, show, commands, remote, dialogs, {"tambrel"});
    CueEditor cueEditor(cues, show, mainWindow, dialogs);
    mainWindow.cueEditor = &cueEditor;
    mainWindow.show();
    QTableView* list = mainWindow.findChild<QTableView*>(QStringLiteral("cueList"));
    const QString big = dir.filePath("big.cue");
    writeShow(big, 10000, sound);
    std::vector<double> reads;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        mainWindow.readCues(big);
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("readCues of a 10,000-cue file with the grid fill: median %.1f ms\n",
                median(reads));

    const QString one = dir.filePath("one.cue");
    writeShow(one, 1, sound);
    cues.setFileName(one);
    mainWindow.readCues(one);
    mainWindow.chooseCue(0);
    const auto goLatencies = [&] {
        std::vector<double> latencies;
        for (int i = 0; i < 50; ++i) {
            mainWindow.run({CommandId::Stop});
            mainWindow.chooseCue(
                mainWindow.selectedRow()); // a fresh channel at its start, loaded before the clock
            QThread::msleep(3 + i % 7);
            QElapsedTimer clock;
            clock.start();
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
            QCoreApplication::sendEvent(list, &space);
            while (engine.positionBytes(show.normal().channel) == 0)
                QThread::usleep(20);
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return latencies;
    };
    const std::vector<double> latencies = goLatencies();
    std::printf("GO latency through the program (Space handled -> first sample mixed): median %.2f "
                "ms, max %.2f ms\n",
                median(latencies), *std::max_element(latencies.begin(), latencies.end()));

    // The same while the editor's picture of a ten-minute sound is being read.
    {
        const QString longSound = dir.filePath("long.wav");
        QProcess::execute("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=600", longSound});
        WaveformLibrary pictures;
        QElapsedTimer decode;
        decode.start();
        pictures.find(longSound);
        const std::vector<double> whileDecoding = goLatencies();
        const double goneMs = double(decode.nsecsElapsed()) / 1e6;
        bool done = false;
        QObject::connect(&pictures, &WaveformLibrary::ready, [&] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("GO latency while a 10-minute sound's picture is read (%.0f ms of the read "
                    "under the GOs, %.0f ms in all): median %.2f ms, max %.2f ms\n",
                    goneMs, double(decode.nsecsElapsed()) / 1e6, median(whileDecoding),
                    *std::max_element(whileDecoding.begin(), whileDecoding.end()));
    }

    for (const int cues : {10000, 100000})
        for (const bool companion : {false, true})
            measureBigShow(dir.path(), sound, cues, companion);

    // A control surface against the keyboard, both through the event loop: a key event posted
    // to the list, or an OSC datagram sent to the remote port from another socket.
    RemoteSettings surfaces;
    surfaces.oscEnabled = true;
    surfaces.oscPort = 0;
    mainWindow.remote().apply(surfaces);
    QUdpSocket surface;
    surface.bind(QHostAddress::LocalHost, 0);
    const QByteArray go = encodeOscMessage(QStringLiteral("/tambrel/go"), {});
    std::vector<double> byKey, byOsc;
    for (int i = 0; i < 100; ++i) {
        mainWindow.run({CommandId::Stop});
        mainWindow.chooseCue(mainWindow.selectedRow());
        QThread::msleep(3 + i % 7);
        QCoreApplication::processEvents();
        const bool osc = i % 2 == 1;
        QElapsedTimer clock;
        clock.start();
        if (osc)
            surface.writeDatagram(go, QHostAddress::LocalHost, mainWindow.remote().osc().port());
        else
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        while (engine.positionBytes(show.normal().channel) == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::usleep(20);
        }
        (osc ? byOsc : byKey).push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("GO through the event loop -> first sample mixed, 50 each, alternating: key posted "
                "median %.2f ms (max %.2f), OSC datagram median %.2f ms (max %.2f)\n",
                median(byKey), *std::max_element(byKey.begin(), byKey.end()), median(byOsc),
                *std::max_element(byOsc.begin(), byOsc.end()));
    return 0;
}
