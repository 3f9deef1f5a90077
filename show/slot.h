#pragma once
// A slot: one of the two places where a cue's sound plays. The show has two, the "Normal"
// slot for ordinary cues and the "Background" slot for cues marked Background (a bed that
// goes on under the others); each plays one cue at a time.
#include "audio_engine.h"

#include <array>

constexpr int kNoCue = 99999;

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
    int cueIndex = kNoCue;
    bool loop = false;
    int fadeMs = 0;
    bool fadingOut = false; // a fade to silence runs on the channel: it ends by itself
    std::array<tambrel::audio::Handle, 5> eq{};
    tambrel::audio::Handle reverb = 0;
    EqParams eqParams;
    ReverbParams reverbParams;
};
