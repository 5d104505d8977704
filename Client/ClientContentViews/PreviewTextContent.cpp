/*
 * Shows a message body as plain text in one text view, behind the same interface a richer view
 * could implement. The load calls and clearBody all end in show, which replaces the whole text and
 * then reports completion. The answers about edits and selection are read from the same view, so
 * they reflect what it holds at that moment.
 */
#include "Client/ClientContentViews/PreviewTextContent.h"

#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/Categories/FontCustom.h"
#include "Common/PlainText.h"

#include <QFontDatabase>
#include <QVBoxLayout>

namespace {

class CPlainPreviewTextContent : public CContentDisplayBase, public IPreviewTextContent
{
public:
    CPlainPreviewTextContent(QWidget* parent, bool editing) : CContentDisplayBase(parent), m_text(new CContentEditorTextView(editing, this))
    {
        setEditingMode(editing);
        m_text->setFont(PreviewPlainTextFont());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_text);
    }
    CContentDisplayBase* view() override { return this; }
    void setMessageEditDelegate(CMessageEditActions* delegate) override { m_text->setMessageEditDelegate(delegate); }
    void setCidReader(CidReader) override {}
    void loadPlainText(const QString& text, Done done) override { show(text, done); }
    void loadHtmlText(const QString& html, Done done) override { show(PlainText::fromHtml(html), done); }
    // Nothing is fetched: the address itself becomes the shown text.
    void loadUrl(const QString& address, Done done) override { show(address, done); }
    void clearBody(Done done) override { show(QString(), done); }
    void clearContent() override { m_text->clear(); }
    QString shownText() const override { return m_text->toPlainText(); }
    void editedText(EditedDone done) override { done(false, m_text->toPlainText()); }
    void selectedText(SelectionDone done) override
    {
        // Qt separates the paragraphs of a selection with U+2029, which is turned into a line feed
        // for use as ordinary text.
        const QString plain = m_text->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        done(false, plain, plain);
    }

private:
    void show(const QString& text, const Done& done)
    {
        m_text->setPlainText(text);
        // The callback may be empty. It runs before the load call returns, so a caller must have
        // its own state ready beforehand.
        if (done)
            done();
    }
    CContentEditorTextView* m_text;
};

}  // namespace

QFont PreviewPlainTextFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The family comes from the system's fixed-width font, the size from the body text font.
    font.setPointSizeF(FontCustom::bodyTextFont().pointSizeF());
    return font;
}

PreviewTextContentFactory& InstalledPreviewTextContent()
{
    // Returned by reference, so a factory assigned through it stays installed for later calls.
    static PreviewTextContentFactory factory;
    return factory;
}

IPreviewTextContent* NewPlainPreviewTextContent(QWidget* parent, bool editing)
{
    // The parent widget deletes the view; with a null parent the caller has to.
    return new CPlainPreviewTextContent(parent, editing);
}
