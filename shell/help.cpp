// The Help menu: the about window, the keys and the operator's manual.
#include "about_window.h"
#include "command_table.h"
#include "dialogs.h"
#include "main_window.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Whether the desktop knows a program for PDF files. Where the desktop's own tools are not
// there to ask, the hand-over itself tells.
bool PdfViewerAvailable() {
#if defined(Q_OS_LINUX)
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty())
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"),
                       QStringLiteral("application/pdf")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true; // slow to answer, not known to be missing
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}
} // namespace

void MainWindow::showAbout() {
    if (aboutWindow) aboutWindow->open();
}

// The key list, from the table the keys themselves are handled by. It stays open beside the
// main window without taking the keys from it.
void MainWindow::showKeys() {
    if (!keysWindow) {
        keysWindow = new QDialog(this);
        keysWindow->setObjectName(QStringLiteral("keysWindow"));
        keysWindow->setWindowTitle(QStringLiteral("Keys"));
        auto* text = new QTextBrowser(keysWindow);
        text->setObjectName(QStringLiteral("keysText"));
        text->setMarkdown(KeyTableMarkdown());
        (new QVBoxLayout(keysWindow))->addWidget(text);
        keysWindow->resize(620, 420);
    }
    keysWindow->show();
    keysWindow->raise();
}

void MainWindow::openManual() {
    openDocument(QStringLiteral("Tambrel.pdf"));
}

// Copies the manual to the temporary folder as "open.pdf" and hands it to the desktop's
// document viewer; no shell is involved, so no character of the path can change what runs.
void MainWindow::openDocument(const QString& fileName) {
    const QString source = ManualSourcePath(fileName);
    const QString target = TemporaryFolder() + QStringLiteral("/open.pdf");
    if (QFileInfo::exists(target)) QFile::remove(target);
    QFile manual(source);
    if (!manual.copy(target)) {
        ui.showMessage(
            QStringLiteral("Cannot open the manual %1: %2").arg(source, manual.errorString()));
        return;
    }
    if (!PdfViewerAvailable() || !QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        ui.showMessage(QStringLiteral("No PDF viewer is set up on this computer, so the manual "
                                      "cannot be shown here. Open it with any PDF reader:\n\r") +
                       QDir::toNativeSeparators(source));
}
