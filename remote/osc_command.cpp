/*
 * Turns an OSC message's arguments into a ShowCommand as a CommandRow says: OscWholeNumber and
 * realNumber accept the numeric forms clients send (int, 64-bit int, whole doubles, digit
 * strings), and readArgument checks each against its kind's range before writing the matching
 * field. ReadOscCommand starts from a Refused reading and sets Command or ButtonReleased only when
 * every check passes, so every early return refuses.
 */
#include "osc_command.h"

#include <cmath>

namespace {

// Cue numbers run 1..1000000, durations 0..86400 seconds, outputs 1..256.
constexpr qint64 kHighestCueNumber = 1000000;
constexpr double kLongestSeconds = 24 * 60 * 60;
constexpr qint64 kMostOutputs = 256;

// Strings are not numbers here, so a button value sent as text is refused.
bool isNumber(const QVariant& v) {
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
           v.typeId() == QMetaType::Double;
}

// A string is trimmed and parsed, so " 2.5 " gives 2.5; NaN and infinities are refused in either
// form.
std::optional<double> realNumber(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!isNumber(v) || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

// Puts one argument into `command`; false when it is not of its kind or out of its range.
bool readArgument(CommandArgument::Kind kind, const QVariant& v, ShowCommand& command) {
    switch (kind) {
    case CommandArgument::Kind::CueNumber: {
        const auto cue = OscWholeNumber(v);
        if (!cue || *cue < 1 || *cue > kHighestCueNumber) return false;
        // The range is checked on the 64-bit value before narrowing, so the int cast cannot
        // overflow.
        command.cueNumber = int(*cue);
        return true;
    }
    case CommandArgument::Kind::OutputNumber: {
        const auto output = OscWholeNumber(v);
        if (!output || *output < 1 || *output > kMostOutputs) return false;
        command.outputNumber = int(*output);
        return true;
    }
    case CommandArgument::Kind::Level: {
        const auto level = OscWholeNumber(v);
        // Level is a percentage, 0 and 100 included.
        if (!level || *level < 0 || *level > 100) return false;
        command.level = int(*level);
        return true;
    }
    case CommandArgument::Kind::Seconds: {
        const auto seconds = realNumber(v);
        if (!seconds || *seconds < 0 || *seconds > kLongestSeconds) return false;
        command.seconds = *seconds;
        return true;
    }
    // A row kind of None takes no value, so an argument there refuses the message.
    case CommandArgument::Kind::None:
        break;
    }
    return false;
}

} // namespace

// A double counts only when whole and within ±1e9, so 3.0 gives 3 and 3.5 is refused; a string
// must be digits after trimming, so "12" gives 12 and "12.0" is refused.
std::optional<qint64> OscWholeNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9) return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

OscCommandReading ReadOscCommand(const CommandRow& row, const std::vector<QVariant>& args) {
    OscCommandReading reading;
    reading.command.id = row.id;
    // A command without arguments takes none or one numeric value: 0 is a release, which runs
    // nothing, any other number a press; a string or two arguments refuse it.
    if (!row.takesArguments()) {
        if (args.size() > 1) return reading;
        if (args.size() == 1) {
            if (!isNumber(args[0])) return reading;
            if (args[0].toDouble() == 0) {
                reading.outcome = OscCommandReading::Outcome::ButtonReleased;
                return reading;
            }
        }
        reading.outcome = OscCommandReading::Outcome::Command;
        return reading;
    }
    // The count must match exactly; arguments are read in order, and the first bad one refuses the
    // whole reading even though earlier fields were already written.
    if (int(args.size()) != row.argumentCount()) return reading;
    for (size_t i = 0; i < args.size(); ++i)
        if (!readArgument(row.arguments[i].kind, args[i], reading.command)) return reading;
    reading.outcome = OscCommandReading::Outcome::Command;
    return reading;
}
