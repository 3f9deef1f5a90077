/*
 * Reads the remote controls' settings from the preferences store and writes them back, key by key
 * under the "Remote" and "Midi" sections, so a value out of its range never reaches the listeners.
 * Reading also turns a passcode typed by hand into its stored hash.
 */
#include "remote_settings.h"

#include "passcode.h"
#include "prefs_store.h"

namespace {
const QString kRemote = QStringLiteral("Remote");
const QString kMidi = QStringLiteral("Midi");
} // namespace

RemoteSettings RemoteSettings::read(PrefsStore& prefs) {
    RemoteSettings r;
    r.oscEnabled = prefs.readBool(kRemote, QStringLiteral("OscEnabled"), false);
    r.oscPort = prefs.readInteger(kRemote, QStringLiteral("OscPort"), r.oscPort);
    // An out-of-range port falls back to the default rather than being clamped: 70000 or 0 both
    // give 53100.
    if (r.oscPort < 1 || r.oscPort > 65535) r.oscPort = RemoteSettings().oscPort;
    r.oscAllow = prefs.readString(kRemote, QStringLiteral("OscAllow"), QString());
    r.oscPasscode = prefs.readString(kRemote, QStringLiteral("OscPasscode"), QString());
    // Writing the hash back here means a typed passcode stays in the store only until the next
    // read.
    if (!r.oscPasscode.isEmpty() && !isPasscodeHash(r.oscPasscode)) {
        r.oscPasscode = hashPasscode(r.oscPasscode);
        prefs.writeString(kRemote, QStringLiteral("OscPasscode"), r.oscPasscode);
    }
    r.midiEnabled = prefs.readBool(kMidi, QStringLiteral("Enabled"), false);
    r.midiPort = prefs.readString(kMidi, QStringLiteral("Port"), QString());
    r.midiDeviceId = prefs.readInteger(kMidi, QStringLiteral("DeviceId"), 0);
    // A negative device id, or one above 126, reads as 0.
    if (r.midiDeviceId < 0 || r.midiDeviceId > 126) r.midiDeviceId = 0;
    for (const MidiTarget& t : MidiTargets(MidiTarget::kMaxOutputs)) {
        const MidiBinding b =
            MidiBinding::fromText(prefs.readString(kMidi, t.settingsName(), QString()));
        // A binding the target cannot take is dropped, so a note stored for a fader reads as
        // unbound.
        if (t.takes(b)) r.midiBindings[t] = b;
    }
    return r;
}

void RemoteSettings::write(PrefsStore& prefs) const {
    prefs.writeBool(kRemote, QStringLiteral("OscEnabled"), oscEnabled);
    prefs.writeInteger(kRemote, QStringLiteral("OscPort"), oscPort);
    prefs.writeString(kRemote, QStringLiteral("OscAllow"), oscAllow);
    prefs.writeString(kRemote, QStringLiteral("OscPasscode"), oscPasscode);
    prefs.writeBool(kMidi, QStringLiteral("Enabled"), midiEnabled);
    prefs.writeString(kMidi, QStringLiteral("Port"), midiPort);
    prefs.writeInteger(kMidi, QStringLiteral("DeviceId"), midiDeviceId);
    // Every command key is written, empty when unbound, so clearing a binding clears it in the
    // store too.
    for (const MidiTarget& t : MidiTargets(MidiTarget::kMaxOutputs)) {
        const auto it = midiBindings.find(t);
        const QString text = it == midiBindings.end() ? QString() : it->second.text();
        // A fader's key is there only while one is bound, or was.
        if (t.isLevel() && text.isEmpty() &&
            prefs.readString(kMidi, t.settingsName(), QString()).isEmpty())
            continue;
        prefs.writeString(kMidi, t.settingsName(), text);
    }
}
