/*
 * Wraps event delivery so that a standard exception from a handler is logged and the event
 * reported unhandled.
 */
#include "guarded_application.h"

#include <cstdio>
#include <exception>

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tambrel: an error got past its command: %s\n", e.what());
    }
    return false;
}
