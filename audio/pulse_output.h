#pragma once
// The system default output through the sound server's own protocol (PulseAudio, or
// PipeWire's PulseAudio service): a small server-side buffer, so that a GO is heard within
// milliseconds.
#include "output.h"

#include <memory>

namespace tambrel::audio {

// Null when no sound server answers (the caller falls back to another way out).
std::unique_ptr<Output> openPulseOutput(int rate, Mixer& mixer);

} // namespace tambrel::audio
