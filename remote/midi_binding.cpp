/*
 * Converts MIDI bindings to and from the text the settings keep, and decides which targets are
 * valid and which bindings each accepts. fromText reads what text() writes, so a binding written
 * and read back compares equal. Anything outside channel 1..16 or number 0..127 becomes
 * Kind::None. MidiTargets lists every target in the dialog's order.
 */
#include "midi_binding.h"

#include "command_table.h"
#include "remote_command.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

QString MidiBinding::text() const {
    if (kind == Kind::None) return {};
    // The channel is kept as 0..15 and written as 1..16: a note on channel 0, number 60, gives
    // "note 1 60".
    return QStringLiteral("%1 %2 %3")
        .arg(kind == Kind::Note ? QStringLiteral("note") : QStringLiteral("cc"))
        .arg(channel + 1)
        .arg(number);
}

MidiBinding MidiBinding::fromText(const QString& text) {
    // Case and runs of whitespace are ignored, so " CC 16  7 " reads as a controller on channel
    // 15, number 7. Empty text splits into one part and gives Kind::None.
    const QStringList parts =
        text.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() != 3) return {};
    bool channelOk = false, numberOk = false;
    // "note 17 1" gives channel 16 and "note 0 1" gives -1; both are refused below.
    const int channel = parts[1].toInt(&channelOk) - 1;
    const int number = parts[2].toInt(&numberOk);
    if (!channelOk || !numberOk || channel < 0 || channel > 15 || number < 0 || number > 127)
        return {};
    if (parts[0] == QLatin1String("note")) return {Kind::Note, channel, number};
    if (parts[0] == QLatin1String("cc")) return {Kind::Controller, channel, number};
    return {};
}

MidiTarget MidiTarget::outputLevel(int outputNumber) {
    MidiTarget t(CommandId::OutputLevel);
    t.outputNumber = outputNumber;
    return t;
}

bool MidiTarget::valid() const {
    // A level needs an output from 1 to 64. A command needs outputNumber 0 and no arguments.
    if (isLevel()) return outputNumber >= 1 && outputNumber <= kMaxOutputs;
    return outputNumber == 0 && !CommandRowOf(command).takesArguments();
}

bool MidiTarget::takes(const MidiBinding& binding) const {
    if (!valid() || binding.kind == MidiBinding::Kind::None) return false;
    // A level takes only a controller; a command takes a note or a controller.
    return !isLevel() || binding.kind == MidiBinding::Kind::Controller;
}

QString MidiTarget::settingsName() const {
    if (!isLevel()) return CommandName(command);
    // Levels are told apart by their output number appended to the command's name.
    return CommandName(command) + QString::number(outputNumber);
}

std::vector<MidiTarget> MidiTargets(int outputCount) {
    std::vector<MidiTarget> targets;
    for (CommandId c : LearnableCommands())
        targets.emplace_back(c);
    // A negative count gives no levels, and one above kMaxOutputs gives 64, so every level made
    // here has a number valid() accepts.
    const int levels = std::clamp(outputCount, 0, MidiTarget::kMaxOutputs);
    for (int n = 1; n <= levels; ++n)
        targets.push_back(MidiTarget::outputLevel(n));
    return targets;
}
