/*
 * Turns the raw bytes of a web server's answer into feed entries in two independent steps.
 * parseAnswer() splits header from body and refuses what it cannot interpret; parse() walks the
 * XML of the body once and collects entries from RSS, RDF and Atom alike. Neither touches the
 * network or the store, and both return an empty optional for unusable input, while a valid feed
 * without entries gives an empty list.
 */
#include "DevServer/FeedReader.h"

#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cmath>

namespace DevFeedReader {

namespace {

uint32_t serverTime(const QString& text)
{
    QString t = text.trimmed();
    // Feeds name the zone by its old letters more often than by its offset.
    for (const char* zone : {" GMT", " UT", " UTC", " Z"})
        if (t.endsWith(QLatin1String(zone))) {
            // The zone is rewritten as an offset for the RFC 2822 parser: "Tue, 02 Jan 2024
            // 10:00:00 GMT" ends in "+0000" afterwards. An ISO time such as "2024-01-02T10:00:00Z"
            // has no space before its Z and stays as it is.
            t.chop(qsizetype(qstrlen(zone)));
            t += QStringLiteral(" +0000");
            break;
        }
    QDateTime when = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!when.isValid())
        when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid())
        return 0;
    const double seconds = DateCustom::qorvelTime(when);
    // 0 stands for "no usable time". The range is checked before the cast, since converting a
    // double that does not fit into uint32_t is undefined.
    return std::isfinite(seconds) && seconds > 0 && seconds < 4294967295.0 ? uint32_t(seconds) : 0;
}

// Which field of an entry an element fills; the richer of two texts wins.
enum class Field { None, Title, Link, Summary, Content, Id, Time };

Field fieldOf(QStringView name, QStringView prefix)
{
    if (name == u"title")
        return Field::Title;
    if (name == u"link")
        return Field::Link;
    if (name == u"description" || name == u"summary")
        return Field::Summary;
    if ((name == u"encoded" && prefix == u"content") || name == u"content")
        return Field::Content;
    if (name == u"guid" || name == u"id")
        return Field::Id;
    if (name == u"pubDate" || name == u"published" || name == u"updated" || name == u"date")
        return Field::Time;
    return Field::None;
}

// Summary and content are kept apart until the entry ends, because they can come in either order.
struct Building
{
    DevFeedEntry entry;
    QString summary;
    QString content;
    bool timeFromPublished = false;
};

}  // namespace

std::optional<QList<DevFeedEntry>> parse(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    QList<DevFeedEntry> entries;
    int depth = 0;
    int entryDepth = 0;  // depth of the open entry; 0 outside one
    bool isFeed = false;
    std::optional<Building> open;
    Field field = Field::None;
    int fieldDepth = 0;
    QString text;
    QString fieldName;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // No declarations are taken in, so no entity can reach a file or the network.
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = reader.name();
            if (depth == 1) {
                // The root element decides whether this is a feed at all, so an HTML page that
                // happens to be well-formed is refused here.
                isFeed = name == u"rss" || name == u"RDF" || name == u"feed";
                if (!isFeed)
                    return std::nullopt;
                break;
            }
            // Entries are recognised at any depth: RSS 2.0 puts them inside the channel, RDF and
            // Atom directly below the root. An item inside an open entry does not start another
            // one.
            if (!open && (name == u"item" || name == u"entry")) {
                open.emplace();
                entryDepth = depth;
                break;
            }
            // Only direct children of the entry select a field. Deeper elements leave the current
            // field alone, so their text is added to it, without the tags.
            if (open && depth == entryDepth + 1) {
                field = fieldOf(name, reader.prefix());
                fieldDepth = depth;
                fieldName = name.toString();
                text.clear();
                // An Atom link names its address in an attribute; the page itself, not its relatives.
                if (field == Field::Link && reader.attributes().hasAttribute(QStringLiteral("href"))) {
                    const QStringView rel = reader.attributes().value(QStringLiteral("rel"));
                    if (open->entry.link.isEmpty() && (rel.isEmpty() || rel == u"alternate"))
                        open->entry.link = reader.attributes().value(QStringLiteral("href")).toString().left(kMaxLink);
                    // The address came from the attribute, so the element's own text must not be
                    // collected as a link.
                    field = Field::None;
                }
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces. Collecting stops once the limit is passed, and
            // the excess left in the text lets the check at the end of the entry see that it was
            // too long.
            if (open && field != Field::None && text.size() <= kMaxContent)
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (open && depth == fieldDepth && field != Field::None) {
                Building& b = *open;
                switch (field) {
                case Field::Title: b.entry.title = text.trimmed().left(kMaxTitle); break;
                case Field::Link:
                    if (b.entry.link.isEmpty())
                        b.entry.link = text.trimmed().left(kMaxLink);
                    break;
                case Field::Summary: b.summary = text; break;
                case Field::Content: b.content = text; break;
                case Field::Id: b.entry.id = text.trimmed().left(kMaxLink); break;
                case Field::Time:
                    // The first publication counts over a later update.
                    if (!b.timeFromPublished || fieldName != QLatin1String("updated")) {
                        if (const uint32_t t = serverTime(text)) {
                            b.entry.time = t;
                            b.timeFromPublished = fieldName != QLatin1String("updated");
                        }
                    }
                    break;
                case Field::None: break;
                }
                field = Field::None;
            }
            if (open && depth == entryDepth) {
                Building& b = *open;
                // Content is preferred to the summary whenever it is not empty. A chosen text
                // above the limit is left out whole rather than cut, as a cut could fall inside
                // its markup.
                QString& body = b.content.isEmpty() ? b.summary : b.content;
                if (body.size() <= kMaxContent)
                    b.entry.content = body;
                // The fetcher recognises entries by id, so one without an id borrows its link, or
                // failing that its title.
                if (b.entry.id.isEmpty())
                    b.entry.id = b.entry.link.isEmpty() ? b.entry.title : b.entry.link;
                // Entries with neither title nor link are dropped. Beyond kMaxEntries the document
                // is still read to its end, so an error further on refuses the whole feed.
                if ((!b.entry.title.isEmpty() || !b.entry.link.isEmpty()) && entries.size() < kMaxEntries)
                    entries.append(std::move(b.entry));
                open.reset();
                entryDepth = 0;
            }
            // Lowered only after the comparisons above, which need the depth of the element being
            // closed.
            --depth;
            break;
        default:
            break;
        }
    }
    // A document that breaks off or is malformed is refused whole, even if entries were read
    // before the error.
    if (reader.hasError() || !isFeed)
        return std::nullopt;
    return entries;
}

std::optional<Answer> parseAnswer(const QByteArray& bytes)
{
    constexpr qsizetype kMaxHeader = 16 * 1024;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxHeader)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // Splitting at line feeds leaves a carriage return on the lines, which trimming removes.
    const QByteArray status = lines.first().trimmed();
    // "HTTP/1.x NNN reason"
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || status.at(8) != ' ')
        return std::nullopt;
    bool ok = false;
    Answer answer;
    // The version takes bytes 0 to 7 and the space byte 8, so the code is at 9 to 11. "HTTP/1.0
    // 200", the shortest form accepted, is exactly 12 bytes.
    answer.status = status.mid(9, 3).toInt(&ok);
    if (!ok || answer.status < 100 || answer.status > 599)
        return std::nullopt;
    answer.body = bytes.mid(end + 4);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // The body is passed on as received, so an encoded one, such as chunked, would reach the
        // XML reader with its framing inside.
        if (name == "transfer-encoding" && value.toLower() != "identity")
            return std::nullopt;
        if (name == "content-length") {
            const qlonglong length = value.toLongLong(&ok);
            if (!ok || length < 0)
                return std::nullopt;
            // Bytes after the announced length are not part of the body: with length 100 and 120
            // bytes received, the last 20 are cut off.
            if (length < answer.body.size())
                answer.body.truncate(qsizetype(length));
        }
    }
    return answer;
}

}  // namespace DevFeedReader
