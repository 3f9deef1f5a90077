#pragma once
// The about window: the product's name, its version and the maker's link.
#include <QDialog>

class QLabel;
class QPushButton;

class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AboutWindow(QWidget* parent = nullptr);

    void showVersion();
    static QString appVersion();
    void closePressed();
    void openMakerAddress();
    void makerLinkEntered();
    void makerLinkLeft();
    static QString makerAddress();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Controls (each named as its object)
    QLabel *backdrop, *productName, *productSuffix, *versionLabel, *makerLink;
    QPushButton* closeButton;
};

// Where the operator's manual lives next to the program: inside the bundle on macOS,
// in the install tree's share folder on Linux, or in the build tree.
QString ManualSourcePath(const QString& fileName);
// The temporary folder: TMP, else TMPDIR, else TEMP, else /tmp.
QString TemporaryFolder();
