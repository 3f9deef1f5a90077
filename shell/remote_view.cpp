// Control surfaces on the main window: a command from OSC or MIDI goes to the dispatcher that
// the keys and buttons use, and the state they are told is what the window shows.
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

void MainWindow::setupRemote(PrefsStore& prefs) {
    remote_ = std::make_unique<RemoteControl>();
    remote_->osc().setStateSource([this] { return remoteState(); });
    connect(remote_.get(), &RemoteControl::command, this,
            [this](const ShowCommand& command) { commands_->run(command); });
    const auto changed = [this] {
        if (remote_) remote_->osc().stateMayHaveChanged();
    };
    connect(&show_, &ShowController::cueStatesChanged, this, changed);
    connect(&show_, &ShowController::transportChanged, this, changed);
    connect(&show_, &ShowController::progressShown, this, changed);
    connect(&show_, &ShowController::lengthShown, this, changed);
    connect(cueList->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    reportRemoteProblems(remote_->apply(RemoteSettings::read(prefs)));
}

void MainWindow::applyRemoteSettings(const RemoteSettings& settings) {
    const QStringList problems = remote_->apply(settings);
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
    OscDialog dialog(remote_->settings(), remote_->osc(), this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}

void MainWindow::configureMidi() {
    MidiDialog dialog(*remote_, this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}

RemoteState MainWindow::remoteState() const {
    RemoteState state;
    if (!cueListFilled()) return state;
    const int rows = rowCount();
    const auto playing = [&](const Slot& slot) {
        if (!slot.playing || !slot.cueIndex || *slot.cueIndex < 0 || *slot.cueIndex >= rows)
            return QString();
        return QString::number(*slot.cueIndex + 1) + QLatin1Char(' ') +
               cues_.cue(*slot.cueIndex).text;
    };
    const int cue = show_.currentCue();
    if (cue >= 0 && cue < rows) {
        state.cueNumber = cue + 1;
        state.cueText = cues_.cue(cue).text;
    }
    state.normalPlaying = playing(show_.normal());
    state.backgroundPlaying = playing(show_.background());
    if (const std::optional<CueTime>& time = show_.timeShown())
        state.timeLeft = time->leftText(settings_.showTenths);
    return state;
}
