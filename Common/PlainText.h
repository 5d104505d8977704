#pragma once
// Texts of the server or of files shown as written. A label takes Qt::PlainText; a tool tip has no
// such setting and is read as markup whenever it looks like markup, so it is handed over escaped.
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>

namespace PlainText {

// A tool tip that shows the text itself, line breaks kept; empty for an empty text (no tip).
inline QString toolTip(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// A text document for HTML of the server or the network: the pictures and style sheets it names are
// only what the loader gives (nothing without one). Left to itself, a text document reads any local
// file a "file:" address names, also inside a text browser whose own loadResource answers nothing.
class SealedDocument : public QTextDocument
{
public:
    using Loader = std::function<QVariant(int type, const QUrl& url)>;
    explicit SealedDocument(QObject* parent = nullptr, Loader loader = {})
        : QTextDocument(parent), m_loader(std::move(loader))
    {
    }

protected:
    QVariant loadResource(int type, const QUrl& url) override { return m_loader ? m_loader(type, url) : QVariant(); }

private:
    Loader m_loader;
};

// The words of an HTML text. Pictures and style sheets it names are never fetched.
inline QString fromHtml(const QString& html)
{
    SealedDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

}  // namespace PlainText
