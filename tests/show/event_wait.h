#pragma once
// Processes events until `done` holds (the audio library's notifications reach the program
// through the event loop); false when it did not within `ms`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

inline bool WaitForEvents(const std::function<bool()>& done, int ms = 4000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
