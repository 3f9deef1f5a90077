/*
 * Filters the command table down to the commands that take no arguments.
 */
#include "remote_command.h"

std::vector<CommandId> LearnableCommands() {
    std::vector<CommandId> learnable;
    for (const CommandRow& row : kCommandTable)
        if (!row.takesArguments()) learnable.push_back(row.id);
    return learnable;
}
