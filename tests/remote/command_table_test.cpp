// The command table: every command has one row, no key or name runs two commands, and an OSC
// message's arguments are read as the command's row says.
#include "command_table.h"
#include "osc_command.h"
#include "remote_command.h"

#include <gtest/gtest.h>
#include <set>

TEST(CommandTable, EveryCommandHasOneRowAndNoKeyOrNameRunsTwo) {
    std::set<int> ids, keys;
    std::set<QString> names;
    // Across the whole table, each row's id, name and named keys must be unique, and looking a row
    // up by id or by name must give that same row back.
    for (const CommandRow& row : kCommandTable) {
        EXPECT_TRUE(ids.insert(int(row.id)).second) << row.name;
        EXPECT_TRUE(names.insert(QString::fromLatin1(row.name)).second) << row.name;
        // This compares addresses, so CommandRowOf must return the table's own row.
        EXPECT_EQ(&CommandRowOf(row.id), &row) << row.name;
        EXPECT_EQ(CommandNamed(CommandName(row.id)), row.id) << row.name;
        for (const CommandKey& key : row.keys) {
            // Keys whose name is null are skipped and not checked for clashes.
            if (!key.name) continue;
            EXPECT_TRUE(keys.insert(key.key).second) << key.name;
        }
    }
    // The distinct ids must number OutputLevel's value plus one, the count of ids from 0 through
    // OutputLevel.
    EXPECT_EQ(ids.size(), size_t(CommandId::OutputLevel) + 1) << "a command without a row";
    EXPECT_EQ(KeyCommand(Qt::Key_Escape), CommandId::Panic);
    EXPECT_EQ(KeyCommand(Qt::Key_P), CommandId::Go);
    EXPECT_EQ(KeyCommand(Qt::Key_Z), std::nullopt);
    EXPECT_EQ(KeyCommand(kPlayKey), std::nullopt) << "the play key is the settings' own";
    // MIDI binds only what needs no argument: Select needs its cue, an output's level its
    // output and its level.
    const std::vector<CommandId> learnable = LearnableCommands();
    // Every row but two is learnable: Select and OutputLevel need arguments.
    EXPECT_EQ(learnable.size(), kCommandTable.size() - 2);
    EXPECT_EQ(std::count(learnable.begin(), learnable.end(), CommandId::Select), 0);
    EXPECT_EQ(std::count(learnable.begin(), learnable.end(), CommandId::OutputLevel), 0);
    // The Markdown rows show each argument's name in angle brackets after the OSC address.
    EXPECT_TRUE(OscCommandRowsMarkdown().contains("| `/tambrel/select <cue number>` |"));
    EXPECT_TRUE(
        OscCommandRowsMarkdown().contains("| `/tambrel/outputlevel <output number> <level>` |"));
}

TEST(CommandTable, OscArgumentsAreReadAsTheRowSays) {
    using Outcome = OscCommandReading::Outcome;
    // A row as a new command would add it: a cue, a level and a time.
    const CommandRow fadeTo{CommandId::Fade,
                            "fadeto",
                            "Fade to",
                            "",
                            {CommandArgument{CommandArgument::Kind::CueNumber, "cue"},
                             CommandArgument{CommandArgument::Kind::Level, "level"},
                             CommandArgument{CommandArgument::Kind::Seconds, "seconds"}},
                            {}};
    // Go takes no argument beyond a button state, and Select takes one cue number.
    const CommandRow& go = CommandRowOf(CommandId::Go);
    const CommandRow& select = CommandRowOf(CommandId::Select);
    // A button accepts nothing, 1 or 0.0 (its release); text or two values are refused. A cue
    // number may be an integer, a whole float or trimmed text, but not 0, a fraction or 2000000. A
    // level must not exceed 100, and a time must be a non-negative number.
    const struct {
        const char* what;
        const CommandRow& row;
        std::vector<QVariant> args;
        Outcome outcome;
        int cue;
    } cases[] = {
        {"go", go, {}, Outcome::Command, 0},
        {"a button pressed", go, {1}, Outcome::Command, 0},
        {"a button let go", go, {0.0}, Outcome::ButtonReleased, 0},
        {"text for a button", go, {QStringLiteral("1")}, Outcome::Refused, 0},
        {"two values for a button", go, {1, 1}, Outcome::Refused, 0},
        {"select 3", select, {3}, Outcome::Command, 3},
        {"select as a float", select, {3.0}, Outcome::Command, 3},
        {"select as text", select, {QStringLiteral(" 7 ")}, Outcome::Command, 7},
        {"select 0", select, {0}, Outcome::Refused, 0},
        {"select a fraction", select, {1.5}, Outcome::Refused, 0},
        {"select past any show", select, {2000000}, Outcome::Refused, 0},
        {"select nothing", select, {}, Outcome::Refused, 0},
        {"fade cue 2 to 40 over 2.5 s", fadeTo, {2, 40, 2.5}, Outcome::Command, 2},
        {"a level past 100", fadeTo, {2, 101, 2.5}, Outcome::Refused, 0},
        {"a negative time", fadeTo, {2, 40, -1.0}, Outcome::Refused, 0},
        {"a time that is no number", fadeTo, {2, 40, std::nan("")}, Outcome::Refused, 0},
        {"an argument short", fadeTo, {2, 40}, Outcome::Refused, 0},
    };
    // Only accepted commands carry an id and a cue number to check; refusals and releases stop
    // after the outcome.
    for (const auto& c : cases) {
        const OscCommandReading reading = ReadOscCommand(c.row, c.args);
        EXPECT_EQ(reading.outcome, c.outcome) << c.what;
        if (c.outcome != Outcome::Command) continue;
        EXPECT_EQ(reading.command.id, c.row.id) << c.what;
        EXPECT_EQ(reading.command.cueNumber, c.cue) << c.what;
    }
    // The table has no columns for level and seconds, so the fade case checks them on their own.
    const OscCommandReading fade = ReadOscCommand(fadeTo, {2, 40, 2.5});
    EXPECT_EQ(fade.command.level, 40);
    EXPECT_EQ(fade.command.seconds, 2.5);
}
