// The "Cue List" group: Add, Insert, Edit and Delete.
#include "command_guard.h"
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "shared_state.h"
#include "show_controller.h"
#include "text_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <utility>

bool TForm1::runFileCommand(const std::function<void()>& body) {
    // The working cue file is made the file in use again before the error is shown.
    return RunCommand(ui, body, [this] {
        s.ReadingCues = false;
        ReadCues(s.CueFileName);
    });
}

void TForm1::openEditor() {
    Form4->disconnect(this);
    connect(Form4, &QDialog::finished, this, [this] { Cuelist->setFocus(); });
    Form4->open();
}

void TForm1::btnAddClick() {
    AddCue();
}

void TForm1::AddCue() {
    show_.stopTimeDisplay();
    Form4->showNewCue(QStringLiteral("Adding a new Cue"), Cuelist->rowCount() + 1, s.FadeDuration);
    openEditor();
}

void TForm1::btnInsertClick() {
    Form4->showNewCue(QStringLiteral("Inserting a new Cue"), selectedRow() + 1, s.FadeDuration);
    openEditor();
}

void TForm1::btnEditClick() {
    if (editorVisible()) return; // already open on the clicked cue
    Form4->setMode(QStringLiteral("Edit an existing Cue"), show_.currentCue() + 1);
    openEditor();
}

void TForm1::btnDeleteClick() {
    // Nothing selected (an empty list): the cue file is left alone.
    if (selectedRow() < 0 || Cuelist->rowCount() == 0 || !s.CueDataFile.isOpen()) return;
    // The cue the question names is the cue that goes.
    const int n = show_.currentCue() + 1;
    const QString question = QStringLiteral("Delete Cue #") + QString::number(n) + QLatin1Char('?');
    const QPoint at(x() + ScaleToScreen(80), y() + ScaleToScreen(80));
    if (!ui.askYesNo(question, at)) return;
    runFileCommand([&] {
        // A row the file does not hold (rows left from another show) is never cut.
        if (n - 1 >= CueRecordCount(s.CueDataFile)) {
            ui.showMessage(QStringLiteral("Cue #") + QString::number(n) +
                           QStringLiteral(" is not in the open cue file. Nothing was deleted."));
            return;
        }
        DeleteCueRecord(s.CueDataFile, n - 1);
        CloseCueFile(s.CueDataFile);
        clearCueList();
        ReadCues(s.CueFileName);
        show_.cueDeleted(n - 1);
        if (CueRecordCount(s.CueDataFile) > 0) {
            selectRow(n == 1 ? 0 : n - 2);
            CueListClicked();
        }
    });
}
