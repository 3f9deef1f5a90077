/*
 * Runs each show command on the controller. It first asks whether the window refuses the command,
 * and runs it inside the window's error boundary when there is one. Transport commands, moves and
 * selections hand the keyboard back to the list afterwards; an output level does not.
 */
#include "command_dispatcher.h"

#include "show_controller.h"

#include <QDebug>
#include <exception>

bool CommandDispatcher::run(const ShowCommand& command) {
    if (view.blocked && view.blocked()) return false;
    bool acted = false;
    const auto body = [&] { acted = execute(command); };
    // With a boundary, a command counts only if the boundary saw no error and the command itself
    // acted.
    if (view.guarded) return view.guarded(body) && acted;
    // Without a window nobody can be shown an error: it is logged and the show goes on.
    try {
        body();
    } catch (const std::exception& e) {
        qWarning("A command ended with an error: %s", e.what());
        return false;
    }
    return acted;
}

void CommandDispatcher::handBack() const {
    if (view.afterCommand) view.afterCommand();
}

bool CommandDispatcher::execute(const ShowCommand& command) {
    // The transport acts on the current cue; the list has the keys again afterwards (not
    // after a Stop that found nothing playing).
    const auto transport = [this](auto action) {
        action();
        handBack();
        return true;
    };
    switch (command.id) {
    case CommandId::Go:
        // A Go with a cue number first makes that cue current. A number of 0 plays the current
        // cue, and a number with no cue plays nothing.
        if (command.cueNumber > 0 && !select(command.cueNumber)) return false;
        return transport([this] { show.go(); });
    case CommandId::Stop:
        if (!show.stop()) return false;
        handBack();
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
    case CommandId::OutputLevel:
        // Without a level there is nothing to set. Output numbers count from 1 and the controller
        // counts from 0, so output 2 is index 1.
        return command.level && show.setOutputLevel(command.outputNumber - 1, *command.level);
    }
    return false;
}

bool CommandDispatcher::step(int delta) {
    const int next = show.currentCue() + delta;
    // Rows count from 0. At row 0 a Previous gives -1 and is refused, and at the last row a Next
    // is refused in the same way.
    if (next < 0 || next >= show.cueCount()) return false;
    const bool selected = show.selectCue(next);
    handBack();
    return selected;
}

bool CommandDispatcher::select(int number) {
    if (number < 1 || number > show.cueCount()) return false;
    const bool selected = show.selectCue(number - 1);
    handBack();
    return selected;
}
