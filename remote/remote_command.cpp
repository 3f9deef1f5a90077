#include "remote_command.h"

std::vector<CommandId> LearnableCommands() {
    std::vector<CommandId> learnable;
    for (const CommandSpec& spec : kCommandTable)
        if (!spec.takesArguments()) learnable.push_back(spec.id);
    return learnable;
}
