#pragma once
// The last resort: every command of the windows handles its own errors (RunCommand), so an
// error reaching the event loop is a fault. It is logged, and the program goes on instead of
// ending the show.
#include <QApplication>

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
