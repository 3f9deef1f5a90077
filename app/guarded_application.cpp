#include "guarded_application.h"

#include "dialogs.h"

#include <cstdio>
#include <exception>

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        if (dialogs_)
            dialogs_->showMessage(text);
        else
            std::fprintf(stderr, "Tambrel: %s\n", e.what());
    }
    return false;
}
