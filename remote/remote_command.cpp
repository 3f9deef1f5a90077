#include "remote_command.h"

namespace {
struct Named {
    RemoteCommand command;
    const char* name;
};
constexpr Named kNames[] = {
    {RemoteCommand::Go, "go"},           {RemoteCommand::Stop, "stop"},
    {RemoteCommand::Pause, "pause"},     {RemoteCommand::Resume, "resume"},
    {RemoteCommand::Rewind, "rewind"},   {RemoteCommand::Fade, "fade"},
    {RemoteCommand::FadeAll, "fadeall"}, {RemoteCommand::StopAll, "stopall"},
    {RemoteCommand::Next, "next"},       {RemoteCommand::Previous, "previous"},
    {RemoteCommand::Select, "select"},
};
} // namespace

QString remoteCommandName(RemoteCommand command) {
    for (const Named& n : kNames)
        if (n.command == command) return QString::fromLatin1(n.name);
    return {};
}

std::optional<RemoteCommand> remoteCommandNamed(const QString& name) {
    for (const Named& n : kNames)
        if (name == QLatin1String(n.name)) return n.command;
    return std::nullopt;
}
