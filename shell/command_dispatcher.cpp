/*
 * Turns each ShowCommand into calls on the show controller and the cue list. `run` first asks the
 * `blocked` function, then runs `execute` inside `RunCommand` with the dialog service. `execute`
 * picks the action by command id: transport commands act on the show and give the list the focus
 * again, while Next, Previous and Select change which cue is current through the list. `step`
 * counts rows from the controller's current cue; `select` takes a cue number from 1.
 */
#include "command_dispatcher.h"

#include "command_guard.h"
#include "cue_list_host.h"
#include "show_controller.h"

#include <utility>

CommandDispatcher::CommandDispatcher(ShowController& showController, CueListHost& cueList,
                                     DialogService& dialogs, std::function<bool()> isBlocked)
    : show(showController), list(cueList), ui(dialogs), blocked(std::move(isBlocked)) {}

bool CommandDispatcher::run(const ShowCommand& command) {
    // An empty `blocked` function never refuses; when it returns true the command is refused
    // before `RunCommand`, so no error can be shown.
    if (blocked && blocked()) return false;
    bool acted = false;
    // `acted` is set only if `execute` returns, so a body that leaves by an exception leaves it
    // false.
    RunCommand(ui, [&] { acted = execute(command); });
    return acted;
}

bool CommandDispatcher::execute(const ShowCommand& command) {
    // The transport acts on the current cue; the list has the keys again afterwards (not
    // after a Stop that found nothing playing).
    const auto transport = [this](auto action) {
        action();
        list.focusList();
        return true;
    };
    switch (command.id) {
    case CommandId::Go:
        // A cue number of 0 or less means the current cue; a number `select` refuses stops Go
        // before anything plays.
        if (command.cueNumber > 0 && !select(command.cueNumber)) return false;
        return transport([this] { show.go(); });
    case CommandId::Stop:
        // Unlike the other transport commands, the list gets the focus only when `stop` reports it
        // found something to stop.
        if (!show.stop()) return false;
        list.focusList();
        return true;
    case CommandId::Pause:
        return transport([this] { show.pause(); });
    case CommandId::Resume:
        return transport([this] { show.resume(); });
    case CommandId::Rewind:
        return transport([this] { show.rewind(); });
    case CommandId::Fade:
        return transport([this] { show.fade(); });
    case CommandId::FadeAll:
        return transport([this] { show.fadeAll(); });
    case CommandId::StopAll:
        return transport([this] { show.stopAll(); });
    case CommandId::Panic:
        return transport([this] { show.panic(); });
    case CommandId::Next:
        return step(1);
    case CommandId::Previous:
        return step(-1);
    case CommandId::Select:
        return select(command.cueNumber);
    }
    return false;
}

bool CommandDispatcher::step(int delta) {
    // With the current cue at row 3 and `delta` -1, row 2 becomes current; at row 0 the same step
    // gives -1 and is refused.
    const int next = show.currentCue() + delta;
    if (next < 0 || next >= list.rowCount()) return false;
    list.selectRow(next);
    return list.loadSelectedCue();
}

bool CommandDispatcher::select(int number) {
    if (!list.holdsShow() || number < 1 || number > list.rowCount()) return false;
    // The row is `number - 1`; when that row is already selected, it is not selected again before
    // the cue is loaded.
    if (number - 1 != list.selectedRow()) list.selectRow(number - 1);
    return list.loadSelectedCue();
}
