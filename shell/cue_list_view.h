#pragma once
// The cue list grid: the show's cues (number, state strip, text) in the console's look. The
// strip is lime while a cue sounds, dark blue for the background slot, dodger blue for the
// normal slot; the text column ends inside the list, so a long cue text shows its cut. The
// highlight is only a view of the current cue: the window moves it as the controller says.
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class CueListModel;

// Draws the state strip before the grid's own cell drawing.
class CueListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<QColor(int row)> stripColour;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class CueListView : public QTableView {
    Q_OBJECT
  public:
    CueListView(CueListModel& cues, QWidget* parent);

    int selectedRow() const { return currentIndex().row(); }
    // Highlights `row` and scrolls it into sight.
    void highlight(int row);
    QColor stripColour(int row) const;
    int textWidth(const QString& text) const;
    // The widths a new show starts with, and the rows' height for the list's font.
    void setStartupColumnWidths();
    void fitTextColumn();
    // The cues were read or changed in number: the strip narrows and the text column fits.
    void fitToCues();
    void setFontFamily(const QString& family);
    void setFontSize(int size);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    CueListModel& cues;
};
