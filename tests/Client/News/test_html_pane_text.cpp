// The HTML pane's addresses and requests: which address a view loads, the forward request of a
// shown page, and what a news entry's reader text is on the development server.
#include "FeedFixture.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/News/HtmlPaneText.h"
#include "Client/News/RSSItem.h"
#include "DevServer/FeedFixture.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"

// Passes fixed inputs to the HtmlPaneText functions and compares the exact strings, flags and
// reader results that come back, mostly by walking a table of cases. The address, forward, page
// and selection checks use no server. The address check goes round in a circle: an address is
// built, rewritten for loading, and then parsed back into folder path and property. The reader
// check stores records on the development server and reads them through the session's account. The
// failure texts are compared with resource strings, looked up after a ProfileHome has been set up.
TEST(HtmlPaneText, TheLoadedAddressOfAReaderAddressAndOfAnyOther)
{
    struct Case
    {
        QString given;
        QString loaded;
    };
    // In the second row Ü becomes its two UTF-8 bytes C3 9C, the space %20 and the percent sign
    // %25, while the ? and = before the property number stay. The prefix is matched in any case
    // but keeps the case it was given in.
    const Case cases[] = {
        // A reader address: "/" for "\", no apostrophes, UTF-8 percent escapes; the prefix in any case.
        {QStringLiteral("qvise-0tx:\\\\S\\QORVEL\\feeds\\it's 1?pid=3510"),
         QStringLiteral("qvise-0tx://S/QORVEL/feeds/its%201?pid=3510")},
        {QStringLiteral("QVISE-0TX:\\\\S\\Nachrichten\\Ü 100%?pid=3510"),
         QStringLiteral("QVISE-0TX://S/Nachrichten/%C3%9C%20100%25?pid=3510")},
        // Anything else, and an address shorter than the prefix, is loaded as given.
        {QStringLiteral("http://news.example/a b\\c'd"), QStringLiteral("http://news.example/a b\\c'd")},
        {QStringLiteral("qvise-0t"), QStringLiteral("qvise-0t")},
        {QStringLiteral("xqvise-0tx:a"), QStringLiteral("xqvise-0tx:a")},
        {QString(), QString()},
    };
    // QString compares null and empty as equal, so the last row only fixes that an empty address
    // stays empty.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlPaneText::loadAddress(c.given), c.loaded) << c.given.toStdString();

    // What the program's scheme makes of the loaded address is the entry's property again.
    const QString address = HtmlPaneText::loadAddress(HtmlPaneText::readerAddress(QStringLiteral("\\\\S\\QORVEL\\feeds\\0000001A")));
    const QviseRequest request = ParseQvise0tx(address);
    EXPECT_EQ(request.kind, QviseRequest::Property);
    // The parser does not turn the slashes back: the path that went in with backslashes comes out
    // with forward ones.
    EXPECT_EQ(request.path, QStringLiteral("//S/QORVEL/feeds/0000001A"));
    // The test passes in a path only, so the property number is supplied on the way and not by the
    // caller.
    EXPECT_EQ(request.property, 3510);
}

TEST(HtmlPaneText, ForwardRequestsBySourceTabTitleAndFeed)
{
    const int32_t time = 1700000000;
    QString date;
    // The expected date is made with the program's own formatter, so no time zone or month name is
    // fixed in the table.
    FormatQorvelDateTimeStringWithFormat(time, QStringLiteral("dd-MMMM-yyyy HH:mm"), date, 0);
    struct Case
    {
        QString title, feed;
        bool fromContent;
        uint32_t flags;
        QString subject;
    };
    // Both flag values share bit 0x04; fromContent adds 0x40, otherwise 0x10 is added. The title
    // decides whether there is a subject at all: an empty feed only drops the " - " part, but an
    // empty title leaves the subject empty even with a feed. That last row still carries its feed
    // and date.
    const Case cases[] = {
        {QStringLiteral("Rates rise"), QStringLiteral("Daily"), true, 0x44, QStringLiteral("Fw: Rates rise - Daily")},
        {QStringLiteral("Rates rise"), QStringLiteral("Daily"), false, 0x14, QStringLiteral("Fw: Rates rise - Daily")},
        {QStringLiteral("Rates rise"), QString(), true, 0x44, QStringLiteral("Fw: Rates rise")},
        {QString(), QStringLiteral("Daily"), false, 0x14, QString()},
    };
    for (const Case& c : cases) {
        const NewMessageStart start = HtmlPaneText::forwardRequest(c.title, c.feed, time, QStringLiteral("<p>x</p>"), c.fromContent);
        EXPECT_EQ(start.flags, c.flags);
        EXPECT_EQ(start.subject, c.subject);
        EXPECT_EQ(start.html, QStringLiteral("<p>x</p>"));
        EXPECT_EQ(start.entryTitle, c.title);
        EXPECT_EQ(start.entryFeed, c.feed);
        EXPECT_EQ(start.entryDate, date);
    }
    // A page that is no news entry: no title, feed or date.
    const NewMessageStart plain = HtmlPaneText::forwardRequest({}, {}, 0, QStringLiteral("<p>x</p>"), false);
    // A time of 0 gives an empty date here, not a formatted zero.
    EXPECT_TRUE(plain.subject.isEmpty() && plain.entryDate.isEmpty());
}

TEST(HtmlPaneText, PageBaseAndQuotedSelection)
{
    // The address lands inside a double-quoted attribute, so & and " must become entities; a bare
    // quote would end the href early.
    EXPECT_EQ(HtmlPaneText::pageWithBase(QStringLiteral("<html></html>"), QStringLiteral("http://a.example/?x=1&y=\"2\"")),
              QStringLiteral("<base href=\"http://a.example/?x=1&amp;y=&quot;2&quot;\"><html></html>"));
    // A page that brings its own base comes back unchanged, so its relative links still resolve
    // against b.example.
    const QString based = QStringLiteral("<html><head><base href=\"http://b.example/\"></head></html>");
    EXPECT_EQ(HtmlPaneText::pageWithBase(based, QStringLiteral("http://a.example/")), based);
    // Only the white background declaration is cut out. Other declarations stay, and so does the
    // style attribute, even when nothing is left in it.
    EXPECT_EQ(HtmlPaneText::quotedSelection(QStringLiteral("<span style=\"background-color: rgb(255, 255, 255);\">a</span>"
                                                           "<b style=\"color: red; background-color: rgb(255, 255, 255);\">b</b>")),
              QStringLiteral("<span style=\"\">a</span><b style=\"color: red; \">b</b>"));
}

TEST(HtmlPaneText, AnEntryHasReaderTextExactlyWhenItsItemCarriesTheProperty)
{
    FeedSession f;
    DevStore& store = f.s.ts.server().store();
    DevFeedItem with;
    with.feedTitle = QStringLiteral("Alpha");
    with.title = QStringLiteral("With");
    with.content = QStringLiteral("<p>Reader text</p>");
    with.time = 1700000000;
    // The copy keeps feed and time equal, so the two records differ only in title and content.
    DevFeedItem without = with;
    without.title = QStringLiteral("Without");
    without.content.clear();
    const auto a = DevFeedFixture::storeFeedItem(store, SessionServer::kAnnaId, with);
    const auto b = DevFeedFixture::storeFeedItem(store, SessionServer::kAnnaId, without);
    // Stops the test before a missing record would be dereferenced for its number below.
    ASSERT_TRUE(a && b);
    const QString folder = DevFeedFixture::feedsArchive(store, SessionServer::kAnnaId);
    // The descriptor holds a plain pointer to the account, so it must not outlive f; being
    // declared later, it is destroyed first.
    auto descriptor = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{folder, 34, {}, &f.account()});
    const HtmlPaneText::Reader withReader = HtmlPaneText::readReader(f.account(), CRSSItem(descriptor, uint32_t(a->recno)));
    const HtmlPaneText::Reader withoutReader = HtmlPaneText::readReader(f.account(), CRSSItem(descriptor, uint32_t(b->recno)));
    EXPECT_TRUE(withReader.exists);
    EXPECT_FALSE(withReader.fileName.isEmpty());
    EXPECT_FALSE(withoutReader.exists);
    // The file name is filled in with or without reader text, so only exists tells whether there
    // is something to show.
    EXPECT_FALSE(withoutReader.fileName.isEmpty());
    // A record that is not there: nothing to read.
    EXPECT_FALSE(HtmlPaneText::readReader(f.account(), CRSSItem(descriptor, 999999)).exists);
}

TEST(HtmlPaneText, ALoadFailureSaysWhyInWords)
{
    ProfileHome home;
    const auto text = [](const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); };
    using HtmlPaneText::LoadFailure;
    // The four known network codes get their own words, two of them with no engine text to help.
    // An HTTP failure shows its number, not the engine's "Not Found". Code -200 has no words of
    // its own and falls back to the engine's text; with neither, the unknown text is used.
    const struct
    {
        LoadFailure kind;
        int code;
        QString engine;
        QString reason;
    } cases[] = {
        {LoadFailure::Network, -105, QStringLiteral("ERR_NAME_NOT_RESOLVED"), text("IDS_HTML_FAILED_NAME")},
        {LoadFailure::Network, -102, QStringLiteral("ERR_CONNECTION_REFUSED"), text("IDS_HTML_FAILED_REFUSED")},
        {LoadFailure::Network, -106, QString(), text("IDS_HTML_FAILED_OFFLINE")},
        {LoadFailure::Network, -118, QString(), text("IDS_HTML_FAILED_TIMEOUT")},
        {LoadFailure::HttpStatus, 404, QStringLiteral("Not Found"), text("IDS_HTML_FAILED_HTTP").arg(404)},
        {LoadFailure::Network, -200, QStringLiteral("ERR_CERT_COMMON_NAME_INVALID"), QStringLiteral("ERR_CERT_COMMON_NAME_INVALID")},
        {LoadFailure::Other, 1, QString(), text("IDS_HTML_FAILED_UNKNOWN")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString shown = HtmlPaneText::loadFailureText(QStringLiteral("http://a.example/x"), c.kind, c.code, c.engine);
        EXPECT_EQ(shown, text("IDS_HTML_FAILED") + QStringLiteral("\n\nhttp://a.example/x\n\n") + c.reason);
        // Both sides of the comparison above use the same resource lookup, so a missing text would
        // match itself. These two checks catch an empty result or a bare key.
        EXPECT_FALSE(c.reason.isEmpty());
        EXPECT_FALSE(c.reason.startsWith(QStringLiteral("IDS_")));
    }
}
