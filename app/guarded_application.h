#pragma once
// The application's general error handler: an error that ends a command (a cue file that
// cannot be read, say) is shown to the operator in the platform's wording, and the program
// goes on, instead of ending the show.
#include <QApplication>

class DialogService;

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    void setDialogs(DialogService* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    DialogService* dialogs_ = nullptr;
};
