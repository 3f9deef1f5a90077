#pragma once
// The one way into the show's commands: buttons, keys, OSC and MIDI all run them here. A
// command is refused while the editor or a message is open, runs inside the one error
// boundary, and the cue list has the keyboard again after it.
#include "show_command.h"

#include <functional>

class CueListHost;
class DialogService;
class ShowController;

class CommandDispatcher {
  public:
    // `blocked` says whether the editor or a message is open.
    CommandDispatcher(ShowController& show, CueListHost& list, DialogService& ui,
                      std::function<bool()> blocked);
    // False when the command was refused, found nothing to act on or ended with an error
    // (already shown).
    bool run(const ShowCommand& command);

  private:
    bool execute(const ShowCommand& command);
    // The cue `delta` rows from the current one becomes current.
    bool step(int delta);
    // Cue `number` (from 1) becomes current; false when there is no such cue or it was refused.
    bool select(int number);

    ShowController& show;
    CueListHost& list;
    DialogService& ui;
    std::function<bool()> blocked;
};
