// The editor's field handlers: the file fields, drops, the advance track bar, wheels.
#include "code_page.h"
#include "command_guard.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "playlist_reader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace {
constexpr int kMaxPath = 255;
}

void CueEditor::setSoundFileName(const QString& path) {
    soundFileName_ = path.left(kMaxPath);
}

// The path's length counts in the cue file's code page, where a character may take two
// bytes: a path that does not fit is refused, never stored cut.
bool CueEditor::soundPathFits(const QString& path) {
    if (cues_.codec().encodedLength(path) <= kMaxPath) return true;
    ui.showMessage(
        QStringLiteral("Cue file path and name is too long (>255 letters). Please shorten it."));
    return false;
}

// A path with characters the cue file's code page cannot hold would come back with "?" in
// their place, and the cue could never find its file.
bool CueEditor::soundPathStorable(const QString& path) {
    if (cues_.codec().canHold(path)) return true;
    ui.showMessage(QStringLiteral("The cue file cannot store some characters of this sound "
                                  "file's path:\n\r") +
                   path + QStringLiteral("\n\rPlease rename the file or its folder."));
    return false;
}

// The folder part keeps its trailing separator; a bare name leaves the folder empty.
void CueEditor::fillFileFields() {
    const int cut = int(soundFileName_.lastIndexOf(QLatin1Char('/'))) + 1;
    soundFileEdit->setText(soundFileName_.mid(cut));
    soundPathEdit->setText(soundFileName_.left(cut));
    soundFileEdit->setToolTip(soundFileName_);
    // A playlist has no one picture.
    waveformView->showFile(PlaylistReader::isPlaylist(soundFileName_) ? QString() : soundFileName_);
}

// The picker opens where the cue's file is, else beside the show, else in the Music folder.
QString CueEditor::pickerFolder() const {
    for (const QString& path : {soundFileName_, cues_.fileName()}) {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (!path.isEmpty() && folder.isDir()) return folder.absoluteFilePath();
    }
    return dialogFolder;
}

void CueEditor::browseSoundFile() {
    const QString picked = ui.openFile(dialogTitle, dialogFilter, pickerFolder());
    if (!picked.isEmpty() && !soundPathFits(picked)) {
        soundFileEdit->clear();
        soundPathEdit->clear();
        return;
    }
    if (!picked.isEmpty()) soundFileName_ = picked;
    fillFileFields();
}

void CueEditor::soundFileDropped(const QString& droppedPath) {
    if (droppedPath.isEmpty() || !soundPathFits(droppedPath)) return;
    setSoundFileName(droppedPath);
    fillFileFields();
}

void CueEditor::advanceChanged() {
    static const char* hints[] = {"at Start", "No", "at End"};
    const int v = advanceSlider->value();
    if (v >= 0 && v <= 2) advanceSlider->setToolTip(QLatin1String(hints[v]));
    cueChanged_ = true;
}

namespace {
// The first dropped item that is a file (a folder or a text drop carries none).
QString droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
    return QString();
}
} // namespace

bool CueEditor::eventFilter(QObject* watched, QEvent* e) {
    bool handled = false;
    RunCommand(ui, [&] { handled = filterEvent(watched, e); });
    return handled || QDialog::eventFilter(watched, e);
}

// Field selection on entry, the sliders' wheel and dropped sound files; true when handled.
bool CueEditor::filterEvent(QObject* watched, QEvent* e) {
    auto* line = qobject_cast<QLineEdit*>(watched);
    auto* slider = qobject_cast<QSlider*>(watched);
    switch (e->type()) {
    case QEvent::FocusIn:
        if (line) QTimer::singleShot(0, line, &QLineEdit::selectAll);
        break;
    case QEvent::MouseButtonRelease:
        if (line == crossTimeEdit || line == fadeTimeEdit) line->selectAll();
        break;
    case QEvent::Wheel:
        // One notch of 120 moves one step; a part of a notch moves nothing.
        if (slider) { // the level sliders and the advance track bar
            slider->setValue(slider->value() +
                             static_cast<QWheelEvent*>(e)->angleDelta().y() / 120);
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (line == soundFileEdit || line == soundPathEdit) {
            auto* drag = static_cast<QDropEvent*>(e);
            line->setCursor(Qt::ArrowCursor);
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    case QEvent::Drop:
        if (line == soundFileEdit || line == soundPathEdit) {
            soundFileDropped(droppedFile(static_cast<QDropEvent*>(e)->mimeData()));
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
