/*
 * Each function reads the layout as one row of channels, with each bus taking its width after the
 * buses before it, so counts, first channels and names all come from summing widths in order.
 */
#include "output_layout.h"

namespace tambrel::audio {

OutputLayout DefaultOutputLayout() {
    return {OutputBus{"Mains", 2}};
}

int ChannelCountOf(const OutputLayout& layout) {
    int channels = 0;
    for (const OutputBus& bus : layout)
        channels += bus.width;
    return channels;
}

int FirstChannelOf(const OutputLayout& layout, int bus) {
    if (bus < 0 || size_t(bus) >= layout.size()) return -1;
    int first = 0;
    for (int i = 0; i < bus; ++i)
        first += layout[size_t(i)].width;
    return first;
}

std::string ChannelNameOf(const OutputLayout& layout, int channel) {
    for (const OutputBus& bus : layout) {
        // Channel 2 of Mains (2) and Phone (1): Mains does not hold it and leaves 0, so Phone,
        // being mono, names it "Phone"; a channel past the end gets an empty name.
        if (channel < bus.width) {
            if (bus.width == 1) return bus.name;
            return bus.name + (channel == 0 ? " L" : " R");
        }
        channel -= bus.width;
    }
    return {};
}

bool IsPlayableLayout(const OutputLayout& layout) {
    if (layout.empty()) return false;
    for (const OutputBus& bus : layout)
        if (bus.width != 1 && bus.width != 2) return false;
    return ChannelCountOf(layout) <= kMaxOutputChannels;
}

} // namespace tambrel::audio
