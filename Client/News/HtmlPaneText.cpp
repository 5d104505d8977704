/*
 * Builds the addresses, new-message fields and failure texts of the HTML pane from plain values.
 * Most functions depend only on their arguments and the text resources; readReader() also asks the
 * session's files and so belongs on a worker thread. Its file name fits readerAddress(), whose
 * result goes through loadAddress() before a view loads it.
 */
#include "Client/News/HtmlPaneText.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/Item.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/SendRec.h"

#include <QUrl>

namespace HtmlPaneText {

namespace {
constexpr QLatin1StringView kReaderPrefix("qvise-0tx");
}

QString readerAddress(const QString& fileName)
{
    return QStringLiteral("qvise-0tx:%1?pid=%2").arg(fileName).arg(kReaderTextProperty);
}

bool isReaderAddress(const QString& address)
{
    return address.startsWith(kReaderPrefix, Qt::CaseInsensitive);
}

QString loadAddress(const QString& address)
{
    if (!isReaderAddress(address))
        return address;
    // For example, "qvise-0tx:A\B'c d?pid=3510" becomes "qvise-0tx:A/Bc%20d?pid=3510". Apply this
    // once only: a "%20" already present would become "%2520".
    QString text = address;
    text.replace(u'\\', u'/');
    text.remove(u'\'');
    // What an address may carry stays; everything else, "%" included, is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!#$&()*+,/:;=?@[]~")));
}

NewMessageStart forwardRequest(const QString& title, const QString& feed, int32_t statusTime, const QString& body,
                               bool fromContent)
{
    NewMessageStart start;
    start.flags = fromContent ? 0x44 : 0x14;
    start.html = body;
    start.entryTitle = title;
    start.entryFeed = feed;
    // A time of 0 means no date is known, and entryDate keeps its initial value.
    if (statusTime != 0)
        FormatQorvelDateTimeStringWithFormat(statusTime, QStringLiteral("dd-MMMM-yyyy HH:mm"), start.entryDate, 0);
    if (!title.isEmpty())
        start.subject = QStringLiteral("Fw: %1").arg(feed.isEmpty() ? title : title + QStringLiteral(" - ") + feed);
    return start;
}

QString pageWithBase(const QString& html, const QString& address)
{
    if (html.contains(QLatin1String("<base ")))
        return html;
    // The base element makes relative links resolve against the page's own address. Escaping keeps
    // a quote or "&" in that address from breaking the attribute.
    return QStringLiteral("<base href=\"%1\">").arg(address.toHtmlEscaped()) + html;
}

QString loadFailureText(const QString& address, LoadFailure kind, int code, const QString& engineText)
{
    const auto text = [](const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); };
    QString reason;
    // A server's answer always gets a reason here, so the engine's text is not used for it.
    if (kind == LoadFailure::HttpStatus) {
        reason = text("IDS_HTML_FAILED_HTTP").arg(code);
    } else if (kind == LoadFailure::Network) {
        // Several engine numbers share one wording. A number not listed leaves `reason` empty, and
        // the fallback below takes the engine's text or, if that is empty too, the general one.
        switch (code) {
        case -105: case -137: reason = text("IDS_HTML_FAILED_NAME"); break;
        case -102: case -109: case -101: case -324: reason = text("IDS_HTML_FAILED_REFUSED"); break;
        case -106: reason = text("IDS_HTML_FAILED_OFFLINE"); break;
        case -7: case -118: reason = text("IDS_HTML_FAILED_TIMEOUT"); break;
        default: break;
        }
    }
    if (reason.isEmpty())
        reason = engineText.isEmpty() ? text("IDS_HTML_FAILED_UNKNOWN") : engineText;
    return text("IDS_HTML_FAILED") + QStringLiteral("\n\n") + address + QStringLiteral("\n\n") + reason;
}

QString quotedSelection(QString markup)
{
    // Removes exact matches only; the same colour written with other spacing stays.
    return markup.remove(QLatin1String("background-color: rgb(255, 255, 255);"));
}

Reader readReader(CAccount& session, const CItem& item)
{
    Reader reader;
    TSendRec record;
    // Without a record the result keeps an empty file name and `exists` false.
    if (!item.loadSendRec(&record))
        return reader;
    GetSRFileNameUnicode(&record, reader.fileName);
    // The name is tested first, so the server is not asked about an item that has no file.
    reader.exists = !reader.fileName.isEmpty() && session.files().existProperty(reader.fileName, kReaderTextProperty);
    return reader;
}

}  // namespace HtmlPaneText
