#pragma once
// What a control surface (an OSC client or a MIDI device) can ask of the show: the commands
// the keyboard gives, and the state it is told in return.
#include <QString>
#include <array>
#include <optional>

enum class RemoteCommand {
    Go,
    Stop,
    Pause,
    Resume,
    Rewind,
    Fade,
    FadeAll,
    StopAll,
    Next,
    Previous,
    Select, // with a cue number
};

// Every command, in the order the MIDI dialog lists them.
inline constexpr std::array kRemoteCommands{
    RemoteCommand::Go,     RemoteCommand::Stop,    RemoteCommand::Pause,   RemoteCommand::Resume,
    RemoteCommand::Rewind, RemoteCommand::Fade,    RemoteCommand::FadeAll, RemoteCommand::StopAll,
    RemoteCommand::Next,   RemoteCommand::Previous};

// The command's name as OSC addresses and the settings spell it: "go", "fadeall", ...
QString remoteCommandName(RemoteCommand command);
std::optional<RemoteCommand> remoteCommandNamed(const QString& name);
// The command as the operator reads it: "GO", "Fade All", ...
QString remoteCommandTitle(RemoteCommand command);

// What a control surface is told: the selected cue, what each slot plays and the time left.
struct RemoteState {
    int cueNumber = 0; // from 1; 0 while the list is empty
    QString cueText;
    QString normalPlaying; // "<number> <text>" of the cue the slot plays; empty when idle
    QString backgroundPlaying;
    QString timeLeft; // as the window shows it
    bool operator==(const RemoteState&) const = default;
};
