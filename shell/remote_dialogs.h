#pragma once
// The Options menu's "Remote Control (OSC)..." and "MIDI..." dialogs. Each edits a copy of the
// remote settings; the main window applies and stores what an accepted dialog gives.
#include "remote_settings.h"

#include <QDialog>
#include <QStringList>
#include <map>

class QCheckBox;
class QComboBox;
class QGridLayout;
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

// One row per command, then one per output of the show (`outputNames`, in order) for its
// fader. Each row's binding is the label named "binding:<settings name>" ("binding:go",
// "binding:outputlevel2").
class MidiDialog : public QDialog {
    Q_OBJECT
  public:
    MidiDialog(RemoteControl& remote, const QStringList& outputNames, QWidget* parent = nullptr);
    ~MidiDialog() override;
    RemoteSettings settings() const;

    // Binds the next note or controller the chosen input sends to `target` (a controller,
    // for an output's level).
    void learn(const MidiTarget& target);
    void clearBinding(const MidiTarget& target);

  private:
    struct Row {
        QString title; // "Stop", "Output level: Mains"
        QLabel* binding = nullptr;
    };
    QCheckBox* enabled;
    QComboBox* port;
    QSpinBox* deviceId;
    QLabel* status;
    std::map<MidiTarget, Row> rows;
    void addRow(QGridLayout* grid, const MidiTarget& target, const QString& title);
    void showBinding(const MidiTarget& target);
    RemoteControl& remote;
    RemoteSettings edited;
    RemoteSettings original;
};
