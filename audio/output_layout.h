#pragma once
// The outputs the mix goes to: each a mono channel or a stereo pair, named, in order. The
// mix's channels are the outputs' channels one after another (a stereo output takes two), and
// that is also the order of the sound server's ports or of the stream's channels.
#include <string>
#include <vector>

namespace tambrel::audio {

struct OutputBus {
    std::string name; // "Mains", "Phone"
    int width = 2;    // 1: a mono channel, 2: a stereo pair
    bool operator==(const OutputBus&) const = default;
};
using OutputLayout = std::vector<OutputBus>;

// The most channels the mix goes to.
constexpr int kMaxOutputChannels = 64;

// One stereo output "Mains": the mix as it always was.
OutputLayout DefaultOutputLayout();
// The mix's channel count, and the first of output `bus`'s channels (-1 past the end).
int ChannelCountOf(const OutputLayout& layout);
int FirstChannelOf(const OutputLayout& layout, int bus);
// A channel's port name: "Mains L", "Mains R" for a pair, "Phone" for a mono output.
std::string ChannelNameOf(const OutputLayout& layout, int channel);
// Whether the mix can go to `layout`: at least one output, each 1 or 2 wide, and no more
// than kMaxOutputChannels channels in all.
bool IsPlayableLayout(const OutputLayout& layout);

} // namespace tambrel::audio
