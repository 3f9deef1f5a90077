#include "remote_settings.h"

#include "passcode.h"
#include "prefs_store.h"

namespace {
const QString kRemote = QStringLiteral("Remote");
const QString kMidi = QStringLiteral("Midi");
} // namespace

RemoteSettings RemoteSettings::read(PrefsStore& prefs) {
    RemoteSettings r;
    r.oscEnabled = prefs.ReadBool(kRemote, QStringLiteral("OscEnabled"), false);
    r.oscPort = prefs.ReadInteger(kRemote, QStringLiteral("OscPort"), r.oscPort);
    if (r.oscPort < 1 || r.oscPort > 65535) r.oscPort = RemoteSettings().oscPort;
    r.oscAllow = prefs.ReadString(kRemote, QStringLiteral("OscAllow"), QString());
    r.oscPasscode = prefs.ReadString(kRemote, QStringLiteral("OscPasscode"), QString());
    if (!r.oscPasscode.isEmpty() && !isPasscodeHash(r.oscPasscode)) {
        r.oscPasscode = hashPasscode(r.oscPasscode);
        prefs.WriteString(kRemote, QStringLiteral("OscPasscode"), r.oscPasscode);
    }
    r.midiEnabled = prefs.ReadBool(kMidi, QStringLiteral("Enabled"), false);
    r.midiPort = prefs.ReadString(kMidi, QStringLiteral("Port"), QString());
    r.midiDeviceId = prefs.ReadInteger(kMidi, QStringLiteral("DeviceId"), 0);
    if (r.midiDeviceId < 0 || r.midiDeviceId > 126) r.midiDeviceId = 0;
    for (CommandId c : LearnableCommands()) {
        const MidiBinding b =
            MidiBinding::fromText(prefs.ReadString(kMidi, CommandName(c), QString()));
        if (b.kind != MidiBinding::Kind::None) r.midiBindings[c] = b;
    }
    return r;
}

void RemoteSettings::write(PrefsStore& prefs) const {
    prefs.WriteBool(kRemote, QStringLiteral("OscEnabled"), oscEnabled);
    prefs.WriteInteger(kRemote, QStringLiteral("OscPort"), oscPort);
    prefs.WriteString(kRemote, QStringLiteral("OscAllow"), oscAllow);
    prefs.WriteString(kRemote, QStringLiteral("OscPasscode"), oscPasscode);
    prefs.WriteBool(kMidi, QStringLiteral("Enabled"), midiEnabled);
    prefs.WriteString(kMidi, QStringLiteral("Port"), midiPort);
    prefs.WriteInteger(kMidi, QStringLiteral("DeviceId"), midiDeviceId);
    for (CommandId c : LearnableCommands()) {
        const auto it = midiBindings.find(c);
        prefs.WriteString(kMidi, CommandName(c),
                          it == midiBindings.end() ? QString() : it->second.text());
    }
}
