#pragma once
// Finding the "@@" fax commands in the text of a printed document.
#include "QVAPI/items/PrintCommand.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace sendora {

// The text of one page in reading order, lines ended by a line feed, with the box of every UTF-16
// unit in page units from the upper left corner (a null box for a unit that stands for no glyph, such
// as a blank or a line end put in between words).
struct PageText
{
    QSizeF size;  // the page's size in page units
    QString text;
    QList<QRectF> boxes;  // as many as `text` has units
};

// The longest command text that is taken after its "@@".
constexpr qsizetype kMaxCommandText = 200;

// Every command of the pages, by page and within a page in text order. A command is the text after an
// "@@" up to the next "@@" of its line or the line's end, at most 200 units, exactly as printed; an
// "@@" with nothing after it on its line yields none. Its rectangle, in page units from the page's
// lower left corner, bounds its "@@", its text and the "@@" that ends it.
QList<PrintCommand> findCommands(const QList<PageText>& pages);

}  // namespace sendora
