/*
 * Measures text by laying it out in a QTextDocument and reading back the lines. The variants all
 * end in usedSize: a font is wrapped into a character format, a plain string with its format is
 * put into a temporary document, and a formatted document is measured through a copy. The
 * height-only and width-only functions leave the other side unbounded and pick one side of the
 * result.
 */
#include "Client/Categories/TextGeometry.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

// Beyond this a side counts as unbounded: the layout works in fixed point and would overflow.
constexpr double kLayoutLimit = 1.0e7;

QSizeF usedSize(const QTextDocument& source, double width, double height)
{
    if (source.isEmpty())
        return {0.0, 0.0};
    // The margin and text width are changed for measuring, so this works on a clone and the
    // caller's document stays as it is.
    std::unique_ptr<QTextDocument> doc(source.clone());
    doc->setDocumentMargin(0);
    // A text width of -1 tells QTextDocument not to wrap at a width; lines then end only at breaks
    // in the text.
    doc->setTextWidth(width >= kLayoutLimit ? -1.0 : std::max(width, 0.0));
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize();  // lays the whole text out
    const double limit = height >= kLayoutLimit ? kLayoutLimit : std::max(height, 0.0);

    // Lines that do not fit below the box are not laid out at all, as in a fixed text container.
    double usedWidth = 0.0;
    double usedHeight = 0.0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // Line rectangles are relative to their block, so the block's top is added to get a
            // position in the document.
            const double bottom = blockRect.top() + line.rect().bottom();
            // The first line that crosses the limit ends the measuring: with line bottoms at 14,
            // 28 and 42 and a limit of 30, the height is 28. If even the first line is too tall,
            // the size is zero.
            if (bottom > limit)
                return {usedWidth, usedHeight};
            // Counting from the line's x includes an indent; the natural width is that of the text
            // and not of the box.
            usedWidth = std::max(usedWidth, line.x() + line.naturalTextWidth());
            usedHeight = bottom;
        }
    }
    return {usedWidth, usedHeight};
}

void warnNoFont(const char* function)
{
    qWarning("[TextGeometry %s]: Error: cannot compute size with nil font", function);
}

}  // namespace

namespace TextGeometry {

QSizeF sizeForWidth(const QTextDocument& text, double width, double height)
{
    return usedSize(text, width, height);
}

double heightForWidth(const QTextDocument& text, double width)
{
    return usedSize(text, width, kUnbounded).height();
}

double widthForHeight(const QTextDocument& text, double height)
{
    return usedSize(text, kUnbounded, height).width();
}

QSizeF sizeForWidth(const QString& text, double width, double height, const QTextCharFormat& attributes)
{
    if (text.isEmpty())
        return {0.0, 0.0};
    QTextDocument doc;
    // The font is also made the document's default, so that parts without a character format of
    // their own measure alike.
    doc.setDefaultFont(attributes.font());
    QTextCursor cursor(&doc);
    cursor.insertText(text, attributes);
    return usedSize(doc, width, height);
}

double heightForWidth(const QString& text, double width, const QTextCharFormat& attributes)
{
    return sizeForWidth(text, width, kUnbounded, attributes).height();
}

double widthForHeight(const QString& text, double height, const QTextCharFormat& attributes)
{
    return sizeForWidth(text, kUnbounded, height, attributes).width();
}

QSizeF sizeForWidth(const QString& text, double width, double height, const QFont* font)
{
    if (!font) {
        warnNoFont("sizeForWidth");
        return {0.0, 0.0};
    }
    QTextCharFormat attributes;
    attributes.setFont(*font);
    return sizeForWidth(text, width, height, attributes);
}

double heightForWidth(const QString& text, double width, const QFont* font)
{
    // Tested here as well as in sizeForWidth so that the warning names the function that was
    // called.
    if (!font) {
        warnNoFont("heightForWidth");
        return 0.0;
    }
    return sizeForWidth(text, width, kUnbounded, font).height();
}

double widthForHeight(const QString& text, double height, const QFont* font)
{
    if (!font) {
        warnNoFont("widthForHeight");
        return 0.0;
    }
    return sizeForWidth(text, kUnbounded, height, font).width();
}

}  // namespace TextGeometry
