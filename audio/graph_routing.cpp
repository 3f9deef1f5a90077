/*
 * Works out, without asking the server, what the graph client needs: port names, connections to
 * make, and per-port sample buffers. Each channel's name is first fitted for the graph, then given
 * a numeric suffix if an earlier name already has it. Connections are either paired by index with
 * the physical ports or filtered from the stored list.
 */
#include "graph_routing.h"

#include <algorithm>

namespace tambrel::audio {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Colons become '-', then the name is cut to kMaxPortNameLength. A blank result is numbered from
// one, so channel 0 becomes "Output 1".
std::string fitForGraph(std::string name, int channel) {
    std::replace(name.begin(), name.end(), ':', '-');
    if (name.size() > kMaxPortNameLength) name.resize(kMaxPortNameLength);
    if (name.find_first_not_of(' ') == std::string::npos)
        name = "Output " + std::to_string(channel + 1);
    return name;
}

} // namespace

std::vector<std::string> GraphPortNames(const OutputLayout& layout) {
    std::vector<std::string> names;
    const int channels = ChannelCountOf(layout);
    for (int channel = 0; channel < channels; ++channel) {
        const std::string base = fitForGraph(ChannelNameOf(layout, channel), channel);
        std::string name = base;
        // Suffixes count up from 2 until unused, so a third "Phone" becomes "Phone 3".
        for (int n = 2; contains(names, name); ++n)
            name = base + " " + std::to_string(n);
        names.push_back(name);
    }
    return names;
}

std::vector<GraphConnection> GraphConnectionsToMake(const std::vector<std::string>& ours,
                                                    const std::vector<std::string>& physical,
                                                    const std::vector<std::string>& inputs,
                                                    const std::vector<GraphConnection>& stored) {
    std::vector<GraphConnection> made;
    if (stored.empty()) {
        // Pairs by index only: if either list is longer, its surplus entries stay unconnected.
        for (size_t i = 0; i < ours.size() && i < physical.size(); ++i)
            made.emplace_back(ours[i], physical[i]);
        return made;
    }
    // Stored order is kept, and a repeated stored pair is made only once.
    for (const GraphConnection& c : stored)
        if (contains(ours, c.first) && contains(inputs, c.second) &&
            std::find(made.begin(), made.end(), c) == made.end())
            made.push_back(c);
    return made;
}

void Deinterleave(const float* interleaved, size_t frames, size_t channels, float* const* ports,
                  size_t at) {
    for (size_t c = 0; c < channels; ++c) {
        float* out = ports[c] + at;
        const float* in = interleaved + c;
        // Frame f of channel c sits at f*channels + c. With 2 channels, frame 3 of the right
        // channel reads index 7.
        for (size_t f = 0; f < frames; ++f)
            out[f] = in[f * channels];
    }
}

} // namespace tambrel::audio
