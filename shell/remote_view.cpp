// Control surfaces on the main window: a command from OSC or MIDI runs the handler that the
// key or button for it runs, and the state they are told is what the window shows.
#include "command_guard.h"
#include "dialogs.h"
#include "main_window.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "remote_dialogs.h"
#include "show_controller.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

void TForm1::setupRemote(PrefsStore& prefs) {
    remote_ = std::make_unique<RemoteControl>();
    remote_->osc().setStateSource([this] { return remoteState(); });
    connect(remote_.get(), &RemoteControl::command, this, guarded(&TForm1::remoteCommand));
    const auto changed = [this] {
        if (remote_) remote_->osc().stateMayHaveChanged();
    };
    connect(&show_, &ShowController::cueStatesChanged, this, changed);
    connect(&show_, &ShowController::transportChanged, this, changed);
    connect(&show_, &ShowController::progressShown, this, changed);
    connect(&show_, &ShowController::lengthShown, this, changed);
    connect(Cuelist, &QTableWidget::currentCellChanged, this, changed);
    reportRemoteProblems(remote_->apply(RemoteSettings::read(prefs)));
}

void TForm1::applyRemoteSettings(const RemoteSettings& settings) {
    const QStringList problems = remote_->apply(settings);
    {
        PrefsStore prefs;
        settings.write(prefs);
    }
    reportRemoteProblems(problems);
}

void TForm1::reportRemoteProblems(const QStringList& problems) {
    if (!problems.isEmpty()) ui.showMessage(problems.join(QLatin1Char('\n')));
}

void TForm1::menOscClick() {
    OscDialog dialog(remote_->settings(), remote_->osc(), this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}

void TForm1::menMidiClick() {
    MidiDialog dialog(*remote_, this);
    if (dialog.exec() == QDialog::Accepted) applyRemoteSettings(dialog.settings());
}

void TForm1::remoteCommand(RemoteCommand command, int cueNumber) {
    // While the editor or a message is open the keys reach no command here, and neither does a
    // control surface.
    if (editorVisible() || QApplication::activeModalWidget()) return;
    switch (command) {
    case RemoteCommand::Go:
        if (cueNumber > 0 && !selectCueNumber(cueNumber)) return;
        btnPlayClick();
        break;
    case RemoteCommand::Stop:
        btnStopClick();
        break;
    case RemoteCommand::Pause:
        btnPauseClick();
        break;
    case RemoteCommand::Resume:
        btnResumeClick();
        break;
    case RemoteCommand::Rewind:
        btnRewindClick();
        break;
    case RemoteCommand::Fade:
        btnQFadeClick();
        break;
    case RemoteCommand::FadeAll:
        btnfadeallClick();
        break;
    case RemoteCommand::StopAll:
        btnstopallClick();
        break;
    case RemoteCommand::Next:
        stepSelection(1);
        break;
    case RemoteCommand::Previous:
        stepSelection(-1);
        break;
    case RemoteCommand::Select:
        selectCueNumber(cueNumber);
        break;
    }
}

bool TForm1::selectCueNumber(int number) {
    if (!cueListFilled() || number < 1 || number > Cuelist->rowCount()) return false;
    if (number - 1 != selectedRow()) selectRow(number - 1);
    return CueListClicked();
}

RemoteState TForm1::remoteState() const {
    RemoteState state;
    if (!cueListFilled()) return state;
    const int rows = Cuelist->rowCount();
    const auto playing = [&](const Slot& slot) {
        if (!slot.playing || slot.cueIndex < 0 || slot.cueIndex >= rows) return QString();
        return QString::number(slot.cueIndex + 1) + QLatin1Char(' ') + cueText(slot.cueIndex);
    };
    const int cue = show_.currentCue();
    if (cue >= 0 && cue < rows) {
        state.cueNumber = cue + 1;
        state.cueText = cueText(cue);
    }
    state.normalPlaying = playing(show_.normal());
    state.backgroundPlaying = playing(show_.background());
    state.timeLeft = Cuetime->text();
    return state;
}
