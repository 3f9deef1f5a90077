#pragma once
// The slots a cue can play on: the "Normal" slot for ordinary cues and the "Background" slot
// for cues marked Background (a bed that goes on under the others). Each plays one cue at a
// time; a cue's stored "Background" field names its slot.
#include <array>
#include <cstddef>
#include <cstdint>

enum class SlotId : uint8_t { Normal, Background };
constexpr size_t kSlotCount = 2;
constexpr std::array<SlotId, kSlotCount> kAllSlots = {SlotId::Normal, SlotId::Background};

// The slot that Fade Previous fades: the one the cue does not play on.
constexpr SlotId otherSlot(SlotId slot) {
    return slot == SlotId::Normal ? SlotId::Background : SlotId::Normal;
}
