// Every label, button and check box of the three windows shows its whole text at the fonts
// in use, in each of the editor's modes, and the list's columns end inside the list.
#include "show_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <cmath>
#include <functional>

namespace {

class TextsFit : public ShowFixture {};

std::string joined(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

// The width a label's text needs (rich text through a text document).
int neededWidth(const QLabel* l) {
    if (Qt::mightBeRichText(l->text())) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setHtml(l->text());
        doc.setDocumentMargin(0);
        return int(std::ceil(doc.idealWidth()));
    }
    return QFontMetrics(l->font()).horizontalAdvance(l->text());
}

bool wrapsIntoItsHeight(const QLabel* l) {
    const QRect room = l->contentsRect();
    const QRect needed = QFontMetrics(l->font()).boundingRect(
        QRect(0, 0, room.width(), 10000), int(l->alignment()) | Qt::TextWordWrap, l->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The names and texts of the visible controls whose text does not fit.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        const QString name = w->objectName() + " \"";
        // A control must also lie inside its parent, or the parent clips it.
        if (w->parentWidget() && w->parentWidget() != window &&
            !w->parentWidget()->rect().contains(w->geometry()) &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            cut << name + "\" outside its parent";
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull()) continue;
            const bool fits = l->wordWrap() ? wrapsIntoItsHeight(l)
                                            : neededWidth(l) <= l->contentsRect().width() &&
                                                  QFontMetrics(l->font()).height() <=
                                                      l->contentsRect().height() + 2;
            if (!fits) cut << name + l->text() + "\"";
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            if (c->sizeHint().width() > c->width()) cut << name + c->text() + "\"";
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text().isEmpty()) continue;
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            if (QFontMetrics(b->font()).horizontalAdvance(text) + margin > b->width())
                cut << name + b->text() + "\"";
        }
    }
    return cut;
}

} // namespace

TEST_F(TextsFit, EveryWindowShowsItsWholeText) {
    const QString t = tone("t.wav", 0.3);
    std::vector<CueFields> cues(107);
    for (auto& c : cues) {
        c.file = t;
        c.text = QString(120, QLatin1Char('W'));
    }
    MainWindow& f = openShow(cues);
    select(106);
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(joined(cutTexts(&f)), "");
    // The list's columns end inside the list, so a long cue text is cut visibly.
    const int columns = child<QTableView>(f, "cueList")->columnWidth(0) +
                        child<QTableView>(f, "cueList")->columnWidth(1) +
                        child<QTableView>(f, "cueList")->columnWidth(2);
    EXPECT_LE(columns, child<QTableView>(f, "cueList")->viewport()->width());

    // The editor in each mode, with level labels that grew from "0" to "100".
    for (const auto& open : {std::function<void()>([&] { f.editCue(); }),
                             std::function<void()>([&] { f.addPressed(); }),
                             std::function<void()>([&] { f.insertCue(); })}) {
        open();
        QCoreApplication::processEvents();
        child<QSlider>(*cueEditor, "endLevelLeft")->setValue(100);
        child<QSlider>(*cueEditor, "endLevelRight")->setValue(20);
        child<QSlider>(*cueEditor, "reverbTime")->setValue(3000);
        cueEditor->setMode(cueEditor->mode(), 107);
        EXPECT_EQ(joined(cutTexts(cueEditor.get())), "") << cueEditor->windowTitle().toStdString();
        cueEditor->accept();
    }

    aboutWindow->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(joined(cutTexts(aboutWindow.get())), "");
    aboutWindow->hide();
}

// At every size the window allows (its smallest, the default, the design, a large one, and a
// size below its minimum asked for) no two controls overlap; the time box shows no
// placeholder before a cue is loaded.
TEST_F(TextsFit, NothingOverlapsAtAnySize) {
    MainWindow& f = start();
    f.show();
    EXPECT_EQ(child<QLabel>(f, "timeLeft")->text(), "");
    EXPECT_EQ(child<QLabel>(f, "timePlayed")->text(), "");
    const QSize smallest = f.minimumSizeHint().expandedTo(f.minimumSize());
    for (const QSize asked :
         {QSize(1000, 600), QSize(700, 700), QSize(858, 700), QSize(1400, 900), QSize(1, 1)}) {
        f.resize(asked);
        QCoreApplication::processEvents();
        SCOPED_TRACE(std::to_string(asked.width()) + "x" + std::to_string(asked.height()));
        EXPECT_GE(f.height(), smallest.height());
        QWidget* client = f.centralWidget();
        QList<QWidget*> controls;
        for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(client)) controls << w;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(client->rect().contains(controls[i]->geometry()))
                << controls[i]->objectName().toStdString() << " outside the window";
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " overlaps "
                    << controls[j]->objectName().toStdString();
        }
    }
}
