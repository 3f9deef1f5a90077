#pragma once
// The keys of the main window as data: which key runs which command. The window's key
// handling and the manual's key list both read this one table.
#include "show_command.h"

#include <QChar>
#include <QString>
#include <Qt>
#include <array>
#include <optional>

struct KeyBinding {
    int key; // a Qt::Key; kPlayKey: the play key that the settings choose
    CommandId command;
    const char* name; // the key as the operator reads it
    const char* does; // what it does
};

constexpr int kPlayKey = 0;

inline constexpr std::array kKeyTable{
    KeyBinding{kPlayKey, CommandId::Go, "Space (or Enter/Return, see Options ▸ Set \"Play\" Key)",
               "**GO**: play the current cue from its start"},
    KeyBinding{Qt::Key_Up, CommandId::Previous, "Up arrow", "select the previous cue"},
    KeyBinding{Qt::Key_Down, CommandId::Next, "Down arrow", "select the next cue"},
    KeyBinding{Qt::Key_Escape, CommandId::Panic, "Escape",
               "**Panic**: fade everything out over the panic time (1 s unless set); a second "
               "Escape within that time stops all at once"},
    KeyBinding{'A', CommandId::Pause, "A", "Pause"},
    KeyBinding{'E', CommandId::Resume, "E", "Resume (continue after a pause)"},
    KeyBinding{'F', CommandId::Fade, "F", "Fade the current cue out over its fade time"},
    KeyBinding{'P', CommandId::Go, "P", "Play"},
    KeyBinding{'R', CommandId::Rewind, "R",
               "Rewind (only while paused: back to the start, ready to play again)"},
    KeyBinding{'S', CommandId::Stop, "S", "Stop"},
    KeyBinding{'O', CommandId::FadeAll, "O",
               "Fade All: fade every slot out over Fade All's length"},
    KeyBinding{'X', CommandId::StopAll, "X", "Stop All at once"},
};

// The command of a letter key (its capital), if it has one.
std::optional<CommandId> LetterCommand(QChar letter);
// The command of a key that has no character (an arrow, Escape), if it has one.
std::optional<CommandId> NamedKeyCommand(int qtKey);
// The key list as a Markdown table, for the manual.
QString KeyTableMarkdown();
