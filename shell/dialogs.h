#pragma once
// Every message box, question and file or folder dialog of the program goes through this
// interface: the application wires the Qt dialogs, tests wire a scripted double.
#include <QPoint>
#include <QString>
#include <optional>

class QWidget;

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
    virtual QString pickFolder(const QString& title, const QString& folder) = 0;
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
    QString pickFolder(const QString& title, const QString& folder) override;

  private:
    QWidget* owner() const;
    QWidget* parent_;
};
