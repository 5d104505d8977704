/*
 * Builds the address that asks a server for its list of news feeds, and turns the XML answer into
 * feed records. The request carries a language code and the low half of a version number. The
 * parser walks the document once, using nesting depth alone to tell root, feed and field apart, so
 * the tag names of the root and the feeds don't matter.
 */
#include "Client/News/RSSCatalogue.h"

#include <QUrlQuery>
#include <QXmlStreamReader>

namespace RSSCatalogue {

QString languageCode(const QString& firstLanguage)
{
    return firstLanguage == QLatin1String("de") ? QStringLiteral("ger") : QStringLiteral("eng");
}

QUrl requestUrl(const QUrl& server, const QString& firstLanguage, uint32_t version)
{
    // Resolving replaces whatever follows the last slash of the server's path, so a base folder
    // must end in a slash to be kept.
    QUrl url = server.resolved(QUrl(QStringLiteral("GetNewsTickersXML.asp")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Language"), languageCode(firstLanguage));
    // Only the low 16 bits are sent: 0x0003000C goes out as 12.
    query.addQueryItem(QStringLiteral("VIntern"), QString::number(version & 0xFFFFu));
    url.setQuery(query);
    return url;
}

namespace {

void setField(CatalogueFeed& feed, const QString& element, const QString& value)
{
    // Element names match in any case. A number that can't be read becomes 0, and a repeated
    // element overwrites the earlier value.
    const QString name = element.toLower();
    if (name == QLatin1String("name"))
        feed.name = value;
    else if (name == QLatin1String("url"))
        feed.url = value;
    else if (name == QLatin1String("quickinfo"))
        feed.quickInfo = value;
    else if (name == QLatin1String("typeid"))
        feed.type = value.trimmed().toInt();
    else if (name == QLatin1String("imageurl"))
        feed.imageUrl = value;
    else if (name == QLatin1String("genremask"))
        feed.genre = value.trimmed().toLongLong();
    else if (name == QLatin1String("lang"))
        feed.language = value;
    else if (name == QLatin1String("herausgeber"))
        feed.provider = value;
    else if (name == QLatin1String("creationtime"))
        feed.creationTime = value.trimmed().toInt();
    // "id", "intervall" and unknown names carry nothing the client keeps.
}

}  // namespace

// A null result means the document was refused or broken; a well-formed root without named feeds
// gives an empty list.
std::optional<QList<CatalogueFeed>> parse(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    QList<CatalogueFeed> feeds;
    int depth = 0;  // 1 the root, 2 a feed, 3 a field
    CatalogueFeed feed;
    QString field;
    QString value;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // No declarations are taken in, so no entity can reach a file or the network.
            return std::nullopt;
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                feed = CatalogueFeed();
            } else if (depth == 3) {
                field = reader.name().toString();
                value.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces, so it is appended. Text nested deeper is skipped:
            // <name>a<b>x</b>c</name> yields "ac".
            if (depth == 3)
                value += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                setField(feed, field, value);
            else if (depth == 2 && !feed.name.isEmpty())
                feeds.append(feed);
            --depth;
            break;
        default:
            break;
        }
    }
    // An error anywhere, such as a truncated answer, also discards the feeds already collected.
    if (reader.hasError())
        return std::nullopt;
    return feeds;
}

}  // namespace RSSCatalogue
