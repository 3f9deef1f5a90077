#pragma once
// A MIDI note or controller, and what it can be bound to: a command that takes no arguments
// (a button), or an output's level (a fader: a controller only).
#include "show_command.h"

#include <QString>
#include <tuple>
#include <vector>

struct MidiBinding {
    enum class Kind { None, Note, Controller };
    Kind kind = Kind::None;
    int channel = 0; // 0..15
    int number = 0;  // 0..127
    bool operator==(const MidiBinding&) const = default;
    // As the settings keep it: "note <channel 1-16> <number>", "cc <channel> <number>" or "".
    QString text() const;
    static MidiBinding fromText(const QString& text); // Kind::None when it makes no sense
};

struct MidiTarget {
    static constexpr int kMaxOutputs = 64; // the outputs a fader can be bound to

    MidiTarget() = default;
    // A command's button; implicit, as a command is what most bindings are.
    MidiTarget(CommandId id) : command(id) {}
    static MidiTarget outputLevel(int outputNumber);

    CommandId command = CommandId::Go;
    int outputNumber = 0; // from 1, for CommandId::OutputLevel
    bool isLevel() const { return command == CommandId::OutputLevel; }
    // A command without arguments, or the level of an output 1..kMaxOutputs.
    bool valid() const;
    // Whether `binding` can be bound to it: a note or controller to a command, a controller
    // to a level.
    bool takes(const MidiBinding& binding) const;
    // Its name in the settings, "Midi:<name>": the command's ("go"), or "outputlevel2".
    QString settingsName() const;
    bool operator==(const MidiTarget&) const = default;
    bool operator<(const MidiTarget& other) const {
        return std::tie(command, outputNumber) < std::tie(other.command, other.outputNumber);
    }
};

// The commands a note or controller can run (LearnableCommands()), then the levels of the
// show's first `outputCount` outputs (at most kMaxOutputs): the MIDI dialog's rows, in order.
std::vector<MidiTarget> MidiTargets(int outputCount);
