// The feed subscription dialog against a loopback catalogue server and the development server: the
// request, the merge with the configured feeds, the genre tabs, subscribing, and catalogues that are
// broken or try to reach further.
#include "CatalogueServer.h"
#include "FeedFixture.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/Dialogs/DialogRSSFeed.h"
#include "Client/News/CatalogueDownload.h"
#include "Client/News/RSSCatalogue.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/CallConnection.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// Each feed has a purpose. The first shares its address with a configured feed; the second has
// field names in other letter case and a host that differs from a configured one only by case. The
// third has escaped characters in its name and two genre bits, 1048584 = 1048576 + 8, that is bits
// 20 and 3. The fourth has no name and must be dropped.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<feeds>
 <feed><id>7</id><name>Harbour news</name><url>http://news.example.org/harbour.xml</url>
   <quickinfo>From the port &amp; the pier</quickinfo><genremask>8</genremask><lang>eng</lang>
   <herausgeber>Gazette</herausgeber><creationtime>1200</creationtime><intervall>60</intervall></feed>
 <feed><NAME>Lower case</NAME><URL>http://case.example/feed</URL><GenreMask>8</GenreMask></feed>
 <feed><name>Tech &lt;weekly&gt;</name><url>http://feeds.example.net/tech</url><genremask>1048584</genremask><typeid>1</typeid></feed>
 <feed><url>http://nameless.example/</url><genremask>16</genremask></feed>
</feeds>
)";

// Session, catalogue server and two configured feeds with ranks 1 and 2, which the merge and the
// next free rank are measured against. It has to exist before a dialog is built, because the
// dialog asks for the catalogue without waiting to be shown.
struct Subscription
{
    FeedSession f;
    CatalogueServer http;

    explicit Subscription(const QByteArray& body)
    {
        f.skipFirstRun();
        f.saveFeed(QStringLiteral("Harbour"), QStringLiteral("http://news.example.org/harbour.xml"), 1);
        f.saveFeed(QStringLiteral("Upper case"), QStringLiteral("http://Case.example/feed"), 2);
        http.body = body;
        // Points the client at the loopback server through the same profile setting that the
        // request address is taken from.
        WriteProfileString(RSSCatalogue::kSettingsSection, RSSCatalogue::kServerKey, http.address());
        // In the program the web views' module puts it in place.
        CatalogueDownload::installed() = &CatalogueDownload::start;
    }
    // installed() gives a reference to a pointer that outlives this object, so it is cleared to
    // keep one test's download from reaching the next.
    ~Subscription() { CatalogueDownload::installed() = nullptr; }

    // Reads the rows as currently listed, so the result depends on the selected tab and the search
    // text.
    static QStringList titles(const CDialogRSSFeed& d)
    {
        QStringList list;
        for (const auto& e : d.entries())
            list.append(e->getTitle());
        return list;
    }
    static QStringList tabNames(const CDialogRSSFeed& d)
    {
        QStringList list;
        for (int i = 0; i < d.tabBar()->tabCount(); ++i)
            list.append(d.tabBar()->copySegmentAtIndex(i)->stringName());
        return list;
    }
};

// Expected labels come from the program's own resources, so the checks hold whatever language the
// tests run in.
QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

}  // namespace

// Only the exact code "de" asks for German; "de-AT" and an empty code get English. The version is
// cut to 16 bits: 70000 - 65536 = 4464.
TEST(FeedCatalogue, RequestAddressTable)
{
    // The base address has a path of its own, which must stay in front of the page name.
    const QUrl server(QStringLiteral("http://127.0.0.1:8080/base/"));
    struct Case
    {
        const char* language;
        uint32_t version;
        const char* query;
    };
    const Case cases[] = {
        {"de", 2700, "Language=ger&VIntern=2700"},
        {"de-AT", 2700, "Language=eng&VIntern=2700"},
        {"en", 2700, "Language=eng&VIntern=2700"},
        {"", 70000, "Language=eng&VIntern=4464"},
    };
    for (const Case& c : cases) {
        const QUrl url = RSSCatalogue::requestUrl(server, QString::fromLatin1(c.language), c.version);
        EXPECT_EQ(url.path(), QStringLiteral("/base/GetNewsTickersXML.asp"));
        EXPECT_EQ(url.query(), QString::fromLatin1(c.query)) << c.language;
    }
}

TEST(FeedCatalogue, ReaderTakesFieldsInAnyCaseAndRefusesWhatIsNotPlainXml)
{
    const auto feeds = RSSCatalogue::parse(kCatalogue);
    ASSERT_TRUE(feeds);
    ASSERT_EQ(feeds->size(), 3);  // the feed without a name is left out
    EXPECT_EQ(feeds->at(0).quickInfo, QStringLiteral("From the port & the pier"));
    EXPECT_EQ(feeds->at(0).provider, QStringLiteral("Gazette"));
    EXPECT_EQ(feeds->at(0).creationTime, 1200);
    EXPECT_EQ(feeds->at(1).name, QStringLiteral("Lower case"));
    // This feed spells the field "GenreMask" and the others "genremask"; both must arrive.
    EXPECT_EQ(feeds->at(1).genre, 8);
    EXPECT_EQ(feeds->at(2).genre, 1048584);
    EXPECT_EQ(feeds->at(2).type, 1);

    // In order: an element left open, an entity nobody declared, a document type with an external
    // entity, one with nested entities, and plain text. Each refusal covers the whole document, so
    // feeds read before the fault are not handed on.
    const char* refused[] = {
        "<feeds><feed><name>Open</name></feed>",
        "<feeds><feed><name>&secret;</name></feed></feeds>",
        "<?xml version=\"1.0\"?><!DOCTYPE feeds [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><feeds><feed><name>&x;</name></feed></feeds>",
        "<?xml version=\"1.0\"?><!DOCTYPE feeds [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><feeds><feed><name>&b;</name></feed></feeds>",
        "not xml at all",
    };
    for (const char* document : refused)
        EXPECT_FALSE(RSSCatalogue::parse(QByteArray(document))) << document;
}

TEST(CatalogueDownload, HandsOnOnlyAWholeAnswerOfSuccess)
{
    // One byte over the limit, the smallest answer that has to be refused.
    const QByteArray big(RSSCatalogue::kMaxAnswerBytes + 1, 'x');
    // The redirect and the 404 carry the same well-formed body as the success, so only the status
    // line can make the difference.
    const struct
    {
        const char* name;
        QByteArray answer;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"success", CatalogueServer::ok("<feeds/>"), QByteArray("<feeds/>")},
        {"redirect", "HTTP/1.1 301 Moved\r\nLocation: http://elsewhere.example/\r\nContent-Length: 7\r\n\r\n<feeds/>",
         std::nullopt},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\n<feeds/>", std::nullopt},
        {"too big", CatalogueServer::ok(big), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so the request count below starts at zero.
        CatalogueServer http;
        http.answers.insert("/catalogue/", c.answer);
        QObject owner;
        bool called = false;
        std::optional<QByteArray> answer;
        CatalogueDownload::start(QUrl(http.address()), &owner, [&](std::optional<QByteArray> a) {
            called = true;
            answer = std::move(a);
        });
        // The answer arrives later through the event loop, so a caller can finish its own setup
        // after start returns.
        EXPECT_FALSE(called);  // never from within the call
        ASSERT_TRUE(waitFor([&] { return called; }, 10000));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(http.requests.size(), 1);  // the redirect is not followed
    }
}

TEST(CatalogueDownload, DeletingTheOwnerEndsTheDownloadWithoutAnAnswer)
{
    // A server that takes the request and never answers.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which the address below then asks for.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // A QPointer turns null by itself if the socket is deleted, so the checks below never touch a
    // dead one.
    QPointer<QTcpSocket> peer;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { peer = silent.nextPendingConnection(); });
    auto* owner = new QObject;
    bool called = false;
    CatalogueDownload::start(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), owner,
                             [&](std::optional<QByteArray>) { called = true; });
    // Waits until the request's bytes have arrived, so that the owner is deleted in the middle of
    // a running download and not before it began.
    ASSERT_TRUE(waitFor([&] { return peer && peer->bytesAvailable() > 0; }, 10000));
    // The owner's life bounds the download. The check that follows looks at the state first,
    // because waitForDisconnected returns false for a socket that is already closed.
    delete owner;
    // The request is abandoned, and nothing is handed on.
    EXPECT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(10000));
    // Gives a wrongly queued callback time to run; without the wait the next check could pass too
    // early.
    spinFor(200);
    EXPECT_FALSE(called);
}

// The program without its web views' module has no download: the dialog says the catalogue could not
// be loaded and offers the user's own feeds.
TEST(FeedSubscription, WithoutTheDownloadTheDialogOffersTheConfiguredFeedsAndSaysSo)
{
    Subscription s(kCatalogue);
    // Undoes what the fixture has just installed, and does so before the dialog is built and would
    // use it.
    CatalogueDownload::installed() = nullptr;
    CDialogRSSFeed dialog(&s.f.account());
    dialog.showWindow();
    // Loaded means that the attempt is over, not that it worked; catalogueFailed tells the two
    // apart.
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
    EXPECT_TRUE(dialog.catalogueFailed());
    // isVisible is true only when the window around the label is shown too, hence the showWindow
    // call above.
    EXPECT_TRUE(dialog.catalogueHint()->isVisible());
    EXPECT_EQ(Subscription::titles(dialog), (QStringList{QStringLiteral("Harbour"), QStringLiteral("Upper case")}));
    EXPECT_TRUE(s.http.requests.isEmpty());
    dialog.onButtonCancel();
}

// Feeds are matched by their exact address. Harbour's two addresses are equal, so the configured
// entry is filled up from the catalogue; "Case.example" and "case.example" differ, so both stay.
// The configuration then holds 4 entries: 2 configured and 2 new.
TEST(FeedSubscription, MergesTheCatalogueByAddressAndAddsGenreTabs)
{
    Subscription s(kCatalogue);
    CDialogRSSFeed dialog(&s.f.account());
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));

    ASSERT_EQ(s.http.requests.size(), 1);
    EXPECT_EQ(s.http.requests.first(),
              QStringLiteral("GET /catalogue/GetNewsTickersXML.asp?Language=%1&VIntern=%2 HTTP/1.1")
                  .arg(RSSCatalogue::languageCode(GetCurrentLocale()))
                  .arg(QORVEL_CLIENT_VINTERN));

    // "All": the configured feed took the catalogue's data; the address in other letters is another feed.
    dialog.selectTab(0);
    EXPECT_EQ(Subscription::titles(dialog), (QStringList{QStringLiteral("Harbour"), QStringLiteral("Lower case"),
                                                         QStringLiteral("Tech <weekly>"), QStringLiteral("Upper case")}));
    // The merged entry keeps the user's title "Harbour" instead of "Harbour news", while provider
    // and genre come from the catalogue.
    const auto harbour = dialog.entries().at(0);
    EXPECT_TRUE(harbour->inList());
    // A record number other than -1 shows that this is still the stored entry, so saving it would
    // not create a second one.
    EXPECT_NE(harbour->getRecNo(), -1);
    EXPECT_EQ(harbour->strProvider(), QStringLiteral("Gazette"));
    EXPECT_EQ(harbour->genre(), 8);
    EXPECT_EQ(dialog.configuration().count(), 4);

    // The fixed tabs, then one tab for bit 3; bit 20 has its tab already.
    EXPECT_EQ(Subscription::tabNames(dialog), (QStringList{text("IDS_ALL2"), text("IDS_RSS_SUGGESTIONS"), text("IDS_ACC_NEW"),
                                                           text("IDS_RSS_MOVIES")}));
    dialog.selectTab(1);
    // Of the listed feeds only this one has bit 20 set, the bit behind the second fixed tab.
    EXPECT_EQ(Subscription::titles(dialog), QStringList{QStringLiteral("Tech <weekly>")});
    dialog.selectTab(3);
    // Genre 8 is found in Harbour, which got it in the merge, in Lower case and in Tech, where it
    // is one of two bits. Upper case has no genre and is missing.
    EXPECT_EQ(Subscription::titles(dialog).size(), 3);
    // The search ignores case and works within the tab: "Upper case" would match as well but is
    // not listed here.
    dialog.searchField()->setText(QStringLiteral("CASE"));
    EXPECT_EQ(Subscription::titles(dialog), QStringList{QStringLiteral("Lower case")});
    // The description shows the feed's own texts as text, never as markup.
    dialog.selectTab(1);
    dialog.searchField()->clear();
    // The angle brackets survive in the plain text; read as markup, "<weekly>" would have vanished
    // as an unknown tag.
    EXPECT_TRUE(dialog.previewView()->toPlainText().contains(QStringLiteral("Tech <weekly>")));
    dialog.onButtonCancel();
}

// Ticks one feed for good and another only for a moment, confirms, and reads the configuration
// back from the server. Exactly one record may be added, and one reload message with parameter 1
// is waited for.
TEST(FeedSubscription, TickAndOkWritesOneRecordWithTheNextRank)
{
    Subscription s(kCatalogue);
    int reloads = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &observer, [&](const BusNotification& n) {
        if (n.message() == JixMessage::FeedsChanged && n.parameter().toInt() == 1)
            ++reloads;
    });
    {
        CDialogRSSFeed dialog(&s.f.account());
        ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
        dialog.selectTab(0);
        // Rows are looked up by title, since their position depends on the order of the list.
        const int tech = int(Subscription::titles(dialog).indexOf(QStringLiteral("Tech <weekly>")));
        const int lower = int(Subscription::titles(dialog).indexOf(QStringLiteral("Lower case")));
        dialog.toggleItemCheck(tech);
        EXPECT_EQ(dialog.feedList()->item(tech)->checkState(), Qt::Checked);
        // Ticked and unticked again: nothing is written for it.
        dialog.toggleItemCheck(lower);
        dialog.toggleItemCheck(lower);
        EXPECT_TRUE(dialog.onButtonOk());
    }
    // The message may arrive only after the dialog has closed, so the event loop is kept running
    // until it does.
    ASSERT_TRUE(waitFor([&] { return reloads == 1; }, 5000));

    // A separate configuration read from the server, so the checks see what was stored and not
    // what the dialog held.
    CRSSServerConfiguration stored;
    stored.read(&s.f.account());
    ASSERT_EQ(stored.count(), 3);
    const auto tech = stored.findConfigurationByUrl(QStringLiteral("http://feeds.example.net/tech"));
    ASSERT_NE(tech, nullptr);
    EXPECT_EQ(tech->getTitle(), QStringLiteral("Tech <weekly>"));
    // The configured feeds have ranks 1 and 2, so the new one goes behind them with 3.
    EXPECT_EQ(tech->getRank(), 3);
    EXPECT_FALSE(tech->getDisabled());
    EXPECT_EQ(stored.findConfigurationByUrl(QStringLiteral("http://case.example/feed"))->getUrl(),
              QStringLiteral("http://Case.example/feed"));  // only the configured one, found without regard to case
}

TEST(FeedSubscription, ABrokenOrReachingCatalogueLeavesTheConfiguredFeedsAndFetchesNothingElse)
{
    // The address lies on the catalogue server itself, so a fetch of it would show up in that
    // server's request list.
    const QByteArray leak = "http://127.0.0.1:%1/leak";
    const char* bodies[] = {
        "<feeds><feed><name>Half",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE feeds [<!ENTITY x SYSTEM \"LEAK\">]>\n"
        "<feeds><feed><name>&x;</name><url>http://x.example/</url><imageurl>LEAK</imageurl></feed></feeds>",
        "<feeds><feed><name>Icon only</name><url>http://y.example/</url><imageurl>LEAK</imageurl></feed></feeds>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // The body needs the server's port and can only be set once the server runs. The braces
        // matter: with parentheses the line would declare a function instead of an object.
        Subscription s{QByteArray()};
        s.http.body = QByteArray(body).replace("LEAK", QByteArray(leak).replace("%1", QByteArray::number(s.http.port())));
        CDialogRSSFeed dialog(&s.f.account());
        ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
        dialog.selectTab(0);
        const QStringList titles = Subscription::titles(dialog);
        // Checks for the two feeds instead of the whole list, because the last body is valid and
        // adds a feed of its own.
        EXPECT_TRUE(titles.contains(QStringLiteral("Harbour")));
        EXPECT_TRUE(titles.contains(QStringLiteral("Upper case")));
        // Let anything the dialog might have started reach the server.
        spinFor(300);
        // The one request is the one for the catalogue; a second would mean that an entity or
        // picture address was fetched.
        EXPECT_EQ(s.http.requests.size(), 1) << s.http.requests.join(QLatin1Char('|')).toStdString();
        dialog.onButtonCancel();
    }
}

// A catalogue's picture address that names a local file: the description shows the feed but never
// reads the file; the program's own toolbar pictures still show.
TEST(FeedSubscription, TheDescriptionReadsNoLocalPicture)
{
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.png"));
    QImage picture(60, 60, QImage::Format_RGB32);
    // A solid, strong colour makes the picture easy to find again in the drawn description.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(red));
    const QUrl address = QUrl::fromLocalFile(red);
    Subscription s{QByteArray()};
    s.http.body = "<feeds><feed><name>Local picture</name><url>http://z.example/</url><imageurl>" +
                  address.toEncoded() + "</imageurl></feed></feeds>";
    CDialogRSSFeed dialog(&s.f.account());
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
    dialog.selectTab(0);
    const int row = int(Subscription::titles(dialog).indexOf(QStringLiteral("Local picture")));
    ASSERT_GE(row, 0);
    auto* list = dialog.view()->findChild<QListWidget*>(QStringLiteral("mFeedList"));
    auto* preview = dialog.view()->findChild<QTextBrowser*>(QStringLiteral("mPreviewWebView"));
    ASSERT_TRUE(list && preview);
    dialog.showWindow();
    // Making the row current is what fills the description; the window is shown first so that it
    // can be drawn.
    list->setCurrentRow(row);
    ASSERT_TRUE(preview->toPlainText().contains(QStringLiteral("Local picture")));
    // The address does reach the page, so the null picture in the next check comes from the
    // loading being refused and not from a dropped address.
    EXPECT_TRUE(preview->toHtml().contains(address.toString()));
    EXPECT_TRUE(preview->document()->resource(QTextDocument::ImageResource, address).isNull());
    // The counterpart: the program's own picture scheme still delivers, so the check above does
    // not pass merely because no picture loads at all.
    EXPECT_FALSE(preview->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pld-image:toolbar/268?fafae8"))).isNull());
    const QImage shot = preview->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Looks at the drawn result as well, in case the picture came in by a way that the document's
    // resources do not show.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red)) << "the local picture was drawn at " << x << "," << y;
    dialog.onButtonCancel();
}

TEST(FeedSubscription, TheDescriptionFillsTheTemplateWithEscapedTextsAndTheRowsCarryTheirIcons)
{
    ProfileHome home;
    CRSSServerConfigEntry f;
    f.setTitle(QStringLiteral("Tides <b>& waves</b>"));
    f.setUrl(QStringLiteral("http://tides.example/rss?a=1"));
    f.setStrQuickInfo(QStringLiteral("<script>x()</script>Daily tides"));
    // The quotation mark would end the src attribute and start a new one; it has to come out as
    // &quot; so that the whole text stays one address.
    f.setStrImageUrl(QStringLiteral("http://tides.example/i.png\"onerror=\"x"));
    f.setType(1);
    f.setGenre(8);
    f.setSubscribed(true);
    // Sets the one bit and keeps the others; the description then shows the priority as high.
    f.setStatus(uint16_t(f.getStatus() | 0x20));
    const QString html = CDialogRSSFeed::descriptionHtml(&f);
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"idTitel\">Tides &lt;b&gt;&amp; waves&lt;/b&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt;Daily tides")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"http://tides.example/i.png&quot;onerror=&quot;x\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"http://tides.example\" class=pub>tides.example</a>")));
    EXPECT_TRUE(html.contains(text("IDS_RSSTYPE_VIDEO").toHtmlEscaped()));
    // Subscribed and high: the priority row; no language: its row's cells are gone.
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"idPriorityRow\"")));
    EXPECT_TRUE(html.contains(text("IDS_HIGH").toHtmlEscaped()));
    EXPECT_FALSE(html.contains(QStringLiteral("id=\"idLang\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("pld-image:toolbar/269")));

    // Not subscribed: no priority row, the subscribe link.
    f.setSubscribed(false);
    // The same entry with only the subscription changed, so each difference in the page comes from
    // that: picture 268 takes the place of 269.
    const QString other = CDialogRSSFeed::descriptionHtml(&f);
    EXPECT_FALSE(other.contains(QStringLiteral("id=\"idPriorityRow\"")));
    EXPECT_TRUE(other.contains(QStringLiteral("pld-image:toolbar/268")));
    // No row: the empty template, without priority row, separator or language.
    const QString empty = CDialogRSSFeed::descriptionHtml(nullptr);
    EXPECT_TRUE(empty.contains(QStringLiteral("id=\"idTitel\"></td>")));
    EXPECT_FALSE(empty.contains(QStringLiteral("idPriorityRow")));
    EXPECT_FALSE(empty.contains(QStringLiteral("idSeparator")));

    // Icon cells by type, and a folder feed's.
    struct Case
    {
        int8_t type;
        int32_t small, large;
    };
    // Type 4 lies past the known types and gives -1 for both sizes, which means no icon.
    const Case cases[] = {{0, 16, 71}, {1, 196, 58}, {2, 14, 57}, {3, 335, 27}, {4, -1, -1}};
    for (const Case& c : cases) {
        CRSSServerConfigEntry e;
        e.setType(c.type);
        EXPECT_EQ(CDialogRSSFeed::iconOf(e), c.small) << int(c.type);
        EXPECT_EQ(CDialogRSSFeed::largeIconOf(e), c.large) << int(c.type);
    }
    CRSSServerConfigEntry folder;
    // The type is never set here: the archive path alone makes the entry a folder feed with icons
    // of its own.
    folder.setArchivePath(QStringLiteral("\\\\S\\QORVEL\\x"));
    EXPECT_EQ(CDialogRSSFeed::iconOf(folder), 23);
    EXPECT_EQ(CDialogRSSFeed::largeIconOf(folder), 19);
}

TEST(FeedSubscription, ListedRowsShowTheirTypesIcon)
{
    Subscription s(kCatalogue);
    CDialogRSSFeed dialog(&s.f.account());
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
    dialog.selectTab(0);
    auto* list = dialog.view()->findChild<QListWidget*>(QStringLiteral("mFeedList"));
    ASSERT_NE(list, nullptr);
    // Rows and entries must match one to one, since the loop below pairs them by index.
    ASSERT_EQ(list->count(), dialog.entries().size());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->icon().isNull(), CDialogRSSFeed::largeIconOf(*dialog.entries().at(i)) < 0) << i;
    // If every type gave -1, the loop would pass with no icon anywhere; this makes sure that the
    // first row really has one.
    EXPECT_FALSE(list->item(0)->icon().isNull());
    dialog.onButtonCancel();
}

// A picture of the dialog with the catalogue loaded, to look at.
TEST(FeedSubscription, Screenshot)
{
    Subscription s(kCatalogue);
    CDialogRSSFeed dialog(&s.f.account());
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
    dialog.selectTab(0);
    // Row 2 is "Tech <weekly>" in the order Harbour, Lower case, Tech, Upper case, so the picture
    // shows a ticked new feed.
    dialog.toggleItemCheck(2);
    dialog.showWindow();
    // Lets the window lay itself out and paint before it is grabbed.
    spinFor(200);
    const QImage shot = dialog.window()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // QImage::save does not create folders; mkpath does, and also succeeds when the folder is
    // already there.
    ASSERT_TRUE(QDir().mkpath(qorvelArtefactDir()));
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/feed_subscription.png")));
    dialog.onButtonCancel();
}

// A feed unsubscribed from its tab keeps its record, marked deleted: where the catalogue lists it,
// it shows unticked, and ticking it subscribes it again.
TEST(FeedSubscription, AnUnsubscribedFeedShowsUntickedAndCanBeTickedAgain)
{
    Subscription s(kCatalogue);
    {
        CRSSServerConfiguration stored;
        stored.read(&s.f.account());
        const auto harbour = stored.findConfigurationByUrl(QStringLiteral("http://news.example.org/harbour.xml"));
        ASSERT_NE(harbour, nullptr);
        // Marked and saved before the dialog is built, so that the dialog finds the record already
        // deleted on the server.
        harbour->setDeleted();
        ASSERT_TRUE(harbour->save(&s.f.account()));
    }
    {
        CDialogRSSFeed dialog(&s.f.account());
        ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
        EXPECT_FALSE(dialog.catalogueFailed());
        // isHidden asks for the label's own state. The window is never shown here, so isVisible
        // would be false in either case and prove nothing.
        EXPECT_TRUE(dialog.catalogueHint()->isHidden());
        dialog.selectTab(0);
        // The row carries the user's title and not the catalogue's "Harbour news": the deleted
        // record was merged with the catalogue's feed.
        const int row = int(Subscription::titles(dialog).indexOf(QStringLiteral("Harbour")));
        ASSERT_GE(row, 0);
        EXPECT_EQ(dialog.feedList()->item(row)->checkState(), Qt::Unchecked);
        dialog.feedList()->setCurrentRow(row);
        EXPECT_TRUE(dialog.previewView()->toPlainText().contains(text("IDS_SUBSCIBE_RSS")));
        // Sets the state on the list item itself, as a click on the box does, where other tests
        // call toggleItemCheck.
        dialog.feedList()->item(row)->setCheckState(Qt::Checked);
        EXPECT_EQ(dialog.feedList()->item(row)->checkState(), Qt::Checked);
        EXPECT_TRUE(dialog.onButtonOk());
    }
    // Read anew from the server, to show that OK stored the change and did not just alter the
    // dialog's copy.
    CRSSServerConfiguration stored;
    stored.read(&s.f.account());
    const auto harbour = stored.findConfigurationByUrl(QStringLiteral("http://news.example.org/harbour.xml"));
    ASSERT_NE(harbour, nullptr);
    EXPECT_FALSE(harbour->isDeleted());
    EXPECT_FALSE(harbour->getDisabled());
}

// The description labels its rows with a colon, and a feed without genres has no genre row.
TEST(FeedSubscription, TheDescriptionNeverShowsABareGenreLabel)
{
    ProfileHome home;
    CRSSServerConfigEntry f;
    // Title and address hold no characters that need escaping. A cell ending in an entity such as
    // &gt; would itself put a semicolon before the cell's end and upset the last check.
    f.setTitle(QStringLiteral("Plain"));
    f.setUrl(QStringLiteral("http://plain.example/"));
    QString html = CDialogRSSFeed::descriptionHtml(&f);
    EXPECT_FALSE(html.contains(QStringLiteral("id=\"idGenre\"")));
    EXPECT_FALSE(html.contains(text("IDS_GENRE") + QLatin1Char(';')));
    // Two genres at once, 8 | 16 = 24; the label row appears as soon as a genre is set.
    f.setGenre(8 | 16);
    f.setStrLanguage(QStringLiteral("ENG"));
    html = CDialogRSSFeed::descriptionHtml(&f);
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"idGenre\">%1:</td>").arg(text("IDS_GENRE"))));
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"idLang\">%1:</td>").arg(text("IDS_LANGUAGE2"))));
    EXPECT_FALSE(html.contains(QLatin1Char(';') + QStringLiteral("</td>")));
}
