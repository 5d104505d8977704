#pragma once
// A large row of the multi-line layout: icon, date, sender, subject, status and the preview text.
#include "Common/Appearance.h"

#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <optional>

class CMessageGrid;

// The date of a large row: "now" within the first minute, minutes and hours ago as the resource
// text "IDS_RELATIVE_TIME" says, a date from a day on; always a date for a time in the future or
// when dates are to be absolute. Times are server times in seconds.
QString formatDateString(int32_t time, int32_t now, bool absoluteDate);

// The lines of a wrapped text that fit whole in a box of the width and height: never a line cut
// through its middle; when text is left over, the last line ends at a word with "…".
QStringList WrappedLinesThatFit(const QString& text, const QFont& font, int width, int height);

class CMessageGridMultilineCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CMessageGridMultilineCell(CMessageGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    enum class Text { Date, Sender, Subject, Preview };
    // The attributes of a kind of text, read or unread, looked up once (finding a named font asks the
    // font database every time).
    const TextAttributes& attributes(Text text, bool read) const;

    QPointer<CMessageGrid> m_Delegate;
    mutable std::array<std::optional<TextAttributes>, 8> m_attributes;
};
