/*
 * Implements the dialog service on Qt widgets: each dialog is parented to the modal widget, the
 * active window or the set parent, in that order, and message texts have their line breaks
 * normalized before display. Filters written as description|patterns pairs are rewritten into Qt's
 * filter syntax, and progress goes to a modal dialog owned by the returned object.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace {
// The program's texts break lines with "\n\r" or a lone "\r"; the box shows each as one break.
QString displayed(const QString& text) {
    QString shown = text;
    // The pair goes first: replacing a lone "\r" first would turn "\n\r" into two breaks.
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}
} // namespace

// A dialog belongs to the window that asked for it: the open editor (modal) or the active
// window, so that closing it gives that window back, not the main window.
QWidget* QtDialogService::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // May be null when no parent was set and no window is active.
    return parent_;
}

void QtDialogService::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), displayed(text),
                    QMessageBox::Ok, owner());
    box.exec();
}

bool QtDialogService::askYesNo(const QString& text, std::optional<QPoint> at) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), displayed(text),
                    QMessageBox::Yes | QMessageBox::No, owner());
    // Pressing Enter picks No; any result but Yes returns false.
    box.setDefaultButton(QMessageBox::No);
    if (at) box.move(*at);
    return box.exec() == QMessageBox::Yes;
}

// Converts "Description|*.A;*.B|All|*.*" into Qt's "Description (*.A *.B);;All (*.*)".
static QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Patterns come from the item after each description; a trailing description with no patterns
    // is dropped, e.g. "A|*.a|B" gives "A (*.a)", and an empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString QtDialogService::openFile(const QString& title, const QString& filter,
                                  const QString& folder) {
    return QFileDialog::getOpenFileName(owner(), title, folder, qtFilter(filter));
}

QString QtDialogService::saveFile(const QString& title, const QString& folder) {
    return QFileDialog::getSaveFileName(owner(), title, folder);
}

QString QtDialogService::newFile(const QString& title, const QString& filter,
                                 const QString& folder) {
    return QFileDialog::getSaveFileName(owner(), title, folder, qtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtDialogService::pickFolder(const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(owner(), title, folder);
}

namespace {
class QtProgressView final : public ProgressView {
  public:
    QtProgressView(const QString& text, QWidget* owner)
        : dialog_(text, QStringLiteral("Cancel"), 0, 1000, owner) {
        dialog_.setWindowTitle(QApplication::applicationName());
        dialog_.setWindowModality(Qt::ApplicationModal);
        // Shown at once, and neither hidden nor reset on reaching 1000, so reaching the end does
        // not close it.
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
    }
    void setProgress(int permille) override { dialog_.setValue(permille); }
    bool cancelled() override { return dialog_.wasCanceled(); }

  private:
    QProgressDialog dialog_;
};
} // namespace

std::unique_ptr<ProgressView> QtDialogService::showProgress(const QString& text) {
    // The caller owns the view; the dialog lives as long as that object.
    return std::make_unique<QtProgressView>(text, owner());
}

std::unique_ptr<ProgressView> SilentDialogs::showProgress(const QString&) {
    // Never reports a cancel.
    struct Unseen : ProgressView {
        void setProgress(int) override {}
        bool cancelled() override { return false; }
    };
    return std::make_unique<Unseen>();
}
