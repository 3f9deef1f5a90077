#include "remote_dialogs.h"

#include "midi_input.h"
#include "osc_server.h"
#include "passcode.h"
#include "remote_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kLearning = QStringLiteral("press a key or button...");

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

OscDialog::OscDialog(const RemoteSettings& settings, const OscServer& server, QWidget* parent)
    : QDialog(parent), original(settings) {
    setWindowTitle(QStringLiteral("Remote Control (OSC)"));
    auto* form = new QFormLayout;
    enabled = new QCheckBox(QStringLiteral("Take commands over OSC"), this);
    enabled->setChecked(settings.oscEnabled);
    port = new QSpinBox(this);
    port->setRange(1, 65535);
    port->setValue(settings.oscPort);
    allow = new QLineEdit(settings.oscAllow, this);
    allow->setPlaceholderText(QStringLiteral("this computer only"));
    allow->setToolTip(QStringLiteral("Addresses or subnets of other computers allowed to send "
                                     "commands, e.g. 192.168.1.20, 192.168.1.0/24"));
    usePasscode =
        new QCheckBox(QStringLiteral("Other computers must connect with a passcode"), this);
    usePasscode->setChecked(!settings.oscPasscode.isEmpty());
    passcode = new QLineEdit(this);
    passcode->setEchoMode(QLineEdit::Password);
    passcode->setPlaceholderText(settings.oscPasscode.isEmpty()
                                     ? QStringLiteral("type the passcode")
                                     : QStringLiteral("unchanged"));
    passcode->setEnabled(usePasscode->isChecked());
    connect(usePasscode, &QCheckBox::toggled, passcode, &QWidget::setEnabled);
    QString listening = QStringLiteral("Not listening.");
    if (server.listening())
        listening = QStringLiteral("Listening on port %1 (UDP and TCP). Messages ignored: %2.")
                        .arg(server.port())
                        .arg(server.ignoredCount());
    status = new QLabel(listening, this);
    enabled->setObjectName(QStringLiteral("enabled"));
    port->setObjectName(QStringLiteral("port"));
    allow->setObjectName(QStringLiteral("allow"));
    usePasscode->setObjectName(QStringLiteral("usePasscode"));
    passcode->setObjectName(QStringLiteral("passcode"));
    status->setObjectName(QStringLiteral("status"));
    form->addRow(enabled);
    form->addRow(QStringLiteral("Port (UDP and TCP):"), port);
    form->addRow(QStringLiteral("Also allow:"), allow);
    form->addRow(usePasscode);
    form->addRow(QStringLiteral("Passcode:"), passcode);
    form->addRow(status);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

RemoteSettings OscDialog::settings() const {
    RemoteSettings r = original;
    r.oscEnabled = enabled->isChecked();
    r.oscPort = port->value();
    r.oscAllow = allow->text().trimmed();
    if (!usePasscode->isChecked())
        r.oscPasscode.clear();
    else if (!passcode->text().isEmpty())
        r.oscPasscode = hashPasscode(passcode->text());
    return r;
}

QString OscDialog::problem() const {
    if (usePasscode->isChecked() && passcode->text().isEmpty() && original.oscPasscode.isEmpty())
        return QStringLiteral("Type the passcode that other computers must send.");
    return {};
}

void OscDialog::done(int result) {
    // What is missing is said in the dialog, which stays open.
    if (result == QDialog::Accepted && !problem().isEmpty()) {
        status->setText(problem());
        return;
    }
    QDialog::done(result);
}

MidiDialog::MidiDialog(RemoteControl& control, QWidget* parent)
    : QDialog(parent), remote(control), edited(control.settings()), original(control.settings()) {
    setWindowTitle(QStringLiteral("MIDI"));
    enabled = new QCheckBox(QStringLiteral("Take commands from MIDI"), this);
    enabled->setChecked(edited.midiEnabled);
    port = new QComboBox(this);
    QString error;
    port->addItems(MidiInput::portNames(&error));
    if (!edited.midiPort.isEmpty() && port->findText(edited.midiPort) < 0)
        port->addItem(edited.midiPort);
    port->setCurrentText(edited.midiPort);
    deviceId = new QSpinBox(this);
    deviceId->setRange(0, 126);
    deviceId->setValue(edited.midiDeviceId);
    deviceId->setToolTip(QStringLiteral("MIDI Show Control device id; commands sent to all "
                                        "devices (127) are taken too"));
    status = new QLabel(error.isEmpty() ? QString() : error, this);
    status->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(enabled);
    form->addRow(QStringLiteral("Input:"), port);
    form->addRow(QStringLiteral("Show control device id:"), deviceId);
    auto* grid = new QGridLayout;
    int row = 0;
    for (CommandId c : LearnableCommands()) {
        grid->addWidget(new QLabel(CommandTitle(c), this), row, 0);
        bindingLabels[c] = new QLabel(this);
        // Wide enough for the learning prompt, so that the buttons do not move.
        bindingLabels[c]->setMinimumWidth(
            bindingLabels[c]->fontMetrics().horizontalAdvance(kLearning) + 8);
        grid->addWidget(bindingLabels[c], row, 1);
        auto* learnButton = new QPushButton(QStringLiteral("Learn"), this);
        auto* clearButton = new QPushButton(QStringLiteral("Clear"), this);
        connect(learnButton, &QPushButton::clicked, this, [this, c] { learn(c); });
        connect(clearButton, &QPushButton::clicked, this, [this, c] { clearBinding(c); });
        grid->addWidget(learnButton, row, 2);
        grid->addWidget(clearButton, row, 3);
        showBinding(c);
        ++row;
    }
    connect(&remote, &RemoteControl::learned, this, [this](CommandId c, const MidiBinding&) {
        edited.midiBindings = remote.settings().midiBindings;
        for (CommandId each : LearnableCommands())
            showBinding(each);
        status->setText(
            QStringLiteral("%1 is now %2.").arg(CommandTitle(c), bindingLabels[c]->text()));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(grid);
    layout->addWidget(status);
    layout->addWidget(okCancel(this));
}

MidiDialog::~MidiDialog() {
    remote.midi().stopLearning();
    // Cancelled: the input and bindings are as they were before the dialog.
    if (result() != QDialog::Accepted) remote.apply(original);
}

RemoteSettings MidiDialog::settings() const {
    RemoteSettings r = edited;
    r.midiEnabled = enabled->isChecked();
    r.midiPort = port->currentText();
    r.midiDeviceId = deviceId->value();
    return r;
}

void MidiDialog::showBinding(CommandId c) {
    const auto it = edited.midiBindings.find(c);
    const QString text = it == edited.midiBindings.end() ? QString() : it->second.text();
    bindingLabels[c]->setText(text.isEmpty() ? QStringLiteral("(none)") : text);
}

void MidiDialog::learn(CommandId c) {
    // Learning listens on the chosen input, whether or not commands are taken yet.
    RemoteSettings listening = settings();
    listening.midiEnabled = true;
    const QStringList problems = remote.apply(listening);
    if (!problems.isEmpty()) {
        status->setText(problems.join(QLatin1Char('\n')));
        return;
    }
    remote.midi().learn(c);
    bindingLabels[c]->setText(kLearning);
    status->setText(
        QStringLiteral("Waiting for a note or controller for %1.").arg(CommandTitle(c)));
}

void MidiDialog::clearBinding(CommandId c) {
    edited.midiBindings.erase(c);
    remote.midi().bind(c, MidiBinding());
    showBinding(c);
}
