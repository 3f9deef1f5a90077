#include "remote_command.h"

namespace {
struct Named {
    RemoteCommand command;
    const char* name;  // in OSC addresses and settings
    const char* title; // in the MIDI dialog
};
constexpr Named kNames[] = {
    {RemoteCommand::Go, "go", "GO"},
    {RemoteCommand::Stop, "stop", "Stop"},
    {RemoteCommand::Pause, "pause", "Pause"},
    {RemoteCommand::Resume, "resume", "Resume"},
    {RemoteCommand::Rewind, "rewind", "Rewind"},
    {RemoteCommand::Fade, "fade", "Fade"},
    {RemoteCommand::FadeAll, "fadeall", "Fade All"},
    {RemoteCommand::StopAll, "stopall", "Stop All"},
    {RemoteCommand::Next, "next", "Next cue"},
    {RemoteCommand::Previous, "previous", "Previous cue"},
    {RemoteCommand::Select, "select", "Select cue"},
};
} // namespace

QString remoteCommandName(RemoteCommand command) {
    for (const Named& n : kNames)
        if (n.command == command) return QString::fromLatin1(n.name);
    return {};
}

QString remoteCommandTitle(RemoteCommand command) {
    for (const Named& n : kNames)
        if (n.command == command) return QString::fromLatin1(n.title);
    return {};
}

std::optional<RemoteCommand> remoteCommandNamed(const QString& name) {
    for (const Named& n : kNames)
        if (name == QLatin1String(n.name)) return n.command;
    return std::nullopt;
}
