#pragma once
// One column of a single-line row: the column's icon or text, in the row's colour, bold for an unread
// in-box row, struck through for a completed task in a task list.
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class CMessageGrid;
class CMessageGridItem;

class CMessageGridSinglelineCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CMessageGridSinglelineCell(CMessageGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The selection of a single-line row: the border colour with the fill inset by one point at top
    // and bottom (active while the list has the focus in the active window).
    static void drawSelection(QPainter& painter, const QRect& rect, bool active);

private:
    QPointer<CMessageGrid> m_Delegate;
    mutable std::optional<QFont> m_font;  // looked up once: finding a named font asks the font database
};
