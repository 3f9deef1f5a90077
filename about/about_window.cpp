/*
 * Builds the fixed-size, modal about dialog from labels placed at set pixel positions over a
 * painted backdrop of the same size. The maker's line is a plain label that the dialog watches
 * through its own event filter: hovering underlines it and a mouse release opens the maker's
 * address in the desktop's browser. The version line is filled from the application's version once
 * the controls exist. Two free helpers sit alongside: one finds the manual's file among several
 * folders relative to the executable, and one picks a temporary folder from the environment.
 */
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
// Creates a child label that the parent owns through Qt's parent-child tree, names it so that
// style sheets and lookups can find it, and places it at an absolute rectangle.
QLabel* label(QWidget* parent, const char* name, QRect r) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

QPixmap backgroundPicture() {
    // Same 354 by 304 size as the dialog, so the backdrop label covers it exactly.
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

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Tambrel"));
    // The customize hint drops the default decorations, and only the title hint is given back.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(354, 304);
    setModal(true);
    backdrop = label(this, "backdrop", {0, 0, 354, 304});
    backdrop->setPixmap(backgroundPicture());
    backdrop->setFocusPolicy(Qt::NoFocus);
    QFont title;
    title.setPointSize(48);
    title.setBold(true);
    productName = label(this, "productName", {0, 0, 354, 80});
    productName->setText(QStringLiteral("Tambrel"));
    productName->setFont(title);
    productName->setStyleSheet(QStringLiteral("color: blue;"));
    productName->setAlignment(Qt::AlignCenter);
    // Starts at x 112 and y 56, so it overlaps the lower part of the name's 80-pixel band and sits
    // under it in the same large font.
    productSuffix = label(this, "productSuffix", {112, 56, 242, 80});
    productSuffix->setText(QStringLiteral("cues"));
    productSuffix->setFont(title);
    productSuffix->setStyleSheet(QStringLiteral("color: blue;"));
    productSuffix->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    versionLabel = label(this, "versionLabel", {128, 152, 201, 17});
    QFont version;
    version.setPointSize(18);
    version.setBold(true);
    versionLabel->setFont(version);
    versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    versionLabel->setMinimumHeight(28);
    makerLink = label(this, "makerLink", {16, 240, 185, 25});
    makerLink->setText(QStringLiteral("The Tambrel team"));
    // 20 points as designed, smaller where the maker's name would not fit its place.
    makerLink->setFont(FontFittingWidth(QFont(), makerLink->text(), makerLink->width(), 20));
    makerLink->setStyleSheet(QStringLiteral("color: brown;"));
    makerLink->setCursor(Qt::PointingHandCursor);
    // Lets the dialog's eventFilter see the label's enter, leave and release events, since a
    // QLabel gives no click signal.
    makerLink->installEventFilter(this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(248, 248, 81, 33);
    connect(closeButton, &QPushButton::clicked, this, &AboutWindow::closePressed);
    // Runs last because it needs both makerLink and versionLabel to exist.
    showVersion();
}

void AboutWindow::showVersion() {
    // Puts the link on top of its sibling widgets so that no later or overlapping child takes its
    // mouse events.
    makerLink->raise();
    versionLabel->setText(QStringLiteral("Version: ") + appVersion());
}

// The version the application was built with.
QString AboutWindow::appVersion() {
    return QCoreApplication::applicationVersion();
}

void AboutWindow::closePressed() {
    // Closes the dialog with the Accepted result, which ends exec() when the dialog was run that
    // way.
    accept();
}

QString AboutWindow::makerAddress() {
    return QStringLiteral("https://tambrel.org");
}

void AboutWindow::openMakerAddress() {
    QDesktopServices::openUrl(QUrl(makerAddress()));
}

void AboutWindow::makerLinkEntered() {
    QFont f = makerLink->font();
    f.setUnderline(true);
    makerLink->setFont(f);
}

void AboutWindow::makerLinkLeft() {
    QFont f = makerLink->font();
    f.setUnderline(false);
    makerLink->setFont(f);
}

// Never consumes an event: after reacting, it hands the event to QDialog, so the label still gets
// it. A release of any mouse button on the link opens the address.
bool AboutWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == makerLink) {
        if (e->type() == QEvent::Enter) makerLinkEntered();
        if (e->type() == QEvent::Leave) makerLinkLeft();
        if (e->type() == QEvent::MouseButtonRelease) openMakerAddress();
    }
    return QDialog::eventFilter(watched, e);
}

// Tries the folders in order and returns the absolute path of the first one holding a regular file
// of that name; with none, it still returns the share-folder path, whether or not it exists.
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
    // A variable that is set but empty is skipped like an unset one.
    for (const char* name : {"TMP", "TMPDIR", "TEMP"}) {
        QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("/tmp");
}
