/*
 * Turns a selection into the expanded quote text for a new message. DoQuoting fills a record with
 * an HTML and a plain form of the selection and calls ParseTemplate, which loads the template,
 * makes sure it has a place for the quote, settles the HTML flag and lets CQuote expand the
 * result. The flag must be final before the expansion, because CQuote chooses escaping and the
 * form of the quote by it. CurrentQuoteSettings, QuotedItemOf and AccountTemplateLoader supply the
 * settings, the message and the loader from the application's objects.
 */
#include "Client/ClientEditorViews/QuoteTemplate.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Common/LocalizationUtil.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/items/MessageText.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QRegularExpression>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The text with Qt's paragraph and line separators as line feeds.
QString withLineFeeds(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Inserts the text right after the opening tag of the element whose id is the name.
bool insertAfterElementWithId(QString& html, const QString& text, const QString& id)
{
    // The back reference demands the same quote mark on both sides of the id, or none. The
    // lookahead demands a blank, "/" or ">" after it, so the id "cur" does not match an unquoted
    // "cursor". The id is escaped because it may hold pattern characters.
    const QRegularExpression tag(QStringLiteral("<[a-z][^<>]*\\bid\\s*=\\s*([\"']?)%1\\1(?=[\\s/>])[^<>]*>")
                                     .arg(QRegularExpression::escape(id)),
                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = tag.match(html);
    if (!m.hasMatch())
        return false;
    html.insert(m.capturedEnd(), text);
    return true;
}

}  // namespace

QString QuotedTextForJob(const QString& plain)
{
    // The separators must become line feeds before the split; otherwise the text after one would
    // not be treated as the start of a line.
    const QString text = withLineFeeds(plain);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        // Each stretch between breaks goes through jobLineValue by itself, while the run of breaks
        // after it is copied unchanged, so blank lines and "\r\n" pairs survive.
        out += jobLineValue(text.mid(i, end - i));
        while (end < text.size() && isLineBreak(text[end]))
            out.append(text[end++]);
        i = end;
    }
    return out;
}

QString QuotedPlainAsHtml(const QString& plain)
{
    // Escaping comes before the "<br>" tags are added, or they would be escaped too. "a\r\nb"
    // becomes "a<br>\r\nb".
    const QString text = QuotedTextForJob(plain).toHtmlEscaped();
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // One "<br>" for each line end: before a lone "\r", a lone "\n" or a "\r\n".
        if (c == u'\r' || (c == u'\n' && (i == 0 || text[i - 1] != u'\r')))
            out += QStringLiteral("<br>");
        out.append(c);
    }
    return out;
}

QString QuoteBaseAddress(const QString& pageAddress)
{
    const qsizetype scheme = pageAddress.indexOf(QLatin1String("://"));
    const qsizetype pathFrom = scheme < 0 ? 0 : pageAddress.indexOf(u'/', scheme + 3);
    if (pathFrom < 0)
        return pageAddress + u'/';
    qsizetype end = pageAddress.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = pageAddress.indexOf(stop, pathFrom);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype slash = pageAddress.lastIndexOf(u'/', end - 1);
    return pageAddress.left(slash + 1);
}

// Three sources can supply the working text: the named template, a new HTML page around the
// default quote block when no name is set, or the bare "%(quote)" in plain form when the others
// give nothing. A template that fails to load ends in the last case, even if HTML is the default.
int ParseTemplate(QString& out, tag_PARSETEMPLATE_STRUCT& record, const QuoteTemplateLoader& load, bool htmlDefault,
                  const std::function<QString(const QString& body)>& newHtmlDocument)
{
    QString working;
    if (!record.templateName.isEmpty()) {
        std::optional<QuoteTemplateBody> body = load ? load(record.templateName) : std::nullopt;
        if (body) {
            int32_t type = body->textType;
            QString text = body->text;
            // With a plain default the result is plain whatever the template is. An emptied HTML
            // template then gets defQuotePlain below, so the quote still appears.
            if (!htmlDefault) {
                // An HTML template then contributes no text: its HTML is emptied.
                if (type == 2)
                    text.clear();
                type = 1;
            }
            working = text;
            // The base lets relative links of the quoted page resolve. It is escaped because it
            // stands inside a quoted attribute.
            if (type == 2 && !record.pageAddress.isEmpty())
                working.prepend(QStringLiteral("<BASE HREF=\"%1\">").arg(QuoteBaseAddress(record.pageAddress).toHtmlEscaped()));
            // A template without a quote variable would lose the quoted text, so the default block
            // is added: after the cursor element for HTML, or through InsertHtmlText when there is
            // no such element, and at the top for plain text.
            if (!working.contains(QLatin1String("%(quote)")) && !working.contains(QLatin1String("%(zitat)"))) {
                if (type == 2) {
                    QString cursor;
                    FindCursorTag(working, cursor);
                    if (cursor.isEmpty() || !insertAfterElementWithId(working, defQuoteHtml, cursor))
                        InsertHtmlText(working, defQuoteHtml);
                } else {
                    working.prepend(defQuotePlain);
                }
            }
            if (type == 1)
                record.flags &= ~kParseTemplateHtml;
            else
                record.flags |= kParseTemplateHtml;
        }
    } else {
        if (htmlDefault)
            record.flags |= kParseTemplateHtml;
        if (record.flags & kParseTemplateHtml)
            working = newHtmlDocument ? newHtmlDocument(defQuoteHtml) : defQuoteHtml;
    }
    if (working.isEmpty()) {
        record.flags &= ~kParseTemplateHtml;
        working = QStringLiteral("%(quote)");
    }
    CQuote().doParse(&record, working);
    out = working;
    return 1;
}

bool DoQuoting(const QuoteRequest& request, QString& out, tag_PARSETEMPLATE_STRUCT& record,
               const QuoteTemplateLoader& load, bool htmlDefault,
               const std::function<QString(const QString& body)>& newHtmlDocument)
{
    // The reset comes before the check for empty text, so a refused call leaves a blank record
    // without results of an earlier run.
    record = tag_PARSETEMPLATE_STRUCT();
    // An HTML selection is judged by its plain text, so markup without any text counts as empty.
    if (request.isHtml ? request.plainText.isEmpty() : request.text.isEmpty())
        return false;
    if (request.isHtml) {
        record.htmlQuote = request.text;
        record.plainQuote = QuotedTextForJob(request.plainText);
    } else {
        record.plainQuote = QuotedTextForJob(request.text);
        record.htmlQuote = QuotedPlainAsHtml(request.text);
    }
    // Only the pointer is stored; the item must outlive the use of the record.
    record.item = request.item;
    record.templateName = request.templateName;
    record.pageAddress = request.pageAddress;
    record.pageTitle = request.pageTitle;
    record.time = request.time;
    record.genericSubject = request.genericSubject;
    ParseTemplate(out, record, load, htmlDefault, newHtmlDocument);
    return true;
}

namespace {

// Reads through to a mail item it does not own, so the item must outlive this object.
class QuotedMailItem : public IQuotedItem
{
public:
    explicit QuotedMailItem(CApiMailItem* item) : m_Item(item) {}
    QString subject() const override
    {
        QString s;
        m_Item->getSubject(s);
        return s;
    }
    QString to() const override
    {
        QString s;
        m_Item->getTo(s);
        return s;
    }
    QList<CcEntry> cc() const override
    {
        QList<CcEntry> entries;
        if (const std::shared_ptr<CApiAddresses> list = m_Item->copyCC())
            for (const CApiAddressElement& e : list->arrAddresses())
                if (e.address) {
                    CcEntry entry;
                    e.address->getDisplayName(entry.name);
                    e.address->getEMail(entry.address);
                    entries.append(entry);
                }
        return entries;
    }
    QString fromDisplayName() const override
    {
        QString name;
        if (const std::shared_ptr<CApiAddress> from = m_Item->copyFrom())
            from->getDisplayName(name);
        return name;
    }
    qint64 statusTime() const override { return m_Item->getStatusTime(); }

private:
    CApiMailItem* m_Item;
};

}  // namespace

std::unique_ptr<IQuotedItem> QuotedItemOf(CApiMailItem* item)
{
    // A null item is the engine's sign that no message is quoted; it then uses the page and the
    // time of the record.
    if (!item)
        return nullptr;
    return std::make_unique<QuotedMailItem>(item);
}

QuoteTemplateLoader AccountTemplateLoader(const std::shared_ptr<CApiAccount>& account)
{
    // The loader holds the account weakly, so keeping a loader does not keep the account alive.
    // The lock inside holds it for the length of one load.
    return [weak = std::weak_ptr<CApiAccount>(account)](const QString& name) -> std::optional<QuoteTemplateBody> {
        const std::shared_ptr<CApiAccount> account = weak.lock();
        const std::shared_ptr<CApiMessageItem> stored = CreateMailItemFromFileName(account.get(), name);
        auto* mail = dynamic_cast<CApiMailItem*>(stored.get());
        if (!mail)
            return std::nullopt;
        const std::shared_ptr<CApiFormattedText> body = mail->copyBodyText();
        if (!body)
            return std::nullopt;
        QuoteTemplateBody t;
        // Any type other than 2 is treated as plain, so ParseTemplate sees just 1 or 2.
        t.textType = body->textType() == 2 ? 2 : 1;
        ReformatHTMLTextEx(t.text, mail);
        return t;
    };
}

QuoteSettings CurrentQuoteSettings()
{
    QuoteSettings settings;
    settings.genericSubject = LocalizationUtil::localizeString(QStringLiteral("IDS_GENERIC_TEXT"));
    // Without an application the settings still carry the generic subject, with no template name,
    // a plain default and no account.
    CApplicationDelegate* app = GetCurrentApplication();
    if (!app)
        return settings;
    app->preferences().getQuoteTemplate(settings.templateName);
    if (settings.templateName.isEmpty())
        app->preferences().getEmailTemplate(settings.templateName);
    settings.htmlDefault = app->preferences().isHTMLDefault();
    if (CAccount* account = app->getAccount())
        settings.account = account->getApiAccount();
    return settings;
}
