#include "midi_mapping.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes msc(uint8_t device, uint8_t format, uint8_t command, const char* cue = "") {
    Bytes m{0xF0, 0x7F, device, 0x02, format, command};
    for (const char* c = cue; *c; ++c)
        m.push_back(uint8_t(*c));
    m.push_back(0xF7);
    return m;
}

} // namespace

TEST(MidiShowControl, TakesSoundCommandsForThisDevice) {
    MidiMapping mapping;
    mapping.setDeviceId(5);
    const struct {
        const char* what;
        Bytes message;
        std::optional<CommandId> command;
        int cue;
    } cases[] = {
        {"GO", msc(5, 0x10, 0x01), CommandId::Go, 0},
        {"GO cue 12.5", msc(5, 0x10, 0x01, "12.5"), CommandId::Go, 12},
        {"STOP to all devices", msc(0x7F, 0x10, 0x02), CommandId::Stop, 0},
        {"RESUME in the all-types format", msc(5, 0x7F, 0x03), CommandId::Resume, 0},
        {"ALL_OFF", msc(5, 0x10, 0x08), CommandId::StopAll, 0},
        {"another device", msc(6, 0x10, 0x01), std::nullopt, 0},
        {"a lighting command", msc(5, 0x01, 0x01), std::nullopt, 0},
        {"an unknown command", msc(5, 0x10, 0x0B), std::nullopt, 0},
        {"no end", Bytes{0xF0, 0x7F, 5, 0x02, 0x10, 0x01, 0x00}, std::nullopt, 0},
        {"cut short", Bytes{0xF0, 0x7F, 5, 0xF7}, std::nullopt, 0},
        {"another universal message", Bytes{0xF0, 0x7E, 5, 0x06, 0x01, 0x00, 0xF7}, std::nullopt,
         0},
        {"empty", Bytes{}, std::nullopt, 0},
        {"a lone status byte", Bytes{0x90}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto action = mapping.take(c.message);
        ASSERT_EQ(action.has_value(), c.command.has_value()) << c.what;
        if (!action) continue;
        EXPECT_EQ(action->id, *c.command) << c.what;
        EXPECT_EQ(action->cueNumber, c.cue) << c.what;
    }
}

TEST(MidiBindings, LearnedNotesAndControllersFireOncePerPress) {
    MidiMapping mapping;
    EXPECT_FALSE(mapping.take({0x90, 60, 100}));
    mapping.learn(CommandId::Go);
    bool learned = false;
    EXPECT_FALSE(mapping.take({0x91, 60, 100}, &learned)) << "the learning press fires nothing";
    EXPECT_TRUE(learned);
    EXPECT_EQ(mapping.binding(CommandId::Go).text(), "note 2 60");
    EXPECT_EQ(mapping.take({0x91, 60, 90})->id, CommandId::Go);
    EXPECT_FALSE(mapping.take({0x91, 60, 0})) << "note on at velocity 0 is a release";
    EXPECT_FALSE(mapping.take({0x81, 60, 64}));
    EXPECT_FALSE(mapping.take({0x90, 60, 100})) << "another channel";

    mapping.bind(CommandId::Stop, MidiBinding::fromText("cc 1 20"));
    EXPECT_EQ(mapping.take({0xB0, 20, 127})->id, CommandId::Stop);
    EXPECT_FALSE(mapping.take({0xB0, 20, 127})) << "held";
    EXPECT_FALSE(mapping.take({0xB0, 20, 100}));
    EXPECT_FALSE(mapping.take({0xB0, 20, 0}));
    EXPECT_EQ(mapping.take({0xB0, 20, 64})->id, CommandId::Stop);

    // Learning a binding that another command had moves it.
    mapping.learn(CommandId::Pause);
    mapping.take({0x91, 60, 100});
    EXPECT_EQ(mapping.binding(CommandId::Pause).text(), "note 2 60");
    EXPECT_EQ(mapping.binding(CommandId::Go).kind, MidiBinding::Kind::None);
}

TEST(MidiBindings, SettingsTexts) {
    for (const char* good : {"note 1 0", "cc 16 127", " Note  10 64 "}) {
        const MidiBinding b = MidiBinding::fromText(good);
        EXPECT_NE(b.kind, MidiBinding::Kind::None) << good;
        EXPECT_EQ(MidiBinding::fromText(b.text()), b) << good;
    }
    for (const char* bad : {"", "note", "note 0 60", "note 17 60", "cc 1 128", "pc 1 5",
                            "note one 60", "note 1 60 7"})
        EXPECT_EQ(MidiBinding::fromText(bad).kind, MidiBinding::Kind::None) << bad;
}
