// Keyboard and mouse: the play key, the letter keys, the arrows, the Control latch, and the
// right-click or Shift-click that opens a cue in the editor.
#include "command_guard.h"
#include "command_table.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "main_menu.h"
#include "main_window.h"
#include "show_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QSlider>
#include <QTableView>
#include <QWheelEvent>

namespace {

// The key as the handlers take it: Qt's, with the keypad's Enter as Return.
int keyCode(const QKeyEvent* e) {
    return e->key() == Qt::Key_Enter ? int(Qt::Key_Return) : e->key();
}

bool isArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down;
}

// The command of a letter key (its capital), if it has one.
std::optional<CommandId> LetterCommand(QChar letter) {
    return letter >= QLatin1Char('A') && letter <= QLatin1Char('Z') ? KeyCommand(letter.unicode())
                                                                    : std::nullopt;
}

// The list's arrow keys as the command table binds them.
std::optional<CommandId> ArrowCommand(int key) {
    return isArrow(key) ? KeyCommand(key) : std::nullopt;
}

// Escape and the like: a command wherever the keys reach the window, the list included.
std::optional<CommandId> WindowKeyCommand(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() <= 0xff) return std::nullopt;
    return KeyCommand(e->key());
}

QChar keyChar(const QKeyEvent* e) {
    return e->text().isEmpty() ? QChar() : e->text().at(0);
}

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* e) {
    return e->modifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

void MainWindow::levelSteps(int key) {
    if (key == Qt::Key_Down) {
        if (levelLeft->value() >= 5) levelLeft->setValue(levelLeft->value() - 5);
        if (!levelsLinked->isChecked() && levelRight->value() >= 5)
            levelRight->setValue(levelRight->value() - 5);
    } else if (key == Qt::Key_Up) {
        if (levelLeft->value() <= 95) levelLeft->setValue(levelLeft->value() + 5);
        if (!levelsLinked->isChecked() && levelRight->value() <= 95)
            levelRight->setValue(levelRight->value() + 5);
    }
}

bool MainWindow::letterCommand(QChar letter) {
    const std::optional<CommandId> command = LetterCommand(letter);
    if (command) run({*command});
    return command.has_value();
}

// One key press starts one command, even where it is known by code and by character.
void MainWindow::windowKeyDown(int key, QChar ch, Qt::KeyboardModifiers shift) {
    bool played = false;
    if (key == show_.showSettings().playKey) {
        run({CommandId::Go});
        played = true;
    }
    if (ch == QLatin1Char(' ') && !played) {
        run({CommandId::Go});
        played = true;
    }
    if ((key != Qt::Key_P || !played) && key >= Qt::Key_A && key <= Qt::Key_Z)
        letterCommand(QChar(key));
    if (controlLatched_)
        levelSteps(key);
    else if (shift == Qt::ControlModifier)
        controlLatched_ = true;
}

void MainWindow::windowKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (!isArrow(key) && controlLatched_ && shift == Qt::ControlModifier) controlLatched_ = false;
}

void MainWindow::cueListKeyDown(int key, QChar ch, Qt::KeyboardModifiers shift) {
    editGesture_ = shift == Qt::ShiftModifier;
    if (editGesture_) return;
    if (key == show_.showSettings().playKey) run({CommandId::Go});
    letterCommand(ch);
    if (controlLatched_)
        levelSteps(key);
    else if (shift == Qt::ControlModifier)
        controlLatched_ = true;
    if (const std::optional<CommandId> command = ArrowCommand(key)) run({*command});
}

void MainWindow::cueListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers) {
    if (!editGesture_) editGesture_ = button == Qt::RightButton;
}

void MainWindow::cueListMouseUp(Qt::KeyboardModifiers, int y) {
    if (!editGesture_) return;
    const int row = cueList->rowAt(y); // -1 below the last row
    if (row < 0) return;
    chooseCue(row);
    editCue();
}

// Undo and Redo by their keys, also where the menu's shortcut does not see them (the window
// has the keys without being the active window, as after a message box closed).
bool MainWindow::historyKey(const QKeyEvent* e) {
    const QKeySequence pressed(e->keyCombination());
    for (QAction* step : {menu->undoAction(), menu->redoAction()})
        if (step->shortcut() == pressed) {
            if (step->isEnabled()) step->trigger();
            return true;
        }
    return false;
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat() && !isArrow(keyCode(e))) return;
    if (historyKey(e)) return;
    if (const std::optional<CommandId> command = WindowKeyCommand(e)) {
        run({*command});
        return;
    }
    RunCommand(ui, [&] { windowKeyDown(keyCode(e), keyChar(e), modifiersOf(e)); });
}

void MainWindow::keyReleaseEvent(QKeyEvent* e) {
    RunCommand(ui, [&] { windowKeyUp(keyCode(e), modifiersOf(e)); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    bool handled = false;
    const bool finished = RunCommand(ui, [&] { handled = filterEvent(watched, e); });
    // A key whose command failed goes no further either.
    return handled || (!finished && watched == cueList) || QMainWindow::eventFilter(watched, e);
}

// The list's keys and mouse and the level sliders' wheel; true when handled here.
bool MainWindow::filterEvent(QObject* watched, QEvent* e) {
    if (watched == cueList && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int code = keyCode(k);
        // A held key repeats only the arrows: a GO key held a moment too long must not
        // restart the cue again and again.
        if (k->isAutoRepeat() && !isArrow(code)) return true;
        if (historyKey(k)) return true;
        if (const std::optional<CommandId> command = WindowKeyCommand(k)) {
            run({*command});
            return true;
        }
        const QChar ch = keyChar(k);
        const bool wasLatched = controlLatched_;
        cueListKeyDown(code, ch, modifiersOf(k));
        // With Shift held the list's handler stops, and the key goes on to the window's.
        if (modifiersOf(k) == Qt::ShiftModifier && !editorVisible()) {
            windowKeyDown(code, ch, modifiersOf(k));
            return true;
        }
        // A key the list acted on goes no further: the list's own arrow navigation would move
        // the selection a second time, and the window's handler would run the command again.
        const bool playKey = code == show_.showSettings().playKey;
        const bool commandLetter = LetterCommand(ch).has_value();
        const bool arrow = isArrow(code);
        const bool latchedNow = !wasLatched && controlLatched_;
        if (editGesture_ || playKey || commandLetter || arrow || latchedNow) return true;
        // A lower-case letter, or Space while Enter/Return is the play key: the window's
        // handler reacts (the list's own search must not swallow them).
        if ((code >= Qt::Key_A && code <= Qt::Key_Z) || ch == QLatin1Char(' ')) {
            windowKeyDown(code, ch, modifiersOf(k));
            return true;
        }
        // Any other key stops here: the grid's own type-to-search and paging would move the
        // highlight away from the cue that Play, Edit and Delete act on.
        return true;
    }
    if ((watched == levelLeft || watched == levelRight) && e->type() == QEvent::Wheel) {
        auto* slider = static_cast<QSlider*>(watched);
        slider->setValue(slider->value() + static_cast<QWheelEvent*>(e)->angleDelta().y() / 120);
        return true;
    }
    if (watched == cueList->viewport()) {
        if (filterDrop(e)) return true;
        const bool mouse = e->type() == QEvent::MouseButtonPress ||
                           e->type() == QEvent::MouseButtonRelease ||
                           e->type() == QEvent::MouseButtonDblClick;
        auto* m = mouse ? static_cast<QMouseEvent*>(e) : nullptr;
        if (e->type() == QEvent::MouseButtonPress) {
            cueListMouseDown(m->button(), m->modifiers());
        } else if (e->type() == QEvent::MouseButtonRelease && editGesture_) {
            cueListMouseUp(m->modifiers(), int(m->position().y()));
            return true; // handled here: no second opening through the cell click
        }
        // A click below the last row selects nothing: the highlight stays on the current cue.
        if (m && cueList->rowAt(int(m->position().y())) < 0) return true;
    }
    return false;
}
