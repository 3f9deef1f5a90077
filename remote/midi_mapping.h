#pragma once
// What a MIDI message asks of the show: MIDI Show Control (GO, STOP, RESUME and ALL_OFF for
// this program's device id, or for all devices; sound or all command formats) and the note or
// controller that the operator bound to a command. Notes count when struck (velocity above
// 0); a controller when it rises from below half way to half way or more, as a button's
// press sends it, so a held button or a fader fires once. A controller bound to an output's
// level is a fader instead: each value it sends, 0..127, sets the level 0..100.
#include "midi_binding.h"
#include "remote_command.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class MidiMapping {
  public:
    static constexpr int kAllDevices = 0x7F;
    void setDeviceId(int id) { deviceId = id & 0x7F; }
    int device() const { return deviceId; }
    // Binds `target` (and no other target any more) to `binding`. Refused for an invalid
    // target, and for a note on an output's level.
    void bind(const MidiTarget& target, MidiBinding binding);
    MidiBinding binding(const MidiTarget& target) const;
    // Every target bound, and all bindings at once (what is not in `all` is unbound).
    std::map<MidiTarget, MidiBinding> bindings() const;
    void bindAll(const std::map<MidiTarget, MidiBinding>& all);

    // The next note or controller received is bound to `target` (and no longer to another);
    // an output's level waits for a controller.
    void learn(const MidiTarget& target);
    void stopLearning() { learning.reset(); }
    std::optional<MidiTarget> learningFor() const { return learning; }

    // What one complete MIDI message asks; when learning, the message's note or controller is
    // bound instead (and `learned` says so).
    std::optional<ShowCommand> take(const std::vector<uint8_t>& message, bool* learned = nullptr);

  private:
    std::optional<ShowCommand> showControl(const std::vector<uint8_t>& message) const;
    std::optional<ShowCommand> controller(int channel, int number, int value, bool* learned);
    std::optional<ShowCommand> pressed(const MidiBinding& button, bool* learned);
    std::optional<MidiTarget> bound(const MidiBinding& binding) const;
    int deviceId = 0;
    std::map<MidiTarget, MidiBinding> bound_;
    std::optional<MidiTarget> learning;
    std::array<uint8_t, 16 * 128> controllerValues{};
};
