#pragma once
// The mix as a client of the sound server's graph, through JACK's API (served by JACK and
// by PipeWire alike): one output port per channel of the outputs' layout, named after it,
// which patchbays show and route. The server's clock drives the mixing, at the server's rate.
#include "output.h"
#include "output_layout.h"

#include <memory>
#include <vector>

namespace tambrel::audio {

// The rate the graph's server runs at; 0 when none answers (none is ever started).
int GraphServerRate();

// Opens the client "Tambrel" with its ports and makes `connections` (see
// GraphConnectionsToMake); it mixes once started. Null with `error` set when no server
// answers (ErrDriver) or it runs at another rate than the mixer (ErrFormat).
std::unique_ptr<Output> openJackOutput(const OutputLayout& layout,
                                       const std::vector<GraphConnection>& connections,
                                       Mixer& mixer, int& error);

} // namespace tambrel::audio
