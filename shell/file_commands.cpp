// The File menu's cue file commands: Open Existing File, Backup/Save As, Quick Cue Check.
#include "dialogs.h"
#include "main_window.h"
#include "shared_state.h"
#include "text_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QStandardPaths>
#include <QTableWidget>

namespace {
QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Copies without ever overwriting; a failure raises the file error with its reason.
void copyFile(const QString& from, const QString& to) {
    QFile source(from);
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw CueFileError(
            QStringLiteral("Cannot copy %1 to %2: the file exists").arg(from, to).toStdString());
    if (!source.copy(to))
        throw CueFileError(QStringLiteral("Cannot copy %1 to %2: %3")
                               .arg(from, to, source.errorString())
                               .toStdString());
}
} // namespace

void TForm1::menOpenCueClick() {
    const QString path = ui.openFile(QStringLiteral("Select Cue file"),
                                     QStringLiteral("Cue Files (*.CUE)|*.CUE"), documentsFolder());
    if (path.isEmpty()) return;
    s.CueFileName = path;
    s.CueFileLoaded = false;
    Panel1->setEnabled(false);
    runFileCommand([&] {
        ReadCues(s.CueFileName);
        if (!s.CueFileLoaded) return;
        Panel1->setToolTip(QString());
        Panel1->setEnabled(true);
        setWindowTitle(QStringLiteral("Tambrel - using ") + QFileInfo(s.CueFileName).fileName());
        if (CueRecordCount(s.CueDataFile) > 0) {
            if (selectedRow() != 0) selectRow(0);
            CueListClicked();
        }
    });
}

void TForm1::BackupSaveasClick() {
    const bool withSounds =
        ui.askYesNo(QStringLiteral("Would you like to copy all the sound files as well?\rThe "
                                   "backup Cue File will be changed accordingly."));
    QString target =
        ui.saveFile(QStringLiteral("Backup File Location and Name"), documentsFolder());
    if (target.isEmpty()) return;
    target = TextBefore(QStringLiteral("\r"), target);
    if (target == s.CueFileName) {
        ui.showMessage(QStringLiteral("To be a backup, the new file must either have a different "
                                      "name or location. Please try again."));
        return;
    }
    setCursor(Qt::WaitCursor);
    runFileCommand([&] {
        CloseCueFile(s.CueDataFile);
        if (QFileInfo(target).isFile()) QFile::remove(target);
        copyFile(s.CueFileName, target);
        if (withSounds) {
            const QString folder = QFileInfo(target).absolutePath() + QLatin1Char('/');
            if (!OpenCueFile(s.CueDataFile, target))
                throw CueFileError(QStringLiteral("Cannot open %1").arg(target).toStdString());
            const int count = CueRecordCount(s.CueDataFile);
            for (int i = 0; i < count; ++i) {
                Cueline r = ReadCueRecord(s.CueDataFile, i);
                const QString source = s.codec->decode(r.CueFName);
                const QString destination = folder + QFileInfo(source).fileName();
                copyFile(source, destination);
                r.CueFName = s.codec->encode(destination, 255);
                WriteCueRecord(s.CueDataFile, i, r);
            }
        }
        ReadCues(s.CueFileName);
    });
    unsetCursor();
}

void TForm1::MenuItem7Click() {
    if (s.CueTable.cueCount() == 0) return;
    for (int i = 0; i <= s.LastCueIndex; ++i) {
        if (selectedRow() != i) selectRow(i);
        if (!QFileInfo(s.CueTable.get(CueRow::CueFName, i)).isFile()) {
            ui.showMessage(QStringLiteral("Sound file missing for Cue #") + QString::number(i + 1));
            Cuelist->setFocus();
        }
    }
}
