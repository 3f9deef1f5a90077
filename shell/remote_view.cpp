// Control surfaces on the main window: their settings and dialogs. Their commands go to the
// dispatcher that the keys and buttons use (RemoteControl::serve).
#include "command_dispatcher.h"
#include "command_guard.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "main_window.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "remote_dialogs.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableView>

// Applies the stored settings at start-up and only reports the problems found; nothing is written
// back to the preferences here.
void MainWindow::setupRemote(PrefsStore& prefs) {
    reportRemoteProblems(remote_.apply(RemoteSettings::read(prefs)));
}

// The settings are stored even when applying them reported problems; the inner scope ends the
// store, which writes the preferences back, before any message is shown.
void MainWindow::applyRemoteSettings(const RemoteSettings& settings) {
    const QStringList problems = remote_.apply(settings);
    {
        PrefsStore prefs;
        settings.write(prefs);
    }
    reportRemoteProblems(problems);
}

void MainWindow::reportRemoteProblems(const QStringList& problems) {
    if (!problems.isEmpty()) ui.showMessage(problems.join(QLatin1Char('\n')));
}

void MainWindow::configureOsc() {
    OscDialog dialog(remote_.settings(), remote_.osc(), this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}

// The dialog gets the live remote control rather than a copy of its settings; a rejected dialog
// applies and stores nothing, as with the OSC dialog.
void MainWindow::configureMidi() {
    MidiDialog dialog(remote_, show_.outputNames(), this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}
