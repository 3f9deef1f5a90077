// The "Cue List" group: Add, Insert, Edit and Delete.
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "shared_state.h"
#include "text_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <utility>

bool TForm1::runFileCommand(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        // The working cue file is made the file in use again before the error is shown.
        s.ReadingCues = false;
        try {
            ReadCues(s.CueFileName);
        } catch (const std::exception&) {
            // the error below says enough
        }
        ui.showMessage(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TForm1::openEditor() {
    Form4->disconnect(this);
    connect(Form4, &QDialog::finished, this, [this] { Cuelist->setFocus(); });
    Form4->open();
}

void TForm1::btnAddClick() {
    AddCue();
}

namespace {
// Filling the controls for a new cue is no operator's move: the locks keep their change
// handlers off the playing channel.
void newCueDefaults(SharedState& s, TForm4& e, int fadeDuration) {
    const bool fillLock = std::exchange(s.EditorFillLock, true);
    const bool sliderLock = std::exchange(s.SliderLock, true);
    e.Edit1->clear();
    e.Edit2->clear();
    e.Edit3->clear();
    e.slinked->setChecked(true);
    e.RXslider1->setValue(100);
    e.RXslider2->setValue(100);
    e.RXslider3->setValue(0);
    e.RXslider4->setValue(0);
    e.Mixtime->setText(QStringLiteral("0"));
    e.Fadetime->setText(QString::number(fadeDuration));
    for (QSlider* band : {e.slider1, e.slider2, e.slider3, e.slider4, e.slider5})
        band->setValue(0);
    e.reverb1->setValue(-20);
    e.reverb2->setValue(0);
    e.autoadvtb->setValue(1);
    e.autoadvtb->setToolTip(QStringLiteral("No"));
    e.autoplay->setChecked(false);
    e.Background->setChecked(false);
    e.Loop->setChecked(false);
    s.EditorFillLock = fillLock;
    s.SliderLock = sliderLock;
}
} // namespace

void TForm1::AddCue() {
    Timer1->stop();
    Form4->setWindowTitle(QStringLiteral("Adding a new Cue"));
    newCueDefaults(s, *Form4, s.FadeDuration);
    Form4->Cuenum->setText(QString::number(Cuelist->rowCount() + 1));
    openEditor();
}

void TForm1::btnInsertClick() {
    Form4->setWindowTitle(QStringLiteral("Inserting a new Cue"));
    newCueDefaults(s, *Form4, s.FadeDuration);
    Form4->Cuenum->setText(QString::number(selectedRow() + 1));
    openEditor();
}

void TForm1::btnEditClick() {
    if (editorVisible()) return; // already open on the clicked cue
    Form4->setWindowTitle(QStringLiteral("Edit an existing Cue"));
    Form4->Cuenum->setText(QString::number(s.CurrentCue + 1));
    openEditor();
}

void TForm1::btnDeleteClick() {
    // Nothing selected (an empty list): the cue file is left alone.
    if (selectedRow() < 0 || Cuelist->rowCount() == 0 || !s.CueDataFile.isOpen()) return;
    // The cue the question names is the cue that goes.
    const int n = s.CurrentCue + 1;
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
        CloseGapAt(s.CueDataFile, n - 1, s.LastCueIndex);
        CloseCueFile(s.CueDataFile);
        TForm4::ClearStringGrid(Cuelist);
        ReadCues(s.CueFileName);
        if (CueRecordCount(s.CueDataFile) > 0) {
            selectRow(n == 1 ? 0 : n - 2);
            CueListClicked();
        }
    });
}
