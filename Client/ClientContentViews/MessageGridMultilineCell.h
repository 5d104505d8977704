#pragma once
// A large row of the multi-line layout: icon, date, sender, subject, status and the preview text.
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>

class CMessageGrid;

// The date of a large row: nothing within the first minute, minutes and hours ago as the resource
// text "IDS_RELATIVE_TIME" says, a date from a day on; always a date for a time in the future or
// when dates are to be absolute. Times are server times in seconds.
QString formatDateString(int32_t time, int32_t now, bool absoluteDate);

class CMessageGridMultilineCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CMessageGridMultilineCell(CMessageGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<CMessageGrid> m_Delegate;
};
