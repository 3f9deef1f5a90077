// Start-up, activation and shutdown of the main window, with every persistent setting.
#include "command_dispatcher.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "font_prefs.h"
#include "main_menu.h"
#include "main_window.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "show_controller.h"
#include "window_place.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <utility>

void MainWindow::setClockColour(const QString& value) {
    // A colour stored as a number (an ARGB value) is as good as its name.
    bool numeric = false;
    const qlonglong number = value.trimmed().toLongLong(&numeric, 0);
    QColor c = numeric && number >= 0 && number <= 0xFFFFFFFFll
                   ? QColor::fromRgba(QRgb(quint32(number)))
                   : QColor::fromString(value);
    QString name = value;
    if (!c.isValid()) { // a value edited outside the program: keep the default
        name = ShowSettings().clockColour;
        c = QColor::fromString(name);
    }
    clockColour = c;
    clockColourName = name;
    clock->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
}

QString MainWindow::clockColourText() const {
    if (QColor::fromString(clockColourName) == clockColour && !clockColourName.startsWith('#'))
        return clockColourName;
    return clockColour.name(QColor::HexArgb).toUpper();
}

void MainWindow::restoreSettings() {
    // Numbers are written and read with "." and ",", whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    {
        PrefsStore prefs;
        // The controller holds the settings from now on; the window shows them.
        const ShowSettings stored = ShowSettings::read(prefs);
        show_.setShowSettings(stored);
        const ShowSettings::Place& at = stored.place;
        const QRect place = PlaceOnScreen(at.left, at.top, at.width, at.height, QSize(200, 200));
        move(place.topLeft());
        resize(place.size());
        setClockColour(stored.clockColour);
        levelsLinked->setChecked(stored.levelsLinked);
        QFont listFont = cueList->font();
        ApplyFontText(stored.listFont, listFont);
        cueList->setFont(listFont);
        cues_.setFileName(stored.lastCueFile);
        // Made absolute at once: later commands move the working folder, and a backup must
        // recognise this very file under any of its names.
        if (args.size() > 1 && !args.at(1).isEmpty())
            cues_.setFileName(QFileInfo(args.at(1)).absoluteFilePath());
        editorClosed_ = false;
        cueList->setStartupColumnWidths();
        cues_.setLoaded(false);
        setWindowTitle(QStringLiteral("Tambrel - Please Open your Cue file"));
        startAudio();
        setupRemote(prefs);
    } // the preferences are written back here
    movingLevels_ = false;
    cueList->installEventFilter(this);
    cueList->viewport()->installEventFilter(this);
    cueListPanel->setEnabled(false);
    showClock();
}

void MainWindow::onActivated() {
    cueListPanel->setEnabled(cues_.loaded());
    // The editor's own message boxes activate this window when they close: neither the
    // selection nor the editor may change under the operator's edits.
    if (editorVisible()) return;
    // Only the first activation opens the show and selects cue 1: a return from another
    // window or application never moves the selection, loads a cue or repeats a message.
    const bool first = !std::exchange(activatedOnce, true);
    if (first && !editorClosed_ && show_.showSettings().autoOpen && !cues_.fileName().isEmpty()) {
        // The activation that the closing of readCues' own message causes is not the
        // first: it reads nothing again.
        if (!cues_.loaded() && !document_.reading()) readCues(cues_.fileName());
        if (cues_.loaded()) {
            cueListPanel->setEnabled(true);
            cueListPanel->setToolTip(QString());
            // The first cue again, unless that would stop its slot's playing cue. The title
            // names the show once cue 1 is ready for GO, not before.
            if (show_.firstCueSelectable()) {
                if (selectedRow() != 0 && rowCount() > 0) selectRow(0);
                activationSelection = true;
                firstSelectionTimer->start();
            } else {
                showShowName();
            }
        }
    }
    if (editorClosed_ && !cues_.fileName().isEmpty() && selectedRow() != show_.currentCue())
        selectRow(show_.currentCue());
    editorClosed_ = false;
}

void MainWindow::showShowName() {
    if (cues_.loaded())
        setWindowTitle(QStringLiteral("Tambrel - using ") + QFileInfo(cues_.fileName()).fileName());
}

void MainWindow::closeShow() {
    show_.stopTimeDisplay();
    try {
        document_.close();
    } catch (const CueFileError&) {
        // Shutdown goes on: the cue file is only read here.
    }
    {
        PrefsStore prefs;
        const bool normalPlace = windowState() == Qt::WindowNoState;
        keepGraphRouting();
        show_.changeShowSettings([&](ShowSettings& s) {
            if (normalPlace) s.place = {x(), y(), width(), height()};
            s.clockColour = clockColourText();
            s.lastCueFile = cues_.fileName();
            s.listFont = FontToText(cueList->font());
        });
        show_.showSettings().write(prefs, normalPlace);
    }
    for (QAction* a : menu->deviceGroup()->actions()) {
        menu->deviceGroup()->removeAction(a);
        delete a;
    }
    if (!show_.shutDown())
        ui.showMessage(QStringLiteral("There was a problem closing, but your cues are OK."));
}

MainWindow::~MainWindow() {
    // The controller and its commands may outlive this window: they no longer ask it.
    show_.setEditorShown({});
    commands_.setView({});
}

// Ends the program at once: no settings are written and no close steps run.
void MainWindow::exitProgram() {
    QCoreApplication::exit(0);
}

const ShowSettings& MainWindow::settings() const {
    return show_.showSettings();
}
