#pragma once
// What a control surface (an OSC client or a MIDI device) can ask of the show: the commands
// the keyboard gives, and the state it is told in return.
#include "show_command.h"

#include <QString>
#include <array>
#include <optional>

// Every command, in the order the MIDI dialog lists them.
inline constexpr std::array kRemoteCommands{
    CommandId::Go,     CommandId::Stop, CommandId::Pause,   CommandId::Resume,
    CommandId::Rewind, CommandId::Fade, CommandId::FadeAll, CommandId::StopAll,
    CommandId::Panic,  CommandId::Next, CommandId::Previous};

// The command's name as OSC addresses and the settings spell it: "go", "fadeall", ...
QString remoteCommandName(CommandId command);
std::optional<CommandId> remoteCommandNamed(const QString& name);
// The command as the operator reads it: "GO", "Fade All", ...
QString remoteCommandTitle(CommandId command);

// What a control surface is told: the selected cue, what each slot plays and the time left.
struct RemoteState {
    int cueNumber = 0; // from 1; 0 while the list is empty
    QString cueText;
    QString normalPlaying; // "<number> <text>" of the cue the slot plays; empty when idle
    QString backgroundPlaying;
    QString timeLeft; // as the window shows it
    bool operator==(const RemoteState&) const = default;
};
