#pragma once
// What the operator can ask of the show, from a button, a key, OSC or MIDI: one vocabulary.
// A command carries its arguments as typed values; which ones it takes is its row of the
// command table (command_table.h).
#include <optional>

enum class CommandId {
    Go,
    Stop,
    Pause,
    Resume,
    Rewind,
    Fade,
    FadeAll,
    StopAll,
    Panic, // fade everything out at once; a second one within the panic time stops all
    Next,
    Previous,
    Select,      // with a cue number
    OutputLevel, // with an output number and a level: the output's fader
};

struct ShowCommand {
    ShowCommand() = default;
    ShowCommand(CommandId command, int cue = 0) : id(command), cueNumber(cue) {}
    CommandId id = CommandId::Go;
    int cueNumber = 0;             // from 1: Select's cue, and Go's when given (0: the current cue)
    int outputNumber = 0;          // from 1: the show's output a command acts on
    std::optional<int> level;      // 0..100, for a command that takes a level
    std::optional<double> seconds; // a time, for a command that takes one
};
