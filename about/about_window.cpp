#include "about_window.h"

#include "text_fit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace {
QLabel* label(QWidget* parent, const char* name, QRect r) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

QPixmap backgroundPicture() {
    QPixmap picture(354, 304);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 0, 304);
    g.setColorAt(0, QColor(0xF4, 0xF1, 0xE8));
    g.setColorAt(1, QColor(0xC9, 0xD6, 0xE3));
    p.fillRect(picture.rect(), g);
    p.setPen(QPen(QColor(0x8A, 0xA1, 0xB8), 2));
    for (int i = 0; i < 5; ++i)
        p.drawLine(20, 200 + 6 * i, 334, 200 + 6 * i); // a stave
    return picture;
}
} // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("About Tambrel"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(354, 304);
    setModal(true);
    ImageControl1 = label(this, "ImageControl1", {0, 0, 354, 304});
    ImageControl1->setPixmap(backgroundPicture());
    ImageControl1->setFocusPolicy(Qt::NoFocus);
    QFont title;
    title.setPointSize(48);
    title.setBold(true);
    Label1 = label(this, "Label1", {0, 0, 354, 80});
    Label1->setText(QStringLiteral("Tambrel"));
    Label1->setFont(title);
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    Label1->setAlignment(Qt::AlignCenter);
    Label4 = label(this, "Label4", {112, 56, 242, 80});
    Label4->setText(QStringLiteral("cues"));
    Label4->setFont(title);
    Label4->setStyleSheet(QStringLiteral("color: blue;"));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label3 = label(this, "Label3", {128, 152, 201, 17});
    QFont version;
    version.setPointSize(18);
    version.setBold(true);
    Label3->setFont(version);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setMinimumHeight(28);
    Label2 = label(this, "Label2", {16, 240, 185, 25});
    Label2->setText(QStringLiteral("The Tambrel team"));
    // 20 points as designed, smaller where the maker's name would not fit its place.
    Label2->setFont(FontFittingWidth(QFont(), Label2->text(), Label2->width(), 20));
    Label2->setStyleSheet(QStringLiteral("color: brown;"));
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(248, 248, 81, 33);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    FormCreate();
}

void TForm3::FormCreate() {
    Label2->raise();
    Label3->setText(QStringLiteral("Version: ") + GetAppVersionStr());
}

// The version the application was built with.
QString TForm3::GetAppVersionStr() {
    return QCoreApplication::applicationVersion();
}

void TForm3::Button1Click() {
    accept();
}

QString TForm3::makerAddress() {
    return QStringLiteral("https://tambrel.org");
}

void TForm3::Label2Click() {
    QDesktopServices::openUrl(QUrl(makerAddress()));
}

void TForm3::Label2MouseEnter() {
    QFont f = Label2->font();
    f.setUnderline(true);
    Label2->setFont(f);
}

void TForm3::Label2MouseLeave() {
    QFont f = Label2->font();
    f.setUnderline(false);
    Label2->setFont(f);
}

bool TForm3::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Label2) {
        if (e->type() == QEvent::Enter) Label2MouseEnter();
        if (e->type() == QEvent::Leave) Label2MouseLeave();
        if (e->type() == QEvent::MouseButtonRelease) Label2Click();
    }
    return QDialog::eventFilter(watched, e);
}

QString ManualSourcePath(const QString& fileName) {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {dir + QStringLiteral("/../Resources/Startup/"),
          dir + QStringLiteral("/../share/tambrel/"), dir + QStringLiteral("/../resources/"),
          QStringLiteral(TAMBREL_BUILD_RESOURCES "/")}) {
        if (QFileInfo(candidate + fileName).isFile())
            return QFileInfo(candidate + fileName).absoluteFilePath();
    }
    return dir + QStringLiteral("/../share/tambrel/") + fileName;
}

QString TemporaryFolder() {
    for (const char* name : {"TMP", "TMPDIR", "TEMP"}) {
        QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("/tmp");
}
