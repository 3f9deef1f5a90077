#pragma once
// The transport panel: GO (naming the cue it plays), Pause, Rewind, Resume, Stop, Fade, Fade
// All and Stop All. A view of the controller's transport: it shows what the controller
// offers, and a click runs the button's command.
#include "show_command.h"

#include <QWidget>
#include <functional>

class QPushButton;
class ShowController;

class TransportView : public QWidget {
    Q_OBJECT
  public:
    TransportView(ShowController& show, const std::function<void(CommandId)>& run, QWidget* parent);

  private:
    void showTransport();
    // The caption at its designed 16 points bold, smaller when a long cue number would not
    // fit the button.
    void setPlayCaption(const QString& caption);

    ShowController& show;
    QPushButton *goButton, *pauseButton, *rewindButton, *resumeButton, *stopButton, *fadeButton,
        *fadeAllButton, *stopAllButton;
};
