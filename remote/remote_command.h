#pragma once
// What a control surface (an OSC client or a MIDI device) can ask of the show: the commands
// of the command table, and the state it is told in return.
#include "command_table.h"

#include <QString>
#include <vector>

// The commands a MIDI note or controller can be bound to: those that take no arguments, in
// the table's order (the MIDI dialog's).
std::vector<CommandId> LearnableCommands();

// What a control surface is told: the selected cue, what each slot plays and the time left.
struct RemoteState {
    int cueNumber = 0; // from 1; 0 while the list is empty
    QString cueText;
    QString normalPlaying; // "<number> <text>" of the cue the slot plays; empty when idle
    QString backgroundPlaying;
    QString timeLeft; // as the window shows it
    bool operator==(const RemoteState&) const = default;
};
