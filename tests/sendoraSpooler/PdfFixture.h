#pragma once
// Printed documents made in the test: PDF pages with lines of text at known places, and where each
// line's ink stands (in page units from the upper left corner).
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointF>
#include <QRectF>
#include <QString>

struct PrintedLine
{
    QPointF baseline;  // the start of the line's base line, from the page's upper left corner
    QString text;
};

inline QFont printFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);  // at 72 dots per inch: 12 page units
    return font;
}

// Where the line's text stands on its page, from the upper left corner.
inline QRectF printedBox(const PrintedLine& line)
{
    return QFontMetricsF(printFont()).tightBoundingRect(line.text).translated(line.baseline);
}

// A PDF of pages of `size` in page units (72 to the inch, no margins), drawn by `draw(writer, painter)`
// with the print font set.
template<class Draw>
QByteArray drawPdf(QSizeF size, Draw draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(size, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(printFont());
        draw(writer, painter);
    }
    return buffer.data();
}

inline QByteArray makePdf(const QList<QList<PrintedLine>>& pages, QSizeF size = QSizeF(612, 792))
{
    return drawPdf(size, [&](QPdfWriter& writer, QPainter& painter) {
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const PrintedLine& line : pages[i])
                painter.drawText(line.baseline, line.text);
        }
    });
}
