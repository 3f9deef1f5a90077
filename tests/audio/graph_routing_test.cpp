// What the graph output decides on its own: its ports' names, the connections it makes as
// it opens, and the move of the mix into one buffer per port, for layouts of many channels.
#include "graph_routing.h"

#include <gtest/gtest.h>

#include <array>

using namespace tambrel::audio;

namespace {

const OutputLayout kShow = {{"Mains", 2}, {"Phone", 1}, {"Monitors", 2}};
const std::vector<std::string> kPorts = {"Mains L", "Mains R", "Phone", "Monitors L", "Monitors R"};

std::vector<std::string> playback(int count) {
    std::vector<std::string> ports;
    for (int i = 1; i <= count; ++i)
        ports.push_back("system:playback_" + std::to_string(i));
    return ports;
}

} // namespace

TEST(GraphRouting, APortForEachChannelNamedAfterItsOutput) {
    EXPECT_EQ(GraphPortNames(kShow), kPorts);
    EXPECT_EQ(GraphPortNames(DefaultOutputLayout()),
              (std::vector<std::string>{"Mains L", "Mains R"}));
    EXPECT_TRUE(GraphPortNames({}).empty());
}

// Names the graph could not take, or that would make two ports alike, are made fit.
TEST(GraphRouting, PortNamesAreUniqueAndFitForTheGraph) {
    const OutputLayout odd = {
        {"Mains", 2}, {"Mains", 2}, {"FX: wet", 1}, {"", 1}, {std::string(100, 'x'), 1}};
    const auto names = GraphPortNames(odd);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "Mains L");
    EXPECT_EQ(names[2], "Mains L 2");
    EXPECT_EQ(names[3], "Mains R 2");
    EXPECT_EQ(names[4], "FX- wet");
    EXPECT_EQ(names[5], "Output 6");
    EXPECT_EQ(names[6], std::string(kMaxPortNameLength, 'x'));
}

// Nothing stored: channel i to the i-th physical playback port; channels beyond those
// stay unconnected, and physical ports beyond our channels stay free.
TEST(GraphRouting, ByDefaultTheChannelsGoInOrderToThePhysicalPorts) {
    const auto eight = GraphConnectionsToMake(kPorts, playback(8), playback(8), {});
    ASSERT_EQ(eight.size(), 5u);
    for (size_t i = 0; i < eight.size(); ++i)
        EXPECT_EQ(eight[i], GraphConnection(kPorts[i], playback(8)[i]));
    const auto three = GraphConnectionsToMake(kPorts, playback(3), playback(3), {});
    EXPECT_EQ(three, (std::vector<GraphConnection>{{"Mains L", "system:playback_1"},
                                                   {"Mains R", "system:playback_2"},
                                                   {"Phone", "system:playback_3"}}));
    EXPECT_TRUE(GraphConnectionsToMake(kPorts, {}, {}, {}).empty());
}

// A stored routing is made instead, except where one of its ports is gone (our output
// removed from the layout, the other client not running).
TEST(GraphRouting, AStoredRoutingIsMadeWhereItsPortsStillExist) {
    std::vector<std::string> inputs = playback(8);
    inputs.emplace_back("recorder:in_1");
    const std::vector<GraphConnection> stored = {
        {"Mains L", "system:playback_7"}, {"Mains R", "system:playback_8"},
        {"Mains R", "recorder:in_1"},     {"Phone", "headphones:in"},
        {"Sub", "system:playback_3"},     {"Mains L", "system:playback_7"}};
    const auto made = GraphConnectionsToMake(kPorts, playback(8), inputs, stored);
    EXPECT_EQ(made, (std::vector<GraphConnection>{{"Mains L", "system:playback_7"},
                                                  {"Mains R", "system:playback_8"},
                                                  {"Mains R", "recorder:in_1"}}));
}

TEST(GraphRouting, InterleavedFramesGoOneChannelToEachPort) {
    constexpr size_t kChannels = 5, kFrames = 7, kAt = 3;
    std::array<float, kChannels * kFrames> mix{};
    for (size_t f = 0; f < kFrames; ++f)
        for (size_t c = 0; c < kChannels; ++c)
            mix[f * kChannels + c] = float(c * 100 + f);
    std::array<std::array<float, kAt + kFrames>, kChannels> ports{};
    std::array<float*, kChannels> buffers{};
    for (size_t c = 0; c < kChannels; ++c) {
        ports[c].fill(-1.0f);
        buffers[c] = ports[c].data();
    }
    Deinterleave(mix.data(), kFrames, kChannels, buffers.data(), kAt);
    for (size_t c = 0; c < kChannels; ++c) {
        for (size_t f = 0; f < kAt; ++f)
            EXPECT_EQ(ports[c][f], -1.0f) << "before the offset: untouched";
        for (size_t f = 0; f < kFrames; ++f)
            EXPECT_EQ(ports[c][kAt + f], float(c * 100 + f)) << c << " " << f;
    }
}
