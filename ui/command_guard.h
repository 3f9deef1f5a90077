#pragma once
// The one place where a command's error ends. Every handler of the windows (buttons, menu
// entries, keys, the list, timers, activation, closing) runs through RunCommand: an error
// it raises is shown to the operator once, after `afterError` has put things right, and
// the show goes on. The application object only logs what would get past this.
#include <QString>
#include <functional>

class DialogService;

// False when the body ended with an error (already shown).
bool RunCommand(DialogService& ui, const std::function<void()>& body,
                const std::function<void()>& afterError = {});
// Whether a handler runs inside the boundary already (its error ends there).
bool InsideCommandBoundary();

// A window's handler, for connecting: it runs through RunCommand.
template <class Window, class Result, class... Args>
auto Guarded(Window* window, DialogService& ui, Result (Window::*handler)(Args...)) {
    return [window, &ui, handler](Args... args) {
        RunCommand(ui, [&] { (window->*handler)(args...); });
    };
}
