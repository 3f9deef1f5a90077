#pragma once
// The about window: the product's name, its version and the maker's link.
#include <QDialog>

class QLabel;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
    QLabel *ImageControl1, *Label1, *Label4, *Label3, *Label2;
    QPushButton* Button1;

    void FormCreate();
    static QString GetAppVersionStr();
    void Button1Click();
    void Label2Click();
    void Label2MouseEnter();
    void Label2MouseLeave();
    static QString makerAddress();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Where the operator's manual lives next to the program: inside the bundle on macOS,
// in the install tree's share folder on Linux, or in the build tree.
QString ManualSourcePath(const QString& fileName);
// The temporary folder: TMP, else TMPDIR, else TEMP, else /tmp.
QString TemporaryFolder();
