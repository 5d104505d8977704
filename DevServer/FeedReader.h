#pragma once
// What the development server reads of a news feed it fetched: the web server's answer (status and
// body) and the feed document in it (RSS 0.9x/2.0, RSS 1.0 and Atom). Both come from the network
// and may be damaged or hostile.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct DevFeedEntry
{
    QString id;       // the entry's own id, else its link, else its title
    QString title;
    QString link;
    QString content;  // the entry's text as the feed gives it (HTML)
    uint32_t time = 0;  // server time; 0 when the feed gives none or none that can be read
};

namespace DevFeedReader {

// Entries read of one document; the rest are left out.
inline constexpr int kMaxEntries = 200;
// Texts longer than this are cut (a title, a link) or left out (a content).
inline constexpr int kMaxTitle = 1000;
inline constexpr int kMaxLink = 2048;
inline constexpr int kMaxContent = 256 * 1024;

// The entries in document order; nothing when the document is not well-formed, carries a DTD or an
// entity reference, or is no feed. Entries without title and link are left out.
std::optional<QList<DevFeedEntry>> parse(const QByteArray& document);

struct Answer
{
    int status = 0;
    QByteArray body;
};
// A whole HTTP/1.x answer as read up to the connection's end: its status and body (the body cut to
// a Content-Length that is given). Nothing when the status line or the header is broken, the
// header is longer than 16 KB, or the body comes in chunks.
std::optional<Answer> parseAnswer(const QByteArray& bytes);

}  // namespace DevFeedReader
