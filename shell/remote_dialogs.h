#pragma once
// The Options menu's "Remote Control (OSC)..." and "MIDI..." dialogs. Each edits a copy of the
// remote settings; the main window applies and stores what an accepted dialog gives.
#include "remote_settings.h"

#include <QDialog>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class OscServer;
class RemoteControl;

class OscDialog : public QDialog {
    Q_OBJECT
  public:
    OscDialog(const RemoteSettings& settings, const OscServer& server, QWidget* parent = nullptr);
    // The settings as the dialog now has them (the passcode hashed).
    RemoteSettings settings() const;
    // Empty when the settings can be taken; otherwise what is wrong.
    QString problem() const;

  private:
    void done(int result) override;
    RemoteSettings original;
    // Controls (each named as its object)
    QCheckBox* enabled;
    QSpinBox* port;
    QLineEdit* allow;
    QCheckBox* usePasscode;
    QLineEdit* passcode; // empty: keep the passcode there is
    QLabel* status;
};

class MidiDialog : public QDialog {
    Q_OBJECT
  public:
    MidiDialog(RemoteControl& remote, QWidget* parent = nullptr);
    ~MidiDialog() override;
    RemoteSettings settings() const;

    // Binds the next note or controller the chosen input sends to `command`.
    void learn(CommandId command);
    void clearBinding(CommandId command);

  private:
    QCheckBox* enabled;
    QComboBox* port;
    QSpinBox* deviceId;
    QLabel* status;
    std::map<CommandId, QLabel*> bindingLabels;
    void showBinding(CommandId command);
    RemoteControl& remote;
    RemoteSettings edited;
    RemoteSettings original;
};
