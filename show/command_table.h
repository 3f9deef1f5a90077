#pragma once
// Every command the operator can give, as one table: its name (in OSC addresses and the
// settings), its title, the arguments it takes and its keys. The key handling, the MIDI
// dialog and learning, the OSC server, Help ▸ Keys and the manual all read it, so a new
// command is a row here and an action of the show controller.
#include "show_command.h"

#include <QString>
#include <Qt>
#include <array>
#include <optional>
#include <span>

// An argument a command takes, in the order it takes them.
struct CommandArgument {
    enum class Kind { None, CueNumber, OutputNumber, Level, Seconds };
    Kind kind = Kind::None;
    const char* name = ""; // as the manual writes it: "cue number"
};

// A key of the main window and what the operator reads of it.
struct CommandKey {
    int key = 0; // a Qt::Key; kPlayKey: the play key the settings choose; 0: none
    const char* name = nullptr;
    const char* does = nullptr;
};

constexpr int kPlayKey = -1;
constexpr int kMaxCommandArguments = 3;

struct CommandRow {
    CommandId id;
    const char* name;    // "/tambrel/<name>" over OSC, and the MIDI settings key
    const char* title;   // as the operator reads it: "GO", "Fade All", ...
    const char* oscDoes; // what it does, for the manual's OSC table
    std::array<CommandArgument, kMaxCommandArguments> arguments{};
    std::array<CommandKey, 2> keys{};

    int argumentCount() const;
    // A command without arguments can be bound to a MIDI note or controller, and may carry
    // a button's value over OSC (a press runs it, a release is ignored).
    bool takesArguments() const { return argumentCount() > 0; }
};

// In the order the MIDI dialog and the manual list them.
inline constexpr std::array kCommandTable{
    CommandRow{CommandId::Go,
               "go",
               "GO",
               "GO (the Play button)",
               {},
               {CommandKey{kPlayKey, "Space (or Enter/Return, see Options ▸ Set \"Play\" Key)",
                           "**GO**: play the current cue from its start"},
                CommandKey{Qt::Key_P, "P", "Play"}}},
    CommandRow{CommandId::Stop,
               "stop",
               "Stop",
               "Stop, as its button",
               {},
               {CommandKey{Qt::Key_S, "S", "Stop"}}},
    CommandRow{CommandId::Pause,
               "pause",
               "Pause",
               "Pause, as its button",
               {},
               {CommandKey{Qt::Key_A, "A", "Pause"}}},
    CommandRow{CommandId::Resume,
               "resume",
               "Resume",
               "Resume, as its button",
               {},
               {CommandKey{Qt::Key_E, "E", "Resume (continue after a pause)"}}},
    CommandRow{CommandId::Rewind,
               "rewind",
               "Rewind",
               "Rewind, as its button",
               {},
               {CommandKey{Qt::Key_R, "R",
                           "Rewind (only while paused: back to the start, ready to play "
                           "again)"}}},
    CommandRow{CommandId::Fade,
               "fade",
               "Fade",
               "Fade, as its button",
               {},
               {CommandKey{Qt::Key_F, "F", "Fade the current cue out over its fade time"}}},
    CommandRow{
        CommandId::FadeAll,
        "fadeall",
        "Fade All",
        "Fade All",
        {},
        {CommandKey{Qt::Key_O, "O", "Fade All: fade every slot out over Fade All's length"}}},
    CommandRow{CommandId::StopAll,
               "stopall",
               "Stop All",
               "Stop All",
               {},
               {CommandKey{Qt::Key_X, "X", "Stop All at once"}}},
    CommandRow{CommandId::Panic,
               "panic",
               "Panic",
               "Panic, as the Escape key: a fade over the panic time, a second one within it "
               "stops all",
               {},
               {CommandKey{Qt::Key_Escape, "Escape",
                           "**Panic**: fade everything out over the panic time (1 s unless "
                           "set); a second Escape within that time stops all at once"}}},
    CommandRow{CommandId::Next,
               "next",
               "Next cue",
               "the Down arrow in the list",
               {},
               {CommandKey{Qt::Key_Down, "Down arrow", "select the next cue"}}},
    CommandRow{CommandId::Previous,
               "previous",
               "Previous cue",
               "the Up arrow in the list",
               {},
               {CommandKey{Qt::Key_Up, "Up arrow", "select the previous cue"}}},
    CommandRow{CommandId::Select,
               "select",
               "Select cue",
               "makes that cue current, as a click on it does",
               {CommandArgument{CommandArgument::Kind::CueNumber, "cue number"}},
               {}},
    CommandRow{CommandId::OutputLevel,
               "outputlevel",
               "Output level",
               "sets an output's fader (outputs numbered from 1 as Options ▸ Outputs lists "
               "them; level 0–100): every cue playing to it follows",
               {CommandArgument{CommandArgument::Kind::OutputNumber, "output number"},
                CommandArgument{CommandArgument::Kind::Level, "level"}},
               {}},
};

const CommandRow& CommandRowOf(CommandId command);
std::optional<CommandId> CommandNamed(const QString& name);
QString CommandName(CommandId command);
QString CommandTitle(CommandId command);

// The command of a key of the main window: a letter by its capital (Qt::Key_A..Qt::Key_Z)
// or a key without a character (an arrow, Escape). The play key is the settings' own.
std::optional<CommandId> KeyCommand(int qtKey);
// The key list and the OSC commands as Markdown, for Help ▸ Keys and the manual.
QString KeyTableMarkdown();
QString OscCommandRowsMarkdown();
