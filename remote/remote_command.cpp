#include "remote_command.h"

namespace {
struct Named {
    CommandId command;
    const char* name;  // in OSC addresses and settings
    const char* title; // in the MIDI dialog
};
constexpr Named kNames[] = {
    {CommandId::Go, "go", "GO"},
    {CommandId::Stop, "stop", "Stop"},
    {CommandId::Pause, "pause", "Pause"},
    {CommandId::Resume, "resume", "Resume"},
    {CommandId::Rewind, "rewind", "Rewind"},
    {CommandId::Fade, "fade", "Fade"},
    {CommandId::FadeAll, "fadeall", "Fade All"},
    {CommandId::StopAll, "stopall", "Stop All"},
    {CommandId::Panic, "panic", "Panic"},
    {CommandId::Next, "next", "Next cue"},
    {CommandId::Previous, "previous", "Previous cue"},
    {CommandId::Select, "select", "Select cue"},
};
} // namespace

QString remoteCommandName(CommandId command) {
    for (const Named& n : kNames)
        if (n.command == command) return QString::fromLatin1(n.name);
    return {};
}

QString remoteCommandTitle(CommandId command) {
    for (const Named& n : kNames)
        if (n.command == command) return QString::fromLatin1(n.title);
    return {};
}

std::optional<CommandId> remoteCommandNamed(const QString& name) {
    for (const Named& n : kNames)
        if (name == QLatin1String(n.name)) return n.command;
    return std::nullopt;
}
