#pragma once
// What a control surface (an OSC client or a MIDI device) can ask of the show: the commands
// of the command table, and the state it is told in return (remote_state.h).
#include "command_table.h"
#include "remote_state.h"

#include <QString>
#include <vector>

// The commands a MIDI note or controller can be bound to: those that take no arguments, in
// the table's order (the MIDI dialog's).
std::vector<CommandId> LearnableCommands();
