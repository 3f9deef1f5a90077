#pragma once
// What a client of the sound server's graph decides without the server: its ports' names
// (one per channel of the outputs' layout), the connections to make when it opens, and the
// move of the mix's interleaved frames into one buffer per port.
#include "audio_engine.h"
#include "output_layout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tambrel::audio {

// The longest port name we give (the graph's own limit is larger, with the client's name).
constexpr size_t kMaxPortNameLength = 64;

// One port name per channel, in channel order: the outputs' channel names ("Mains L",
// "Mains R", "Phone"), made fit for a graph: never empty, no ':' (it separates the client's
// name from the port's), at most kMaxPortNameLength bytes, and no two alike (a later one
// gets " 2", " 3"... on its end).
std::vector<std::string> GraphPortNames(const OutputLayout& layout);

// The connections to make as the ports appear, each (our port's name, the other port's
// full name). With nothing stored, channel i goes to the i-th physical playback port, and
// channels beyond those stay unconnected. Stored connections are made instead, those of them
// whose ports both still exist: `ours` are our port names, `inputs` every input port of the
// graph by full name.
std::vector<GraphConnection> GraphConnectionsToMake(const std::vector<std::string>& ours,
                                                    const std::vector<std::string>& physical,
                                                    const std::vector<std::string>& inputs,
                                                    const std::vector<GraphConnection>& stored);

// `frames` interleaved frames of `channels` samples each into `ports[c][at ...]`, one buffer
// per channel (real-time safe).
void Deinterleave(const float* interleaved, size_t frames, size_t channels, float* const* ports,
                  size_t at);

} // namespace tambrel::audio
