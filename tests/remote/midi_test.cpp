/*
 * Tests how MidiMapping turns raw MIDI bytes into show actions: Show Control messages addressed to
 * this device, note and controller buttons that fire once per press, and controllers bound to an
 * output's level. Learning arms the mapping for one target, and the next message that fits becomes
 * its binding and fires nothing. A binding belongs to one target at a time, so binding or learning
 * it elsewhere moves it. Bindings round-trip as text and through RemoteSettings kept in
 * PrefsStore, where keys that do not fit are dropped on read.
 */
#include "midi_mapping.h"
#include "prefs_store.h"
#include "remote_settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a Show Control message: F0 7F, device, 02, command format, command, the cue as ASCII
// bytes, F7; msc(5, 0x10, 0x01, "12.5") gives F0 7F 05 02 10 01 '1' '2' '.' '5' F7.
Bytes msc(uint8_t device, uint8_t format, uint8_t command, const char* cue = "") {
    Bytes m{0xF0, 0x7F, device, 0x02, format, command};
    // Stops at the terminating null, so the default empty cue adds no bytes.
    for (const char* c = cue; *c; ++c)
        m.push_back(uint8_t(*c));
    m.push_back(0xF7);
    return m;
}

} // namespace

TEST(MidiShowControl, TakesSoundCommandsForThisDevice) {
    MidiMapping mapping;
    mapping.setDeviceId(5);
    // An empty `command` means take() must return nothing; `cue` is the expected cueNumber, and
    // "12.5" expects 12.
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
        // Asserting on presence first means `*c.command` below is read only when the case expects
        // a command.
        ASSERT_EQ(action.has_value(), c.command.has_value()) << c.what;
        if (!action) continue;
        EXPECT_EQ(action->id, *c.command) << c.what;
        EXPECT_EQ(action->cueNumber, c.cue) << c.what;
    }
}

// Status 0x91 is a note on channel 2 (low nibble 1, counted from 1), which is why the learned text
// reads "note 2 60" and 0x90 on channel 1 misses.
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

    // The controller fires again only after a 0: 127 fires, the next 127 and 100 are the same
    // press, 0 releases it, and 64 then counts as a new press.
    mapping.bind(CommandId::Stop, MidiBinding::fromText("cc 1 20"));
    EXPECT_EQ(mapping.take({0xB0, 20, 127})->id, CommandId::Stop);
    EXPECT_FALSE(mapping.take({0xB0, 20, 127})) << "held";
    EXPECT_FALSE(mapping.take({0xB0, 20, 100}));
    EXPECT_FALSE(mapping.take({0xB0, 20, 0}));
    EXPECT_EQ(mapping.take({0xB0, 20, 64})->id, CommandId::Stop);

    // Learning a binding that another command had moves it.
    mapping.learn(CommandId::Pause);
    // This learning press moves "note 2 60" from Go to Pause, leaving Go with no binding.
    mapping.take({0x91, 60, 100});
    EXPECT_EQ(mapping.binding(CommandId::Pause).text(), "note 2 60");
    EXPECT_EQ(mapping.binding(CommandId::Go).kind, MidiBinding::Kind::None);
}

TEST(MidiBindings, SettingsTexts) {
    // Kind words ignore case and extra spaces; channels run 1 to 16, numbers 0 to 127, and a
    // fourth field or an unknown kind such as "pc" gives Kind::None.
    for (const char* good : {"note 1 0", "cc 16 127", " Note  10 64 "}) {
        const MidiBinding b = MidiBinding::fromText(good);
        EXPECT_NE(b.kind, MidiBinding::Kind::None) << good;
        EXPECT_EQ(MidiBinding::fromText(b.text()), b) << good;
    }
    for (const char* bad : {"", "note", "note 0 60", "note 17 60", "cc 1 128", "pc 1 5",
                            "note one 60", "note 1 60 7"})
        EXPECT_EQ(MidiBinding::fromText(bad).kind, MidiBinding::Kind::None) << bad;
}

// Every value fires, repeats included, and maps 0..127 to 0..100 rounded to nearest: 64*100/127 ≈
// 50.4 → 50, 1 → 0.79 → 1, 126 → 99.2 → 99.
TEST(MidiFaders, AControllerBoundToAnOutputSetsItsLevelAtEveryValue) {
    MidiMapping mapping;
    mapping.bind(MidiTarget::outputLevel(2), MidiBinding::fromText("cc 3 7"));
    const struct {
        int value, level;
    } cases[] = {{0, 0}, {64, 50}, {127, 100}, {64, 50}, {1, 1}, {126, 99}, {126, 99}};
    for (const auto& c : cases) {
        // 0xB2 is a controller on channel 3, matching "cc 3 7".
        const auto action = mapping.take({0xB2, 7, uint8_t(c.value)});
        ASSERT_TRUE(action) << c.value;
        EXPECT_EQ(action->id, CommandId::OutputLevel) << c.value;
        EXPECT_EQ(action->outputNumber, 2) << c.value;
        EXPECT_EQ(action->level, c.level) << c.value;
    }
    EXPECT_FALSE(mapping.take({0xB0, 7, 100})) << "another channel";
    EXPECT_FALSE(mapping.take({0xB2, 8, 100})) << "another controller";
    EXPECT_FALSE(mapping.take({0x92, 7, 100})) << "the note of that number";
}

TEST(MidiFaders, ALevelTakesOnlyAController) {
    MidiMapping mapping;
    const MidiTarget level = MidiTarget::outputLevel(1);
    mapping.bind(level, MidiBinding::fromText("note 1 60"));
    EXPECT_EQ(mapping.binding(level).kind, MidiBinding::Kind::None);
    EXPECT_FALSE(level.takes(MidiBinding::fromText("note 1 60")));

    // A note does not end learning for a level; the controller that follows does, whatever its
    // value.
    mapping.learn(level);
    bool learned = true;
    EXPECT_FALSE(mapping.take({0x90, 60, 100}, &learned));
    EXPECT_FALSE(learned) << "a note is no fader";
    ASSERT_EQ(mapping.learningFor(), level);
    EXPECT_FALSE(mapping.take({0xB0, 20, 10}, &learned)) << "the learning move sets nothing";
    EXPECT_TRUE(learned) << "a controller at any value";
    EXPECT_EQ(mapping.binding(level).text(), "cc 1 20");
    EXPECT_FALSE(mapping.learningFor());

    // Only outputs 1 to 64 take a fader; a plain Select or an OutputLevel with no output is
    // refused both as a binding and for learning.
    for (const MidiTarget& bad :
         {MidiTarget::outputLevel(0), MidiTarget::outputLevel(65), MidiTarget(CommandId::Select),
          MidiTarget(CommandId::OutputLevel)}) {
        mapping.bind(bad, MidiBinding::fromText("cc 1 30"));
        EXPECT_EQ(mapping.binding(bad).kind, MidiBinding::Kind::None) << bad.outputNumber;
        mapping.learn(bad);
        EXPECT_FALSE(mapping.learningFor()) << bad.outputNumber;
    }
}

TEST(MidiFaders, AControllerIsBoundToOneThingOnly) {
    MidiMapping mapping;
    const MidiBinding cc = MidiBinding::fromText("cc 1 20");
    mapping.bind(CommandId::Go, cc);
    // Binding the controller to the fader takes it from Go.
    mapping.bind(MidiTarget::outputLevel(1), cc);
    EXPECT_EQ(mapping.binding(CommandId::Go).kind, MidiBinding::Kind::None);
    const auto moved = mapping.take({0xB0, 20, 127});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, CommandId::OutputLevel) << "the fader fires no button";

    mapping.learn(MidiTarget::outputLevel(3));
    mapping.take({0xB0, 20, 5});
    EXPECT_EQ(mapping.binding(MidiTarget::outputLevel(1)).kind, MidiBinding::Kind::None);
    EXPECT_EQ(mapping.binding(MidiTarget::outputLevel(3)), cc);

    mapping.learn(CommandId::Stop); // a button's press takes it back
    mapping.take({0xB0, 20, 127});
    EXPECT_EQ(mapping.binding(CommandId::Stop), cc);
    EXPECT_EQ(mapping.bindings().size(), 1u);
    // The 0 ends the learning press at 127, so the 127 after it is a new press.
    mapping.take({0xB0, 20, 0});
    EXPECT_EQ(mapping.take({0xB0, 20, 127})->id, CommandId::Stop);
}

TEST(MidiFaders, SettingsKeepEachOutputsControllerAndIgnoreTheRest) {
    QTemporaryDir dir;
    // Points user-scope native settings into the temporary directory, so the test reads and writes
    // no real preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    RemoteSettings written;
    written.midiBindings[CommandId::Go] = MidiBinding::fromText("note 1 60");
    written.midiBindings[MidiTarget::outputLevel(1)] = MidiBinding::fromText("cc 1 7");
    written.midiBindings[MidiTarget::outputLevel(64)] = MidiBinding::fromText("cc 16 127");
    {
        // Each PrefsStore lives in its own block, so it is destroyed before the next one is made.
        PrefsStore prefs;
        written.write(prefs);
        EXPECT_EQ(prefs.readString("Midi", "outputlevel64", ""), "cc 16 127");
        EXPECT_EQ(prefs.readString("Midi", "outputlevel2", "absent"), "absent")
            << "no key for a fader never bound";
        // Each of these keys must be ignored on read: a note for a fader, a value past 127,
        // outputs 0 and 65, a leading zero, no number, and a number that is not one.
        prefs.writeString("Midi", "outputlevel2", "note 1 61"); // a note is no fader
        prefs.writeString("Midi", "outputlevel3", "cc 1 128");
        prefs.writeString("Midi", "outputlevel0", "cc 1 8");
        prefs.writeString("Midi", "outputlevel65", "cc 1 9");
        prefs.writeString("Midi", "outputlevel01", "cc 1 10");
        prefs.writeString("Midi", "outputlevel", "cc 1 11");
        prefs.writeString("Midi", "outputlevelx", "cc 1 12");
    }
    RemoteSettings read;
    {
        PrefsStore prefs;
        read = RemoteSettings::read(prefs);
    }
    EXPECT_EQ(read.midiBindings, written.midiBindings);

    // A fader cleared is cleared in the settings too.
    read.midiBindings.erase(MidiTarget::outputLevel(1));
    {
        PrefsStore prefs;
        read.write(prefs);
    }
    PrefsStore prefs;
    // A cleared fader is written as an empty value rather than as a missing key.
    EXPECT_EQ(prefs.readString("Midi", "outputlevel1", "absent"), "");
    EXPECT_EQ(RemoteSettings::read(prefs).midiBindings, read.midiBindings);
}
