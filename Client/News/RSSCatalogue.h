#pragma once
// The feed catalogue: the request address and the reader of the XML answer. The answer is untrusted
// network input: it is read without a DTD, so no entity is ever declared, expanded or fetched; a
// document that brings a DTD or is not well-formed gives no feeds at all.
//
// Depends on Qt Core only, so that the fuzz target can build it on its own.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

struct CatalogueFeed
{
    QString name;
    QString url;
    QString quickInfo;
    int32_t type = 0;
    QString imageUrl;
    int64_t genre = 0;
    QString language;
    QString provider;
    int32_t creationTime = 0;
};

namespace RSSCatalogue {

// Where the catalogue is asked for unless the profile names another server.
inline constexpr const char* kDefaultServer = "http://catalogue.qorvel.example/";
// Profile of the catalogue server's address.
inline constexpr const char* kSettingsSection = "Settings\\NewsTicker";
inline constexpr const char* kServerKey = "CatalogueServer";
// Longest answer read; a catalogue is a few hundred kilobytes.
inline constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

// "ger" for a first preferred language of exactly "de", else "eng".
QString languageCode(const QString& firstLanguage);
// The request below the server's address, with the version cut to 16 bits.
QUrl requestUrl(const QUrl& server, const QString& firstLanguage, uint32_t version);

// The feeds of a catalogue, in document order; feeds without a name are left out. Nothing when the
// document is not well-formed, carries a DTD, or names an entity it does not define.
std::optional<QList<CatalogueFeed>> parse(const QByteArray& document);

}  // namespace RSSCatalogue
