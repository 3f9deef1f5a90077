#pragma once
// Every message box, question and file or folder dialog of the program goes through this
// interface: the application wires the Qt dialogs, tests wire a scripted double.
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

// A window that shows how far long work has come and offers Cancel. The work itself runs
// off the UI thread; the UI thread keeps the window up to date.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    virtual void setProgress(int permille) = 0;
    virtual bool cancelled() = 0;
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    virtual void showMessage(const QString& text) = 0;
    // Yes/No confirmation; `at` places the box's top-left corner, otherwise it is centred.
    virtual bool askYesNo(const QString& text, std::optional<QPoint> at = std::nullopt) = 0;
    // Empty when cancelled.
    virtual QString openFile(const QString& title, const QString& filter,
                             const QString& folder) = 0;
    virtual QString saveFile(const QString& title, const QString& folder) = 0;
    // A name for a file to be made: the dialog does not ask about an existing file (the
    // caller decides what an existing name means). Empty when cancelled.
    virtual QString newFile(const QString& title, const QString& filter, const QString& folder) = 0;
    virtual QString pickFolder(const QString& title, const QString& folder) = 0;
    virtual std::unique_ptr<ProgressView> showProgress(const QString& text) = 0;
};

// Dialogs that show nothing and answer No or nothing: for the program's tools that drive
// the windows without an operator (the manual's pictures, benchmarks).
class SilentDialogs : public DialogService {
  public:
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&, std::optional<QPoint>) override { return false; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&) override { return {}; }
    QString newFile(const QString&, const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    std::unique_ptr<ProgressView> showProgress(const QString&) override;
};

// The real dialogs, parented to a window.
class QtDialogService final : public DialogService {
  public:
    explicit QtDialogService(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text, std::optional<QPoint> at) override;
    QString openFile(const QString& title, const QString& filter, const QString& folder) override;
    QString saveFile(const QString& title, const QString& folder) override;
    QString newFile(const QString& title, const QString& filter, const QString& folder) override;
    QString pickFolder(const QString& title, const QString& folder) override;
    std::unique_ptr<ProgressView> showProgress(const QString& text) override;

  private:
    QWidget* owner() const;
    QWidget* parent_;
};
