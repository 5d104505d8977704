// How the development server reads the feeds it fetches: the web server's answer, the three feed
// formats, what it refuses, which addresses it reaches, and a web server that never answers.
#include "DevServer/DevServer.h"
#include "DevServer/FeedFetcher.h"
#include "DevServer/FeedReader.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<DevFeedEntry>& entries)
{
    QStringList list;
    for (const DevFeedEntry& e : entries)
        list << e.title;
    return list;
}

}  // namespace

TEST(DevFeedReader, ReadsRssAtomAndRdfEntries)
{
    // The first item has both a short description and the full content, the second has a link but
    // no title, and the third has neither.
    const QByteArray rss = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>Chan</title>
 <item><title>One &amp; two</title><link>http://127.0.0.1/1</link><description>short</description>
   <content:encoded><![CDATA[<p>long <b>text</b></p>]]></content:encoded><guid>g1</guid>
   <pubDate>Mon, 14 Dec 2026 06:00:00 GMT</pubDate></item>
 <item><link>http://127.0.0.1/2</link><description>&lt;i&gt;only a link&lt;/i&gt;</description></item>
 <item><description>neither title nor link</description></item>
</channel></rss>)";
    const auto r = DevFeedReader::parse(rss);
    ASSERT_TRUE(r);
    // An entry needs a title or a link, so the third item is left out without spoiling the rest of
    // the feed.
    ASSERT_EQ(r->size(), 2);
    EXPECT_EQ(r->at(0).title, QStringLiteral("One & two"));
    EXPECT_EQ(r->at(0).link, QStringLiteral("http://127.0.0.1/1"));
    // The full content wins over the shorter description, and its markup is kept as it stands.
    EXPECT_EQ(r->at(0).content, QStringLiteral("<p>long <b>text</b></p>"));
    EXPECT_EQ(r->at(0).id, QStringLiteral("g1"));
    EXPECT_EQ(r->at(0).time, uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2026, 12, 14), QTime(6, 0), Qt::UTC))));
    // A missing title stays empty; the link is not put in its place.
    EXPECT_TRUE(r->at(1).title.isEmpty());
    // Without full content the description is used, with its escaped markup turned back into tags.
    EXPECT_EQ(r->at(1).content, QStringLiteral("<i>only a link</i>"));
    // An item without a guid takes its link as its id, so it can still be recognised.
    EXPECT_EQ(r->at(1).id, QStringLiteral("http://127.0.0.1/2"));
    // Without a publication date the time is 0 and not the time of reading.
    EXPECT_EQ(r->at(1).time, 0u);

    // The order in this document is deliberate: the "self" link precedes the entry's real link,
    // and the update precedes the publication. A reader that took the first of each would fail.
    const QByteArray atom = R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>A</title>
 <entry><title>E</title><link rel="self" href="http://127.0.0.1/self"/><link href="http://127.0.0.1/e"/>
   <id>urn:e</id><updated>2026-12-15T00:00:00Z</updated><published>2026-12-14T00:00:00Z</published>
   <summary>s</summary></entry></feed>)";
    const auto a = DevFeedReader::parse(atom);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 1);
    EXPECT_EQ(a->at(0).link, QStringLiteral("http://127.0.0.1/e"));
    EXPECT_EQ(a->at(0).id, QStringLiteral("urn:e"));
    EXPECT_EQ(a->at(0).content, QStringLiteral("s"));
    // The publication, not the later update.
    EXPECT_EQ(a->at(0).time, uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC))));

    // In RDF the items stand beside the channel and not inside it. R2 has no link and is kept for
    // its title alone.
    const QByteArray rdf = R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
 <channel><title>C</title><link>http://127.0.0.1/</link></channel>
 <item><title>R1</title><link>http://127.0.0.1/r1</link></item><item><title>R2</title></item></rdf:RDF>)";
    const auto d = DevFeedReader::parse(rdf);
    ASSERT_TRUE(d);
    EXPECT_EQ(titles(*d), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
}

TEST(DevFeedReader, RefusesWhatIsNoFeedAndKeepsItsBounds)
{
    // These cover an empty document, plain text, a well-formed page that is no feed, a document
    // that breaks off, an entity that points to a file, and an undeclared entity. A document that
    // breaks off is refused whole, without returning the entries read so far.
    const char* refused[] = {
        "",
        "not xml at all",
        "<html><body>a web page</body></html>",
        "<rss><channel><item><title>cut off",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><rss><channel><item><title>&x;</title></item></channel></rss>",
        "<rss><channel><item><title>&undeclared;</title></item></channel></rss>",
    };
    for (const char* document : refused)
        EXPECT_FALSE(DevFeedReader::parse(document)) << document;

    QByteArray many = "<rss><channel>";
    // Going 50 entries over the limit must not refuse the feed; the surplus is dropped and exactly
    // kMaxEntries remain.
    for (int i = 0; i < DevFeedReader::kMaxEntries + 50; ++i)
        many += "<item><title>t" + QByteArray::number(i) + "</title></item>";
    many += "</channel></rss>";
    const auto m = DevFeedReader::parse(many);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), DevFeedReader::kMaxEntries);

    const QByteArray big = "<rss><channel><item><title>" + QByteArray(DevFeedReader::kMaxTitle + 10, 'x') +
                           "</title><description>" + QByteArray(DevFeedReader::kMaxContent + 10, 'y') +
                           "</description></item></channel></rss>";
    const auto b = DevFeedReader::parse(big);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 1);
    // The two bounds act differently: a title that is too long is cut to kMaxTitle characters,
    // while content that is too long is dropped entirely, as half a piece of markup would be of
    // little use.
    EXPECT_EQ(b->at(0).title.size(), DevFeedReader::kMaxTitle);
    EXPECT_TRUE(b->at(0).content.isEmpty());
}

TEST(DevFeedReader, TheWebServersAnswer)
{
    // A Content-Length of 5 cuts "hello world" to "hello". Without a length the body runs to the
    // end of the data, and a length of 99 with 5 bytes present yields those 5. A 404 is still a
    // readable answer, whereas chunked bodies, a negative length, status 999, a header without a
    // colon and an oversized header are refused.
    const struct
    {
        QByteArray bytes;
        int status;  // 0: refused
        QByteArray body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world", 200, "hello"},
        {"HTTP/1.0 200 OK\r\n\r\nto the end", 200, "to the end"},
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\ngone", 404, "gone"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort", 200, "short"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, {}},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nx", 0, {}},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\nx", 0, {}},
        {"HTTP/1.1 999 Odd\r\n\r\nx", 0, {}},
        {"SMTP ready\r\n\r\n", 0, {}},
        {"HTTP/1.1 200 OK\r\n", 0, {}},
        {"HTTP/1.1 200 OK\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\nx", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.left(60).toStdString());
        const auto answer = DevFeedReader::parseAnswer(c.bytes);
        ASSERT_EQ(answer.has_value(), c.status != 0);
        // A refused answer has no value to look into, so status and body are compared only when
        // there is one.
        if (answer) {
            EXPECT_EQ(answer->status, c.status);
            EXPECT_EQ(answer->body, c.body);
        }
    }
}

TEST(DevFeedFetcher, ReachesThisMachineOnly)
{
    // The whole 127 block, localhost in any case and ::1 are allowed, with any port, but over
    // plain http only. The host has to match as a whole: 127.0.0.1.example.org merely begins like
    // a local address and is refused.
    const struct
    {
        const char* url;
        bool fetched;
    } cases[] = {
        {"http://127.0.0.1:8080/feed.xml", true}, {"http://127.1.2.3/f", true},     {"http://localhost/f", true},
        {"http://LOCALHOST:81/f", true},         {"http://[::1]:80/f", true},      {"https://127.0.0.1/f", false},
        {"http://10.0.0.1/f", false},            {"http://example.org/f", false},  {"http://127.0.0.1.example.org/f", false},
        {"file:///etc/passwd", false},           {"ftp://127.0.0.1/f", false},     {"not a url at all", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevFeedFetcher::mayFetch(QUrl(QString::fromLatin1(c.url))), c.fetched) << c.url;
}

// A web server that takes the connection and never answers: the fetch ends at the time bound and
// files nothing.
TEST(DevFeedFetcher, AWebServerThatNeverAnswersEndsAtTheTimeBound)
{
    // The directory is declared before the server, so it is removed only after the server is gone.
    QTemporaryDir dir;
    DevServer server(dir.path());
    DevFeedFetcher& fetcher = server.feeds();
    // A short time bound keeps the test quick, and its value is looked for in the refusal text
    // below.
    fetcher.setLimits({.maxBytes = 1024, .timeoutMs = 300});
    // No event loop or accept call is needed: the kernel completes the connection by itself, so
    // the fetcher connects and then waits in vain for an answer.
    QTcpServer silent;  // the system accepts into the backlog; nobody reads or writes
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const DevFeedFetcher::Result result =
        fetcher.fetchFeed(1, QStringLiteral("Silent"), QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(silent.serverPort())));
    EXPECT_EQ(result.filed, 0);
    // The refusal names the bound, which shows that the fetch ended on time and not on a failed
    // connection.
    EXPECT_TRUE(result.refusal.contains(QStringLiteral("300 ms"))) << result.refusal.toStdString();

    // An address outside this machine takes the same way out: nothing filed, and a reason given.
    const DevFeedFetcher::Result far = fetcher.fetchFeed(1, QStringLiteral("Far"), QUrl(QStringLiteral("http://example.org/feed.xml")));
    EXPECT_EQ(far.filed, 0);
    EXPECT_FALSE(far.refusal.isEmpty());
}
