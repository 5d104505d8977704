/*
 * Wraps the general web body view in the interface the preview pane works with, and registers a
 * maker for it. Each load or clear first notes what was given and whether it is HTML, then passes
 * it to the base view. Reads of the shown text use that note alone, while edited and selected text
 * is fetched from the view and arrives through callbacks.
 */
#include "Client/WebViews/PreviewWebContent.h"

#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Client/WebViews/WebSchemes.h"
#include "Common/PlainText.h"

#include <QPointer>

namespace {

class CPreviewWebContent : public CContentDisplayText, public IPreviewTextContent
{
public:
    using Done = IPreviewTextContent::Done;
    CPreviewWebContent(QWidget* parent, bool editing) : CContentDisplayText(parent, editing)
    {
        textView()->setFont(PreviewPlainTextFont());
    }

    CContentDisplayBase* view() override { return this; }
    void setMessageEditDelegate(CMessageEditActions* delegate) override
    {
        CContentDisplayText::setMessageEditDelegate(delegate);
    }
    void setCidReader(CidReader reader) override
    {
        WebViewSource source;
        source.cid = std::move(reader);
        // This replaces the page's whole source: apart from the role, which the page keeps,
        // whatever an earlier source held is dropped.
        webView()->safePage()->setSource(std::move(source));
    }
    void loadPlainText(const QString& text, Done done) override
    {
        m_shown = text;
        m_shownIsHtml = false;
        CContentDisplayText::loadPlainText(text);
        // Unlike the other loads, this one calls back before it returns, so a caller must be ready
        // for that.
        if (done)
            done();
    }
    void loadHtmlText(const QString& html, Done done) override
    {
        // The words are made only when asked for: a text document of a long body costs seconds and
        // much memory on the GUI thread.
        m_shown = html;
        m_shownIsHtml = true;
        CContentDisplayText::loadHtmlText(html, std::move(done));
    }
    void loadUrl(const QString& address, Done done) override
    {
        m_shown = address;
        m_shownIsHtml = false;
        CContentDisplayText::loadUrl(address, std::move(done));
    }
    void clearBody(Done done) override
    {
        m_shown.clear();
        m_shownIsHtml = false;
        CContentDisplayText::clearBody(std::move(done));
    }
    // HTML is converted anew on each call; after a URL load the result is the address, not the
    // page's words.
    QString shownText() const override { return m_shownIsHtml ? PlainText::fromHtml(m_shown) : m_shown; }
    void editedText(EditedDone done) override
    {
        if (isFormatHtml())
            getHtmlText([done](const QString& html) { done(true, html); });
        else
            getPlainText([done](const QString& text) { done(false, text); });
    }
    void selectedText(SelectionDone done) override
    {
        if (!isFormatHtml()) {
            // Without HTML the plain text fills both places.
            getSelectedText([done](const QString& plain) { done(false, plain, plain); });
            return;
        }
        // The second read starts only when the first has answered, and the view may be gone by
        // then; the caller still gets an answer, with empty strings.
        const QPointer<CPreviewWebContent> self(this);
        getSelectedTextHtml([self, done](const QString& html) {
            if (!self) {
                done(true, QString(), QString());
                return;
            }
            self->getSelectedTextPlain([done, html](const QString& plain) { done(true, html, plain); });
        });
    }

private:
    // Holds what was last loaded, not what the user has since edited.
    QString m_shown;
    bool m_shownIsHtml = false;
};

}  // namespace

void InstallWebPreviewContent()
{
    InstalledPreviewTextContent() = [](QWidget* parent, bool editing) -> IPreviewTextContent* {
        return new CPreviewWebContent(parent, editing);
    };
}
