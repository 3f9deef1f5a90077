#pragma once
// A slot: one of the places where a cue's sound plays (see slot_id.h), with the channel it
// plays and what the controller keeps of it.
#include "audio_engine.h"
#include "slot_id.h"

#include <array>
#include <optional>

struct EqParams {
    float centre = 0;    // Hz
    float bandwidth = 0; // semitones
    float gain = 0;      // dB
};

struct ReverbParams {
    float inputGain = 0; // dB
    float mix = 0;       // dB
    float time = 0;      // ms
    float hfRatio = 0;
};

struct Slot {
    tambrel::audio::Handle channel = 0;
    bool playing = false;
    std::optional<int> cueIndex; // none: no cue yet, or its cue was deleted
    bool loop = false;
    int output = 0; // the output its cue plays to (the show's outputs, from 0)
    int fadeMs = 0;
    bool fadingOut = false;  // a fade to silence runs on the channel: it ends by itself
    bool storedAnew = false; // its cue was stored while it played: GO loads the stored version
    // While fading out: the mix's frame where the fade ends and its curve, so that the next
    // item of a playlist goes on with the fade rather than starting at its faded level.
    int64_t fadeEndFrame = 0;
    tambrel::audio::GlideCurve fadeCurve = tambrel::audio::GlideCurve::Linear;
    std::array<tambrel::audio::Handle, 5> eq{};
    tambrel::audio::Handle reverb = 0;
    EqParams eqParams;
    ReverbParams reverbParams;
};
