// The reading pane's quoting: a new message that quotes the body's selection.
#include "Client/ClientContentViews/MessageViewPreview.h"

#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageText.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QPointer>

// ---- quoting -------------------------------------------------------------------------------------------

void CMessageViewPreview::doQuote()
{
    // With no body view there is nothing selected to quote, so the command ends without a message.
    if (!m_text)
        return;
    // An item that is no mail leaves this null and is still quoted. Only the picture step in the
    // worker is then skipped.
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(m_item);
    // selectedText hands its answer to a callback, by which time the pane may be gone. The
    // QPointer is null then, and the callback ends before it uses a member.
    const QPointer<CMessageViewPreview> self(this);
    m_text->selectedText([self, item](bool html, const QString& text, const QString& plain) {
        if (!self)
            return;
        // The plain text decides whether something is selected: a selection of only blanks or line
        // breaks trims to nothing and brings up the message. An empty text counts as no selection
        // only when the body is not HTML.
        if (plain.trimmed().isEmpty() || (!html && text.isEmpty())) {
            PelquinMessageBox(nullptr, QStringLiteral("IDS_NOTEXTSELECTED"), 16);
            return;
        }
        struct Quoted
        {
            bool done = false;
            bool html = false;
            QString text;
            std::optional<QString> subject;
            QString pictureItem;
        };
        // Read before the work is handed over and captured by value, so the worker uses its own
        // copy.
        const QuoteSettings settings = CurrentQuoteSettings();
        // The template, the quoted message's fields and its pictures are read from the server.
        self->m_worker->runOr<Quoted>(
            [settings, item, html, text, plain] {
                QuoteRequest request;
                request.isHtml = html;
                request.text = text;
                request.plainText = plain;
                QString stem;
                if (html && item) {
                    ReformatHTMLText(request.text, item.get());
                    // Its pictures now name the quoted mail's own attachment files.
                    item->getTextFileName(stem);
                }
                // The request holds only the raw pointer, so this owner has to live until
                // DoQuoting has returned.
                const std::unique_ptr<IQuotedItem> quoted = QuotedItemOf(item.get());
                request.item = quoted.get();
                request.templateName = settings.templateName;
                request.genericSubject = settings.genericSubject;
                Quoted result;
                tag_PARSETEMPLATE_STRUCT record;
                result.done = DoQuoting(request, result.text, record, AccountTemplateLoader(settings.account),
                                        settings.htmlDefault, [](const QString& body) {
                                            QString page;
                                            GetHtmlNewBodyText(page, body);
                                            return page;
                                        });
                // The format of the new message follows the parsed template's flag, not the format
                // of the selection.
                result.html = record.flags & kParseTemplateHtml;
                result.subject = record.setSubject;
                result.pictureItem = stem;
                return result;
            },
            [](Quoted quoted) {
                // The fallback Quoted{} has done == false, so work that could not run opens no
                // window, and neither does a missing start hook.
                const auto& start = MainViewWindows::installed().startMessageEx;
                if (!quoted.done || !start)
                    return;
                NewMessageStart message;
                // An HTML result gives 0x006, a plain one 0x002. The html field carries the text
                // in both cases.
                message.flags = 0x002 | (quoted.html ? 0x004 : 0);
                message.html = quoted.text;
                message.subject = quoted.subject.value_or(QString());
                message.pictureItem = quoted.pictureItem;
                start(message);
            },
            Quoted{});
    });
}
