#pragma once
// The remote controls' settings: "Remote:OscEnabled", "Remote:OscPort", "Remote:OscAllow",
// "Remote:OscPasscode" (a hash, see passcode.h), and "Midi:Enabled", "Midi:Port",
// "Midi:DeviceId" and one "Midi:<command>" per command ("note 1 60", "cc 1 20" or empty).
#include "midi_mapping.h"
#include "remote_command.h"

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
    std::map<CommandId, MidiBinding> midiBindings;

    // A passcode found as typed (edited by hand) is hashed and stored so at once.
    static RemoteSettings read(PrefsStore& prefs);
    void write(PrefsStore& prefs) const;
};
