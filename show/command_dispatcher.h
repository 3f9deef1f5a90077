#pragma once
// The one way into the show's commands: buttons, keys, OSC and MIDI all run them here, with a
// window or without one. A window that shows the show may refuse commands while it holds the
// operator elsewhere (the editor or a message open), gives the error boundary they run in,
// and takes the keyboard back for its cue list after them.
#include "show_command.h"

#include <functional>

class ShowController;

class CommandDispatcher {
  public:
    struct View {
        std::function<bool()> blocked;
        // Runs the body; false when it ended with an error (already shown).
        std::function<bool(const std::function<void()>& body)> guarded;
        std::function<void()> afterCommand;
    };

    explicit CommandDispatcher(ShowController& show) : show(show) {}
    // The window that shows the show; an empty View when it goes.
    void setView(View view) { this->view = std::move(view); }

    // False when the command was refused, found nothing to act on or ended with an error.
    bool run(const ShowCommand& command);

  private:
    bool execute(const ShowCommand& command);
    // The cue `delta` rows from the current one becomes current.
    bool step(int delta);
    // Cue `number` (from 1) becomes current; false when there is no such cue or it was refused.
    bool select(int number);
    void handBack() const;

    ShowController& show;
    View view;
};
