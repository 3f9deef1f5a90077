#pragma once
// What the operator can ask of the show, from a button, a key, OSC or MIDI: one vocabulary.
// A command carries its arguments (today a cue number; room for more).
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
    Select, // with a cue number
};

struct ShowCommand {
    CommandId id = CommandId::Go;
    int cueNumber = 0; // from 1: Select's cue, and Go's when given (0: the current cue)
};
