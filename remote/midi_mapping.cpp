#include "midi_mapping.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr uint8_t kSysex = 0xF0, kSysexEnd = 0xF7, kUniversalRealTime = 0x7F, kShowControl = 0x02;
constexpr uint8_t kSoundGeneral = 0x10, kAllFormats = 0x7F;
constexpr uint8_t kMscGo = 0x01, kMscStop = 0x02, kMscResume = 0x03, kMscAllOff = 0x08;
constexpr int kPressed = 64;

// The whole part of an MSC cue number ("12", "12.5"); 0 when there is none.
int cueNumberOf(const std::vector<uint8_t>& message, size_t from) {
    int number = 0;
    bool digits = false;
    for (size_t i = from; i < message.size(); ++i) {
        const uint8_t c = message[i];
        if (c < '0' || c > '9') break;
        digits = true;
        number = number * 10 + (c - '0');
        if (number > 1000000) return 0;
    }
    return digits ? number : 0;
}

} // namespace

QString MidiBinding::text() const {
    if (kind == Kind::None) return {};
    return QStringLiteral("%1 %2 %3")
        .arg(kind == Kind::Note ? QStringLiteral("note") : QStringLiteral("cc"))
        .arg(channel + 1)
        .arg(number);
}

MidiBinding MidiBinding::fromText(const QString& text) {
    const QStringList parts =
        text.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() != 3) return {};
    bool channelOk = false, numberOk = false;
    const int channel = parts[1].toInt(&channelOk) - 1;
    const int number = parts[2].toInt(&numberOk);
    if (!channelOk || !numberOk || channel < 0 || channel > 15 || number < 0 || number > 127)
        return {};
    if (parts[0] == QLatin1String("note")) return {Kind::Note, channel, number};
    if (parts[0] == QLatin1String("cc")) return {Kind::Controller, channel, number};
    return {};
}

void MidiMapping::bind(CommandId command, MidiBinding b) {
    if (b.kind != MidiBinding::Kind::None)
        for (auto& [other, existing] : bindings)
            if (existing == b) existing = {};
    bindings[command] = b;
}

MidiBinding MidiMapping::binding(CommandId command) const {
    const auto it = bindings.find(command);
    return it == bindings.end() ? MidiBinding() : it->second;
}

std::optional<CommandId> MidiMapping::bound(const MidiBinding& pressed) const {
    for (const auto& [command, b] : bindings)
        if (b == pressed) return command;
    return std::nullopt;
}

std::optional<ShowCommand> MidiMapping::showControl(const std::vector<uint8_t>& m) const {
    // F0 7F <device> 02 <format> <command> [cue number ...] F7
    if (m.size() < 7 || m[1] != kUniversalRealTime || m[3] != kShowControl || m.back() != kSysexEnd)
        return std::nullopt;
    if (m[2] != deviceId && m[2] != kAllDevices) return std::nullopt;
    if (m[4] != kSoundGeneral && m[4] != kAllFormats) return std::nullopt;
    switch (m[5]) {
    case kMscGo:
        return ShowCommand{CommandId::Go, cueNumberOf(m, 6)};
    case kMscStop:
        return ShowCommand{CommandId::Stop};
    case kMscResume:
        return ShowCommand{CommandId::Resume};
    case kMscAllOff:
        return ShowCommand{CommandId::StopAll};
    default:
        return std::nullopt;
    }
}

std::optional<ShowCommand> MidiMapping::take(const std::vector<uint8_t>& m, bool* learned) {
    if (learned) *learned = false;
    if (m.empty()) return std::nullopt;
    if (m[0] == kSysex) return showControl(m);
    if (m.size() < 3) return std::nullopt;
    const int status = m[0] & 0xF0, channel = m[0] & 0x0F, number = m[1] & 0x7F,
              value = m[2] & 0x7F;
    MidiBinding pressed;
    if (status == 0x90 && value > 0) {
        pressed = {MidiBinding::Kind::Note, channel, number};
    } else if (status == 0xB0) {
        uint8_t& last = controllerValues[size_t(channel) * 128 + size_t(number)];
        const bool rose = last < kPressed && value >= kPressed;
        last = uint8_t(value);
        if (!rose) return std::nullopt;
        pressed = {MidiBinding::Kind::Controller, channel, number};
    } else {
        return std::nullopt;
    }
    if (learning) {
        bind(*learning, pressed);
        learning.reset();
        if (learned) *learned = true;
        return std::nullopt;
    }
    if (const auto command = bound(pressed)) return ShowCommand{*command};
    return std::nullopt;
}
