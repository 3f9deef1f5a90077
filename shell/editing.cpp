// The "Cue List" group: Add, Insert, Edit and Delete.
#include "command_guard.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <utility>

bool MainWindow::runFileCommand(const std::function<void()>& body) {
    // The working cue file is made the file in use again before the error is shown.
    return RunCommand(ui, body, [this] {
        document_.readFailed();
        readCues(cues_.fileName());
    });
}

void MainWindow::openEditor() {
    cueEditor->disconnect(this);
    connect(cueEditor, &CueEditor::closed, this, [this] {
        editorClosed_ = true;
        editGesture_ = false;
    });
    connect(cueEditor, &QDialog::finished, this, [this] { cueList->setFocus(); });
    cueEditor->open();
}

void MainWindow::addPressed() {
    addCue();
}

void MainWindow::addCue() {
    show_.stopTimeDisplay();
    cueEditor->showNewCue(EditorMode::Add, rowCount() + 1, show_.showSettings().fadeSeconds);
    openEditor();
}

void MainWindow::insertCue() {
    cueEditor->showNewCue(EditorMode::Insert, selectedRow() + 1, show_.showSettings().fadeSeconds);
    openEditor();
}

void MainWindow::editCue() {
    if (editorVisible()) return; // already open on the clicked cue
    cueEditor->setMode(EditorMode::Edit, show_.currentCue() + 1);
    openEditor();
}

void MainWindow::stepHistory(bool undo) {
    if (editorVisible() || !(undo ? cues_.canUndo() : cues_.canRedo())) return;
    runFileCommand([&] {
        // The current cue went with the step: the controller makes the one in its place ready.
        undo ? cues_.undo() : cues_.redo();
        insertButton->setEnabled(selectedRow() > 0);
    });
}

void MainWindow::deleteCue() {
    // Nothing selected (an empty list): the cue file is left alone.
    if (selectedRow() < 0 || rowCount() == 0 || !cues_.file().isOpen()) return;
    // The cue the question names is the cue that goes.
    const int n = show_.currentCue() + 1;
    const QString question = QStringLiteral("Delete Cue #") + QString::number(n) + QLatin1Char('?');
    const QPoint at(x() + ScaleToScreen(80), y() + ScaleToScreen(80));
    if (!ui.askYesNo(question, at)) return;
    runFileCommand([&] {
        // A row the file does not hold (rows left from another show) is never cut.
        if (!cues_.hasCue(n - 1)) {
            ui.showMessage(QStringLiteral("Cue #") + QString::number(n) +
                           QStringLiteral(" is not in the open cue file. Nothing was deleted."));
            return;
        }
        // The cue above (or the new first) is made ready, not started.
        cues_.deleteCue(n - 1);
        insertButton->setEnabled(selectedRow() > 0);
        cueList->setFocus();
    });
}
