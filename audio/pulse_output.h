#pragma once
// The system default output through the sound server's own protocol (PulseAudio, or
// PipeWire's PulseAudio service): a small server-side buffer, so that a GO is heard within
// milliseconds. One stream takes all the mix's channels (as many as the server takes in a
// stream, PA_CHANNELS_MAX; the rest are dropped): a stereo mix as the server's stereo, any
// other count on the sink's first channels in order.
#include "output.h"

#include <memory>

namespace tambrel::audio {

// Null when no sound server answers (the caller falls back to another way out).
std::unique_ptr<Output> openPulseOutput(int rate, Mixer& mixer);

} // namespace tambrel::audio
