#pragma once
// What a MIDI message asks of the show: MIDI Show Control (GO, STOP, RESUME and ALL_OFF for
// this program's device id, or for all devices; sound or all command formats) and the note or
// controller that the operator bound to a command. Notes count when struck (velocity above
// 0); a controller when it rises from below half way to half way or more, as a button's
// press sends it, so a held button or a fader fires once.
#include "remote_command.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct MidiBinding {
    enum class Kind { None, Note, Controller };
    Kind kind = Kind::None;
    int channel = 0; // 0..15
    int number = 0;  // 0..127
    bool operator==(const MidiBinding&) const = default;
    // As the settings keep it: "note <channel 1-16> <number>", "cc <channel> <number>" or "".
    QString text() const;
    static MidiBinding fromText(const QString& text); // Kind::None when it makes no sense
};

class MidiMapping {
  public:
    static constexpr int kAllDevices = 0x7F;
    void setDeviceId(int id) { deviceId = id & 0x7F; }
    int device() const { return deviceId; }
    void bind(CommandId command, MidiBinding binding);
    MidiBinding binding(CommandId command) const;

    // The next note or controller received is bound to `command` (and no longer to another).
    void learn(CommandId command) { learning = command; }
    void stopLearning() { learning.reset(); }
    std::optional<CommandId> learningFor() const { return learning; }

    // What one complete MIDI message asks; when learning, the message's note or controller is
    // bound instead (and `learned` says so).
    std::optional<ShowCommand> take(const std::vector<uint8_t>& message, bool* learned = nullptr);

  private:
    std::optional<ShowCommand> showControl(const std::vector<uint8_t>& message) const;
    std::optional<CommandId> bound(const MidiBinding& pressed) const;
    int deviceId = 0;
    std::map<CommandId, MidiBinding> bindings;
    std::optional<CommandId> learning;
    std::array<uint8_t, 16 * 128> controllerValues{};
};
