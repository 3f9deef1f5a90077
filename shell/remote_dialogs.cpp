/*
 * Two dialogs for remote-control settings. OscDialog edits the OSC part of a copy of
 * RemoteSettings: the enabled flag, port, allowed addresses and passcode. It shows the server's
 * listening state and hands its result out through settings(), without applying anything itself.
 * MidiDialog works on the live RemoteControl: Learn applies the edited settings with MIDI enabled
 * and waits for input, the learned signal copies the control's bindings back into the dialog, and
 * Clear unbinds at once. Its destructor stops learning and, unless the dialog was accepted,
 * applies again the settings it opened with.
 */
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

// Prompts shown in a binding label while learning; kLearning also sets the labels' minimum width.
const QString kLearning = QStringLiteral("press a key or button...");
const QString kLearningFader = QStringLiteral("move a fader...");

// The box is wired to accept and reject, so an OK press goes through each dialog's own done
// override.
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
    // The box starts checked when a passcode is already stored. The stored value is never put into
    // the field, which starts empty.
    usePasscode->setChecked(!settings.oscPasscode.isEmpty());
    passcode = new QLineEdit(this);
    passcode->setEchoMode(QLineEdit::Password);
    passcode->setPlaceholderText(settings.oscPasscode.isEmpty()
                                     ? QStringLiteral("type the passcode")
                                     : QStringLiteral("unchanged"));
    // The passcode field is usable only while the box is checked, and it follows the box when
    // toggled.
    passcode->setEnabled(usePasscode->isChecked());
    connect(usePasscode, &QCheckBox::toggled, passcode, &QWidget::setEnabled);
    QString listening = QStringLiteral("Not listening.");
    // The status reports the server as it is when the dialog opens; only done changes the text
    // later.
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
    // An unchecked box clears the passcode. A checked box with an empty field keeps the stored
    // value. Only a typed passcode replaces it, and it is stored as hashPasscode's result.
    if (!usePasscode->isChecked())
        r.oscPasscode.clear();
    else if (!passcode->text().isEmpty())
        r.oscPasscode = hashPasscode(passcode->text());
    return r;
}

QString OscDialog::problem() const {
    // The one refused case is a checked box with nothing typed and nothing stored. An empty field
    // with a stored passcode keeps that passcode.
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

MidiDialog::MidiDialog(RemoteControl& control, const QStringList& outputNames, QWidget* parent)
    : QDialog(parent), remote(control), edited(control.settings()), original(control.settings()) {
    setWindowTitle(QStringLiteral("MIDI"));
    enabled = new QCheckBox(QStringLiteral("Take commands from MIDI"), this);
    enabled->setChecked(edited.midiEnabled);
    port = new QComboBox(this);
    QString error;
    // error receives any problem in listing the MIDI inputs, and the status line shows it.
    port->addItems(MidiInput::portNames(&error));
    // A saved port that is not among the current inputs is added to the list, so the choice is
    // kept while that device is absent.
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
    // One row per target. Level targets number outputs from 1, so outputNumber - 1 indexes
    // outputNames.
    for (const MidiTarget& t : MidiTargets(int(outputNames.size())))
        addRow(grid, t,
               t.isLevel() ? QStringLiteral("Output level: %1").arg(outputNames[t.outputNumber - 1])
                           : CommandTitle(t.command));
    // The learned binding is already in the control. Its bindings are copied into edited, every
    // row is redrawn from them, and the status names the target's new binding.
    connect(&remote, &RemoteControl::learned, this,
            [this](const MidiTarget& t, const MidiBinding&) {
                edited.midiBindings = remote.settings().midiBindings;
                for (const auto& [each, row] : rows)
                    showBinding(each);
                const auto it = rows.find(t);
                if (it != rows.end())
                    status->setText(QStringLiteral("%1 is now %2.")
                                        .arg(it->second.title, it->second.binding->text()));
            });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(grid);
    layout->addWidget(status);
    layout->addWidget(okCancel(this));
}

void MidiDialog::addRow(QGridLayout* grid, const MidiTarget& t, const QString& title) {
    const int row = grid->rowCount();
    auto* name = new QLabel(title, this);
    // A show's output name is the show's own: long ones are cut short, not the dialog widened.
    name->setMaximumWidth(name->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('M'))));
    grid->addWidget(name, row, 0);
    auto* binding = new QLabel(this);
    binding->setObjectName(QStringLiteral("binding:") + t.settingsName());
    // Wide enough for the learning prompt, so that the buttons do not move.
    binding->setMinimumWidth(binding->fontMetrics().horizontalAdvance(kLearning) + 8);
    grid->addWidget(binding, row, 1);
    auto* learnButton = new QPushButton(QStringLiteral("Learn"), this);
    auto* clearButton = new QPushButton(QStringLiteral("Clear"), this);
    connect(learnButton, &QPushButton::clicked, this, [this, t] { learn(t); });
    connect(clearButton, &QPushButton::clicked, this, [this, t] { clearBinding(t); });
    grid->addWidget(learnButton, row, 2);
    grid->addWidget(clearButton, row, 3);
    // rows maps each target to its title and binding label. showBinding and learn look targets up
    // with at(), so a target must have been added here first.
    rows[t] = Row{title, binding};
    showBinding(t);
}

MidiDialog::~MidiDialog() {
    // Learning is stopped whichever way the dialog closed.
    remote.midi().stopLearning();
    // Cancelled: the input and bindings are as they were before the dialog.
    if (result() != QDialog::Accepted) remote.apply(original);
}

RemoteSettings MidiDialog::settings() const {
    // Starts from edited, so learned and cleared bindings come along with the form's values.
    RemoteSettings r = edited;
    r.midiEnabled = enabled->isChecked();
    r.midiPort = port->currentText();
    r.midiDeviceId = deviceId->value();
    return r;
}

void MidiDialog::showBinding(const MidiTarget& t) {
    const auto it = edited.midiBindings.find(t);
    // A target with no binding, or with a binding whose text is empty, shows "(none)".
    const QString text = it == edited.midiBindings.end() ? QString() : it->second.text();
    rows.at(t).binding->setText(text.isEmpty() ? QStringLiteral("(none)") : text);
}

void MidiDialog::learn(const MidiTarget& t) {
    // Learning listens on the chosen input, whether or not commands are taken yet.
    RemoteSettings listening = settings();
    listening.midiEnabled = true;
    // apply reports problems as text. Any problem stops learning here and is shown one per line.
    const QStringList problems = remote.apply(listening);
    if (!problems.isEmpty()) {
        status->setText(problems.join(QLatin1Char('\n')));
        return;
    }
    // Learning starts only after the input has been applied; the result arrives through
    // RemoteControl::learned.
    remote.midi().learn(t);
    const Row& row = rows.at(t);
    row.binding->setText(t.isLevel() ? kLearningFader : kLearning);
    status->setText(QStringLiteral("Waiting for a %1 for %2.")
                        .arg(t.isLevel() ? QStringLiteral("controller (a fader)")
                                         : QStringLiteral("note or controller"),
                             row.title));
}

void MidiDialog::clearBinding(const MidiTarget& t) {
    // The binding is removed both from edited and from the live control; a cancel later applies
    // original again, which brings it back.
    edited.midiBindings.erase(t);
    remote.midi().bind(t, MidiBinding());
    showBinding(t);
}
