/*
 * Runs a command body inside a per-thread depth count and turns a std::exception into one message
 * after optional cleanup; other exception types pass through.
 */
#include "command_guard.h"

#include "dialogs.h"

#include <exception>

namespace {
thread_local int boundaryDepth = 0;
} // namespace

bool InsideCommandBoundary() {
    return boundaryDepth > 0;
}

bool RunCommand(DialogService& ui, const std::function<void()>& body,
                const std::function<void()>& afterError) {
    try {
        ++boundaryDepth;
        // Its destructor lowers the depth on return and while an error unwinds.
        struct Leave {
            ~Leave() { --boundaryDepth; }
        } leave;
        body();
        return true;
    } catch (const std::exception& e) {
        if (afterError) {
            try {
                afterError();
            } catch (const std::exception&) {
                // the first error says enough
            }
        }
        ui.showMessage(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
