#include "cue_list_view.h"

#include "cue_list_model.h"
#include "text_helpers.h"
#include "window_place.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>

void CueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (index.column() == 1 && stripColour) {
        painter->fillRect(option.rect, stripColour(index.row()));
        return; // selection and focus leave the strip's colour alone
    }
    QStyledItemDelegate::paint(painter, option, index);
}

CueListView::CueListView(CueListModel& cueList, QWidget* parent)
    : QTableView(parent), cues(cueList) {
    setObjectName(QStringLiteral("cueList"));
    setModel(&cues);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true); // files from a file manager become cues
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    setFont(QFont(QStringLiteral("Verdana"), 14));
    setColumnWidth(1, 50);
    auto* painter = new CueListDelegate(this);
    painter->stripColour = [this](int row) { return stripColour(row); };
    setItemDelegate(painter);
    // An edit that adds the first cues or changes the row count moves the scroll bar.
    connect(&cues, &QAbstractItemModel::rowsInserted, this, &CueListView::fitToCues);
    connect(&cues, &QAbstractItemModel::rowsRemoved, this, &CueListView::fitToCues);
    connect(&cues, &QAbstractItemModel::modelReset, this, &CueListView::fitToCues);
}

void CueListView::highlight(int row) {
    if (row < 0 || row >= cues.rowCount()) return;
    if (selectedRow() != row) {
        const int column = std::max(0, currentIndex().column());
        setCurrentIndex(cues.index(row, column));
    }
    selectRow(row);
    scrollTo(cues.index(row, 0));
}

QColor CueListView::stripColour(int row) const {
    if (cues.sounding(row)) return QColor(0xFF00FF00u); // lime: playing
    if (cues.slotOf(row) == SlotId::Background)
        return QColor(0xFF00008Bu); // dark blue: background slot
    return QColor(0xFF1E90FFu);     // dodger blue: normal slot
}

int CueListView::textWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

void CueListView::setStartupColumnWidths() {
    const int first = textWidth(QStringLiteral("8888"));
    setColumnWidth(0, first);
    setColumnWidth(1, ScaleToScreen(100));
    setColumnWidth(2, width() - first - ScaleToScreen(100));
    const double size = font().pointSizeF() > 0 ? font().pointSizeF() : 14;
    verticalHeader()->setDefaultSectionSize(std::max(24, RoundHalfEven(1.8 * size)));
}

void CueListView::fitToCues() {
    if (cues.cueCount() == 0) return;
    setColumnWidth(1, 16);
    fitTextColumn();
}

// The text column ends inside the list, also when the number column is wider than the design
// assumed or the window was made narrower.
void CueListView::fitTextColumn() {
    const int rows = cues.rowCount();
    if (rows == 0) return;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const bool overflow = rows * rowHeight > height() - 8;
    const int designed = width() - (overflow ? 68 : 52);
    int room = width() - 2 * frameWidth() - columnWidth(0) - columnWidth(1);
    if (overflow) room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setColumnWidth(2, std::max(0, std::min(designed, room)));
}

void CueListView::setFontFamily(const QString& family) {
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

void CueListView::setFontSize(int size) {
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
}

// The text column follows the list's width, whatever made it change.
void CueListView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    fitTextColumn();
}
