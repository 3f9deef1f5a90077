/*
 * Turns incoming MIDI messages into show commands and keeps the bindings that decide which
 * command. take sorts each message: system exclusive goes to showControl, note-ons to pressed, and
 * controllers to controller, which keeps each controller's last value to tell a fader's moves from
 * a button's press. While a target is being learned, the next suitable note or controller is bound
 * to it and runs nothing. bind keeps each binding on at most one target.
 */
#include "midi_mapping.h"

namespace {

constexpr uint8_t kSysex = 0xF0, kSysexEnd = 0xF7, kUniversalRealTime = 0x7F, kShowControl = 0x02;
constexpr uint8_t kSoundGeneral = 0x10, kAllFormats = 0x7F;
constexpr uint8_t kMscGo = 0x01, kMscStop = 0x02, kMscResume = 0x03, kMscAllOff = 0x08;
constexpr int kPressed = 64;

// A controller's value 0..127 as a level 0..100, rounded.
int levelOf(int value) {
    // Rounds value*100/127 to the nearest whole number: 127 gives 25527/254 = 100, 64 gives
    // 12927/254 = 50, and 0 gives 0.
    return (value * 200 + 127) / 254;
}

// The whole part of an MSC cue number ("12", "12.5"); 0 when there is none.
int cueNumberOf(const std::vector<uint8_t>& message, size_t from) {
    int number = 0;
    bool digits = false;
    for (size_t i = from; i < message.size(); ++i) {
        const uint8_t c = message[i];
        // Digits are read from `from` up to the first other byte, so "12.5" gives 12.
        if (c < '0' || c > '9') break;
        digits = true;
        number = number * 10 + (c - '0');
        // A number past 1000000 gives 0, which keeps the sum from overflowing int.
        if (number > 1000000) return 0;
    }
    return digits ? number : 0;
}

} // namespace

void MidiMapping::bind(const MidiTarget& target, MidiBinding b) {
    // A None binding unbinds the target.
    if (b.kind == MidiBinding::Kind::None) {
        bound_.erase(target);
        return;
    }
    // A binding the target does not take is ignored, and the old binding stays.
    if (!target.takes(b)) return;
    // Any other target holding the same note or controller loses it first, so one message never
    // runs two targets.
    std::erase_if(bound_, [&b](const auto& entry) { return entry.second == b; });
    bound_[target] = b;
}

MidiBinding MidiMapping::binding(const MidiTarget& target) const {
    const auto it = bound_.find(target);
    return it == bound_.end() ? MidiBinding() : it->second;
}

std::map<MidiTarget, MidiBinding> MidiMapping::bindings() const {
    return bound_;
}

void MidiMapping::bindAll(const std::map<MidiTarget, MidiBinding>& all) {
    // Entries go through bind, so those a target does not take are left out. When two targets
    // share a binding, the one later in map order keeps it.
    bound_.clear();
    for (const auto& [target, b] : all)
        bind(target, b);
}

void MidiMapping::learn(const MidiTarget& target) {
    // An invalid target cancels learning instead of waiting for a message.
    if (target.valid())
        learning = target;
    else
        learning.reset();
}

std::optional<MidiTarget> MidiMapping::bound(const MidiBinding& binding) const {
    for (const auto& [target, b] : bound_)
        if (b == binding) return target;
    return std::nullopt;
}

std::optional<ShowCommand> MidiMapping::showControl(const std::vector<uint8_t>& m) const {
    // F0 7F <device> 02 <format> <command> [cue number ...] F7
    if (m.size() < 7 || m[1] != kUniversalRealTime || m[3] != kShowControl || m.back() != kSysexEnd)
        return std::nullopt;
    // Only this device's id or the all-devices id, with sound-general or all formats, is answered.
    // m[0] is already F0, because take sends only such messages here.
    if (m[2] != deviceId && m[2] != kAllDevices) return std::nullopt;
    if (m[4] != kSoundGeneral && m[4] != kAllFormats) return std::nullopt;
    switch (m[5]) {
    case kMscGo:
        // Only Go carries a cue number, read from byte 6: F0 7F id 02 10 01 '1' '2' '.' '5' F7
        // gives Go 12.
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
    // learned is cleared first, so it is set only by a bind in this call.
    if (learned) *learned = false;
    if (m.empty()) return std::nullopt;
    if (m[0] == kSysex) return showControl(m);
    if (m.size() < 3) return std::nullopt;
    const int status = m[0] & 0xF0, channel = m[0] & 0x0F, number = m[1] & 0x7F,
              value = m[2] & 0x7F;
    // A note-on with velocity 0 is skipped, since MIDI uses it for a note's release. The masks
    // above keep the channel in 0..15 and the number and value in 0..127.
    if (status == 0x90 && value > 0)
        return pressed({MidiBinding::Kind::Note, channel, number}, learned);
    if (status == 0xB0) return controller(channel, number, value, learned);
    return std::nullopt;
}

std::optional<ShowCommand> MidiMapping::controller(int channel, int number, int value,
                                                   bool* learned) {
    const MidiBinding moved{MidiBinding::Kind::Controller, channel, number};
    // The index is channel*128+number, so channel 15, number 127 is 2047. rose is taken and last
    // updated before learning is checked, so the stored value stays current during learning.
    uint8_t& last = controllerValues[size_t(channel) * 128 + size_t(number)];
    const bool rose = last < kPressed && value >= kPressed;
    last = uint8_t(value);
    // A level being learned binds the first controller moved.
    if (learning && learning->isLevel()) {
        bind(*learning, moved);
        learning.reset();
        if (learned) *learned = true;
        return std::nullopt;
    }
    // A fader: every value it sends is the level.
    const std::optional<MidiTarget> target = bound(moved);
    // A controller bound to a level sends a level on every value, but not while any target is
    // being learned.
    if (!learning && target && target->isLevel()) {
        ShowCommand level(CommandId::OutputLevel);
        level.outputNumber = target->outputNumber;
        level.level = levelOf(value);
        return level;
    }
    // Otherwise a controller acts as a button only when it crosses 64 going up: 30 then 100
    // presses, 100 then 127 does not.
    if (!rose) return std::nullopt;
    return pressed(moved, learned);
}

std::optional<ShowCommand> MidiMapping::pressed(const MidiBinding& button, bool* learned) {
    if (learning) {
        if (learning->isLevel()) return std::nullopt; // a level waits for a controller
        // A note, or a controller that rose, becomes the learned command's binding and runs
        // nothing.
        bind(*learning, button);
        learning.reset();
        if (learned) *learned = true;
        return std::nullopt;
    }
    const std::optional<MidiTarget> target = bound(button);
    // Only command targets run on a press; a binding with no target gives nothing.
    if (target && !target->isLevel()) return ShowCommand{target->command};
    return std::nullopt;
}
