#pragma once
// The show's control surfaces: the OSC server and the MIDI input, started and stopped as the
// settings say, and one `command` signal for both, on the user-interface thread. Serving a
// show, they run its commands and tell its state, with a window or without one.
#include "midi_input.h"
#include "midi_mapping.h"
#include "osc_server.h"
#include "remote_settings.h"

#include <QObject>
#include <QStringList>

class CommandDispatcher;
class CueListModel;
class ShowController;

class RemoteControl : public QObject {
    Q_OBJECT
  public:
    explicit RemoteControl(QObject* parent = nullptr);
    // Starts or stops each listener as `settings` say; the problems found, for the operator
    // (a port in use, a MIDI input that is not there, allow-list entries that are no address).
    QStringList apply(const RemoteSettings& settings);
    const RemoteSettings& settings() const { return current; }
    // The commands go to `commands`, the state told is the show's, and subscribers hear of
    // each change. All three must outlive this object.
    void serve(ShowController& show, const CueListModel& cues, CommandDispatcher& commands);

    OscServer& osc() { return oscServer; }
    MidiMapping& midi() { return mapping; }
    MidiInput& midiInput() { return input; }

    // A complete MIDI message, as the input delivers it.
    void takeMidi(const QByteArray& message);

  signals:
    void command(const ShowCommand& command);
    // While learning: the note or controller just bound to `target`.
    void learned(const MidiTarget& target, const MidiBinding& binding);

  private:
    OscServer oscServer;
    MidiInput input;
    MidiMapping mapping;
    RemoteSettings current;
};
