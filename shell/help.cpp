// The Help menu: the about window and the operator's manual.
#include "about_window.h"
#include "dialogs.h"
#include "main_window.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

void TForm1::MenuItem5Click() {
    if (Form3) Form3->open();
}

void TForm1::MenuItem14Click() {
    OpenPDF(QStringLiteral("Tambrel.pdf"));
}

// Copies the manual to the temporary folder as "open.pdf" and hands it to the desktop's
// document viewer; no shell is involved, so no character of the path can change what runs.
void TForm1::OpenPDF(const QString& fileName) {
    const QString source = ManualSourcePath(fileName);
    const QString target = TemporaryFolder() + QStringLiteral("/open.pdf");
    if (QFileInfo::exists(target)) QFile::remove(target);
    QFile manual(source);
    if (!manual.copy(target)) {
        ui.showMessage(
            QStringLiteral("Cannot open the manual %1: %2").arg(source, manual.errorString()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}
