#pragma once
// Texts of the server or of files shown as written. A label takes Qt::PlainText; a tool tip has no
// such setting and is read as markup whenever it looks like markup, so it is handed over escaped.
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace PlainText {

// A tool tip that shows the text itself, line breaks kept; empty for an empty text (no tip).
inline QString toolTip(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// The words of an HTML text. Pictures and style sheets it names are never fetched: a text document
// would otherwise read any local file a "file:" address names.
inline QString fromHtml(const QString& html)
{
    struct Sealed : QTextDocument
    {
        QVariant loadResource(int, const QUrl&) override { return {}; }
    };
    Sealed doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

}  // namespace PlainText
