#pragma once
// The remote controls' settings: "Remote:OscEnabled", "Remote:OscPort", "Remote:OscAllow",
// "Remote:OscPasscode" (a hash, see passcode.h), and "Midi:Enabled", "Midi:Port",
// "Midi:DeviceId", one "Midi:<command>" per command ("note 1 60", "cc 1 20" or empty) and
// "Midi:outputlevel<n>" for the fader of output n, 1..64 ("cc 1 7"; a note is no fader).
#include "midi_binding.h"

#include <QString>
#include <map>

class PrefsStore;

struct RemoteSettings {
    bool oscEnabled = false;
    int oscPort = 53100;
    QString oscAllow;
    QString oscPasscode; // the hash; empty: none
    bool midiEnabled = false;
    QString midiPort;
    int midiDeviceId = 0;
    std::map<MidiTarget, MidiBinding> midiBindings;

    // A passcode found as typed (edited by hand) is hashed and stored so at once.
    static RemoteSettings read(PrefsStore& prefs);
    void write(PrefsStore& prefs) const;
};
