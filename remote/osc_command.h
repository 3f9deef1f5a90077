#pragma once
// A show command from an OSC message's arguments, read as the command table says the command
// takes them: a command without arguments may carry a button's value (a press runs it, a
// release is ignored); one with arguments takes exactly those, each within its range.
#include "command_table.h"

#include <QVariant>
#include <optional>
#include <vector>

struct OscCommandReading {
    enum class Outcome { Command, ButtonReleased, Refused };
    Outcome outcome = Outcome::Refused;
    ShowCommand command;
};

OscCommandReading ReadOscCommand(const CommandRow& row, const std::vector<QVariant>& args);

// A whole number as OSC clients send one: int, a float without fraction, or digits.
std::optional<qint64> OscWholeNumber(const QVariant& v);
