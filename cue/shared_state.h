#pragma once
// The program's shared state: one object owned by the application and handed to every
// window by reference. Names follow the show's vocabulary.
#include "code_page.h"
#include "cue_file.h"
#include "cue_table.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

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

struct SharedState {
    // Cue data
    CueTextTable CueTable;
    CueStateList CueState;
    int LastCueIndex = 0;
    CueFileHandle CueDataFile;
    std::unique_ptr<LegacyCodec> codec = std::make_unique<LegacyCodec>();

    // Shell
    QString CueFileName;
    bool CueFileLoaded = false;
    bool ReadingCues = false;
    bool EditorClosed = false;
    int FadeDuration = 10;
    int PlayKey = 32;
    int OutputDevice = 1;
    bool CtrlHeld = false;

    // Editor
    bool EditorActive = false;
    bool CueChanged = false;
    QString SoundFileName;

    // Slots
    uint32_t NormalChannel = 0;
    uint32_t BackgroundChannel = 0;
    uint32_t CurrentChannel = 0;
    bool NormalPlaying = false;
    bool BackgroundPlaying = false;
    int NormalCueIndex = kNoCue;
    int BackgroundCueIndex = kNoCue;
    bool NormalLoop = false;
    bool BackgroundLoop = false;
    int NormalFadeMs = 0;
    int BackgroundFadeMs = 0;
    std::array<uint32_t, 12> FxHandles{};
    EqParams NormalEqParams, BackgroundEqParams;
    ReverbParams NormalReverbParams, BackgroundReverbParams;
    bool IsBackground = false;
    int FxBase = 0;
    int CurrentCue = 0;
    bool SliderLock = false;
    bool EditorFillLock = false;

    // The last parsed cue
    int CueFadeMs = 0;
    bool FadePrevious = false;
    bool AutoplayCue = false;
    QString AdvanceMode;
    int CrossTime = 0;
    int CrossDurationMs = 0;
    bool CrossActive = false;
    int CrossElapsed = 0;
    // The running cross time: when it began and the levels the sliders end on.
    std::chrono::steady_clock::time_point CrossStarted;
    int CrossEndLeft = 0, CrossEndRight = 0;
    bool ModuleLoaded = false;
    bool PlaylistCue = false;
    int CueLengthSecs = 0;
};
