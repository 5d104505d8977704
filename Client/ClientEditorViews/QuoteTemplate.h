#pragma once
// A quoting run around the variable engine: the quoted text made safe for the message it goes into,
// the quote template chosen and completed with the default quote block, and the result expanded.
#include "Client/ClientEditorViews/QuoteEngine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CApiAccount;
class CApiMailItem;

// Plain text that came from a received message, ready to become part of a message body: no line
// of it begins with "@@", which the job writer would read as a command (the rule of job line
// values, applied to every line). Line ends stay as they are; paragraph and line separators become
// line feeds.
QString QuotedTextForJob(const QString& plain);
// The same text for an HTML body: escaped, with "<br>" before each line end.
QString QuotedPlainAsHtml(const QString& plain);

// A loaded quote template: its text type (1 plain, 2 HTML) and its text (the HTML with "cid:"
// references rewritten when it is HTML, else its plain text).
struct QuoteTemplateBody
{
    int32_t textType = 1;
    QString text;
};
// Loads the named template; none when it cannot be loaded or has no body.
using QuoteTemplateLoader = std::function<std::optional<QuoteTemplateBody>(const QString& name)>;

// Fills `out` with the expanded template; always 1. `htmlDefault` is the user's default format,
// `newHtmlDocument` wraps a body text in a new HTML page in the user's default font.
int ParseTemplate(QString& out, tag_PARSETEMPLATE_STRUCT& record, const QuoteTemplateLoader& load, bool htmlDefault,
                  const std::function<QString(const QString& body)>& newHtmlDocument);

// The base address of a quoted page: the address up to and including the last "/" of its path.
QString QuoteBaseAddress(const QString& pageAddress);

// Quoting a given text (the selection of the HTML pane, or of a text view already read): fills the
// record and runs the template. Answers false, with nothing done, for an empty text.
struct QuoteRequest
{
    QString text;        // the selection: HTML when isHtml, else plain text
    QString plainText;   // the selection as plain text (for an HTML selection)
    bool isHtml = false;
    QString pageAddress;
    QString pageTitle;
    qint64 time = 0;
    const IQuotedItem* item = nullptr;
    QString templateName;
    QString genericSubject;
};
bool DoQuoting(const QuoteRequest& request, QString& out, tag_PARSETEMPLATE_STRUCT& record,
               const QuoteTemplateLoader& load, bool htmlDefault,
               const std::function<QString(const QString& body)>& newHtmlDocument);

// What a quoting run takes from the application: read on the GUI thread; the run itself (DoQuoting
// with AccountTemplateLoader) reads the server and belongs on the session's worker.
struct QuoteSettings
{
    QString templateName;    // the quote template, else the e-mail template
    QString genericSubject;  // the text of "IDS_GENERIC_TEXT"
    bool htmlDefault = false;
    std::shared_ptr<CApiAccount> account;
};
QuoteSettings CurrentQuoteSettings();

// The quoted message as the engine reads it.
std::unique_ptr<IQuotedItem> QuotedItemOf(CApiMailItem* item);
// Loads templates through the account (the template's stored item).
QuoteTemplateLoader AccountTemplateLoader(const std::shared_ptr<CApiAccount>& account);
