#pragma once
// One cue's settings: what its sound plays with. The editor's controls show these values;
// playback reads them from here.
#include "slot_id.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// What selects the next cue once a cue has started: its GO, nothing, or its end.
enum class AdvanceMode : uint8_t { NextAtGo, None, NextAtEnd };

struct CueSettings {
    QString soundFile;
    int startLeft = 100, startRight = 100; // levels 0..100
    int endLeft = 0, endRight = 0;         // the cross time's target levels
    int crossTenths = 0;                   // 0: no cross time
    bool loop = false;
    std::array<int, 5> eqGains{}; // dB, bands at 80, 250, 1000, 4000 and 8000 Hz
    int reverbMix = -20;          // -20 (none) .. 0
    int reverbTime = 0;           // ms
    int fadeTenths = 10;          // the fade's length, without its sign
    bool fadePrevious = false;    // the stored fade is negative: fade the other slot
    AdvanceMode advanceMode = AdvanceMode::None;
    // A damaged advance field plays as None, but the editor has always shown it elsewhere (at
    // GO for one that is no number, at the end for a number past the last mode).
    std::optional<AdvanceMode> damagedAdvanceShownAs;
    bool autoplay = false;
    SlotId slot = SlotId::Normal;

    AdvanceMode shownAdvance() const { return damagedAdvanceShownAs.value_or(advanceMode); }
    bool operator==(const CueSettings&) const = default;
};

// The equaliser's band centres, in Hz.
constexpr std::array<int, 5> kEqCentres = {80, 250, 1000, 4000, 8000};
// The ranges the editor offers for the equaliser's gains (dB), the reverb's mix and its time
// (ms). A stored number outside them (a damaged record, another tool) is read as the nearest
// end: playback never sees it.
constexpr int kEqGainMaxDb = 15;
constexpr int kReverbMixMin = -20, kReverbMixMax = 0;
constexpr int kReverbTimeMaxMs = 3000;
