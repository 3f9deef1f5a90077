/*
 * Joins the OSC server and the MIDI input to the show. Both end in the command signal, which
 * serve() routes to the dispatcher, and show changes prompt the OSC server to recheck the state.
 * apply() restarts OSC only when its listening settings change, reopens MIDI only when the port
 * changes, and returns readable problems.
 */
#include "remote_control.h"

#include "command_dispatcher.h"
#include "show_controller.h"

#include <vector>

RemoteControl::RemoteControl(QObject* parent) : QObject(parent) {
    // OSC commands are re-emitted as this object's command signal, the same signal that MIDI
    // actions use.
    connect(&oscServer, &OscServer::command, this, &RemoteControl::command);
    connect(&input, &MidiInput::received, this, &RemoteControl::takeMidi);
}

void RemoteControl::serve(ShowController& show, const CueListModel& cues,
                          CommandDispatcher& commands) {
    // The state source holds references to show and cues, so both must outlive the OSC server's
    // use of it.
    oscServer.setStateSource([&show, &cues] { return DescribeShow(show, cues); });
    connect(this, &RemoteControl::command, this,
            [&commands](const ShowCommand& command) { commands.run(command); });
    const auto changed = [this] { oscServer.stateMayHaveChanged(); };
    connect(&show, &ShowController::cueStatesChanged, this, changed);
    connect(&show, &ShowController::transportChanged, this, changed);
    connect(&show, &ShowController::progressShown, this, changed);
    connect(&show, &ShowController::lengthShown, this, changed);
    connect(&show, &ShowController::currentCueChanged, this, changed);
}

QStringList RemoteControl::apply(const RemoteSettings& settings) {
    QStringList problems;
    const RemoteSettings before = std::exchange(current, settings);
    // A server that is not listening counts as changed. Enabling OSC again, or retrying after a
    // failed start, therefore starts it even when the settings are unchanged.
    const bool oscChanged = !oscServer.listening() || before.oscPort != settings.oscPort ||
                            before.oscAllow != settings.oscAllow ||
                            before.oscPasscode != settings.oscPasscode;
    if (!settings.oscEnabled) {
        oscServer.stop();
    } else if (oscChanged) {
        if (!oscServer.start(quint16(settings.oscPort), settings.oscAllow, settings.oscPasscode))
            problems << QStringLiteral("The OSC remote control cannot listen on port %1: %2")
                            .arg(settings.oscPort)
                            .arg(oscServer.errorString());
        // Bad allow entries are reported even when the start succeeded, because they are simply
        // left out.
        if (!oscServer.badAllowEntries().isEmpty())
            problems << QStringLiteral("These allowed OSC senders are not addresses and were "
                                       "left out: %1")
                            .arg(oscServer.badAllowEntries().join(QStringLiteral(", ")));
    }

    mapping.setDeviceId(settings.midiDeviceId);
    mapping.bindAll(settings.midiBindings);
    if (!settings.midiEnabled || settings.midiPort.isEmpty()) {
        input.close();
        if (settings.midiEnabled) problems << QStringLiteral("No MIDI input is chosen.");
    } else if (!input.isOpen() || before.midiPort != settings.midiPort) {
        if (!input.open(settings.midiPort)) problems << input.errorString();
    }
    return problems;
}

void RemoteControl::takeMidi(const QByteArray& message) {
    const std::vector<uint8_t> bytes(message.begin(), message.end());
    // Captured before take(), because it names the target that the learned binding is reported
    // for.
    const std::optional<MidiTarget> learning = mapping.learningFor();
    bool learnedNow = false;
    const std::optional<ShowCommand> action = mapping.take(bytes, &learnedNow);
    if (learnedNow && learning) {
        // The mapping moved the binding from any target that had it: take all of them over.
        current.midiBindings = mapping.bindings();
        emit learned(*learning, mapping.binding(*learning));
    }
    if (action) emit command(*action);
}
