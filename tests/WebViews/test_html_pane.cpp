// The HTML pane on the development server: an entry with reader text opens on "Content" with its
// caption (and its feed's icon from the catalogue), one without opens its own page on "Original";
// forwarding and printing what is shown. Pictures of both are kept for review.
#include "Client/FeedFixture.h"
#include "Client/News/CatalogueServer.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/CustomControls/TabViewClient.h"
#include "Client/MainViewWindows.h"
#include "Client/News/RSSCatalogue.h"
#include "Client/News/RSSSource.h"
#include "Client/News/Web/HtmlPane.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "DevServer/FeedFixture.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/Categories/ViewCustom.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/WebWait.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QWebEngineScript>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Draws a plain 60 by 30 picture and encodes it as PNG into memory through a QBuffer that writes
// into the returned bytes. Two tests hand the result to a CatalogueServer as its body, so the
// feed's icon needs no file on disk.
QByteArray iconPng()
{
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix for QImage to derive it from; the
    // buffer must already be open for writing.
    image.save(&out, "PNG");
    return bytes;
}

// The profile's catalogue: one feed, "alpha", whose icon the other server gives.
void serveCatalogueWithIcon(CatalogueServer& catalogue, const CatalogueServer& icon)
{
    // The name is in lower case while the entries' feed is "Alpha", so a found icon also shows
    // that case is ignored. The icon server's address ends in a slash, which is why "icon.png" can
    // follow %1 directly.
    catalogue.body = QStringLiteral("<feeds><feed><name>alpha</name><url>http://alpha.example/rss</url>"
                                    "<imageurl>%1icon.png</imageurl></feed></feeds>")
                         .arg(icon.address())
                         .toUtf8();
    // The catalogue is found through this profile setting, so the function has to run before a
    // pane or caption is given an entry.
    WriteProfileString(RSSCatalogue::kSettingsSection, RSSCatalogue::kServerKey, catalogue.address());
}

// The ticker's entry of a record of the feeds folder, as the loader makes it.
RSSItemPtr entryOf(FeedSession& f, int32_t recno, const QString& title, const QString& feed, uint32_t time)
{
    DevStore& store = f.s.ts.server().store();
    // The item reaches its stored record through this descriptor and the record number together,
    // so recno must come from storeFeedItem for the same user.
    auto descriptor = std::make_shared<CArchiveDescriptor>(
        CArchiveDescriptor{DevFeedFixture::feedsArchive(store, SessionServer::kAnnaId), 34, {}, &f.account()});
    auto item = std::make_shared<CRSSItem>(descriptor, uint32_t(recno));
    auto data = std::make_shared<CMessageGridItemData>();
    data->m_SROptions = 0x2000;
    data->m_SRFlagsEx = 0x10;
    // The grid's time field is a signed 32-bit value; the tests' 1700000000 fits below its limit
    // of 2147483647.
    data->m_tStatusTime = int32_t(time);
    data->setText(1, title);
    item->setData(data);
    CRSSServerConfigEntry config;
    config.setTitle(feed);
    // This address differs from the feed's address in the catalogue, so the title set above is
    // what links the entry to its icon. The same title ends up in the caption and behind the dash
    // in the forwarded subject.
    config.setUrl(QStringLiteral("http://feeds.example/") + feed);
    item->setSource(std::make_shared<CRSSSource>(config, nullptr));
    return item;
}

// Saves the widget as it is painted at this moment, so call it after waiting for the state to be
// pictured. A failing ASSERT leaves this helper alone: the failure is recorded and the calling
// test goes on.
void keep(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

}  // namespace

TEST(HtmlPane, ContentWithCaptionForReaderTextOriginalPageOtherwiseAndForward)
{
    // Locals are destroyed in reverse order, so the pane created further down goes before the
    // servers and before the session whose account it points to.
    FeedSession f;
    CatalogueServer icon;
    icon.body = iconPng();
    CatalogueServer catalogue;
    serveCatalogueWithIcon(catalogue, icon);
    // The entry's own page, from the network.
    CatalogueServer page;
    // The page's title "Harbour page" differs from the entry's "Harbour closed", so the header
    // check below can tell which of the two is shown.
    page.body = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Harbour page</title></head>"
                "<body><p>The original page</p></body></html>";

    DevStore& store = f.s.ts.server().store();
    DevFeedItem with;
    with.feedTitle = QStringLiteral("Alpha");
    with.title = QStringLiteral("Ships in port");
    with.link = QStringLiteral("http://alpha.example/ships");
    with.content = QStringLiteral("<h2>Ships in port</h2><p>Reader text of the entry.</p>");
    with.time = 1700000000;
    // The copy keeps the feed's title and the time, leaving the title, the link and the missing
    // content as the differences. The empty content is what sends the pane to "Original".
    DevFeedItem without = with;
    without.title = QStringLiteral("Harbour closed");
    without.link = page.address() + QStringLiteral("harbour");
    without.content.clear();
    const auto a = DevFeedFixture::storeFeedItem(store, SessionServer::kAnnaId, with);
    const auto b = DevFeedFixture::storeFeedItem(store, SessionServer::kAnnaId, without);
    // Both results are dereferenced for their record numbers below, so a failed store has to end
    // the test here.
    ASSERT_TRUE(a && b);

    std::vector<NewMessageStart> started;
    // Puts a recorder in place of the handler that starts a new message. Forward, comment and
    // quote all arrive here, and the checks read them from `started` in the order they were
    // triggered.
    MainViewWindows::installed().startMessageEx = [&](const NewMessageStart& s) { started.push_back(s); };
    CHtmlPane pane(&f.account());
    pane.resize(900, 600);
    pane.show();
    bool readerOk = false;
    // Connected before the first setDestination, so the signal cannot be missed.
    QObject::connect(&pane, &CHtmlPane::readerShown, [&](bool ok) { readerOk = ok; });
    bool iconShown = false;
    QObject::connect(pane.caption(), &CHtmlPaneCaption::iconShown, [&] { iconShown = true; });

    // With reader text: "Content", enabled and active, with the caption; the header label is empty.
    pane.setDestination(with.link, CHtmlPane::kWithTabs, entryOf(f, a->recno, with.title, QStringLiteral("Alpha"), with.time));
    ASSERT_TRUE(waitFor([&] { return readerOk; }, kWebWaitMs));
    EXPECT_EQ(pane.getActiveTab(), QStringLiteral("Content"));
    EXPECT_TRUE(pane.isTabEnabled(QStringLiteral("Content")));
    EXPECT_TRUE(pane.captionShown());
    EXPECT_TRUE(pane.caption()->isVisible());
    EXPECT_EQ(pane.caption()->titleLabel()->text(), with.title);
    EXPECT_FALSE(pane.caption()->durationLabel()->text().isEmpty());
    EXPECT_EQ(pane.caption()->feedNameLabel()->text(),
              StringCustom::newWithResourceKey(QStringLiteral("IDS_FROM")) + QStringLiteral(" Alpha"));
    EXPECT_TRUE(pane.titleLabel()->text().isEmpty());
    EXPECT_TRUE(pane.loadedAddress().startsWith(QStringLiteral("qvise-0tx:")));
    // With a pane height of 600 this expects 485, or 481 when the favourites bar sits at the
    // bottom and takes 4 more.
    EXPECT_EQ(pane.getWebViewFrame().height(), 600 - 35 - 80 - (CMainClientSubView::favoritesBarAtBottom() ? 4 : 0));
    // The feed's icon, looked up by name without regard to case in the catalogue.
    ASSERT_TRUE(waitFor([&] { return iconShown; }, 10000));
    EXPECT_FALSE(pane.caption()->imageView()->pixmap().isNull());
    keep(pane, QStringLiteral("html_pane_content.png"));

    pane.forward();
    // forward() delivers its page later, so the recorder's count is the thing to wait for, not the
    // return of the call.
    ASSERT_TRUE(waitFor([&] { return started.size() == 1; }, 10000));
    // The flags tell the routes apart: 0x44 for forwarding reader text, 0x94 for the comment
    // button and 0x14 further down for forwarding an original page.
    EXPECT_EQ(started[0].flags, 0x44u);
    EXPECT_EQ(started[0].subject, QStringLiteral("Fw: Ships in port - Alpha"));
    EXPECT_TRUE(started[0].html.contains(QStringLiteral("Reader text of the entry.")));
    // The reader text is shown from an internal address, so the forwarded HTML names the entry's
    // own link as the base for relative references.
    EXPECT_TRUE(started[0].html.startsWith(QStringLiteral("<base href=\"http://alpha.example/ships\">")));

    // The bar's comment button hands the same page on, with its entry's title, feed and date, flags 0x94.
    QWidget* liveComment = pane.buttonBar()->buttonWithTag(2005);
    ASSERT_NE(liveComment, nullptr);
    // A disabled button would ignore the simulated click, and the wait below would then run out
    // without telling why.
    EXPECT_TRUE(liveComment->isVisible() && liveComment->isEnabled());
    QTest::mouseClick(liveComment, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return started.size() == 2; }, 10000));
    EXPECT_EQ(started[1].flags, 0x94u);
    EXPECT_EQ(started[1].subject, QStringLiteral("Fw: Ships in port - Alpha"));
    EXPECT_EQ(started[1].entryTitle, QStringLiteral("Ships in port"));
    EXPECT_EQ(started[1].entryFeed, QStringLiteral("Alpha"));
    EXPECT_FALSE(started[1].entryDate.isEmpty());
    EXPECT_TRUE(started[1].html.contains(QStringLiteral("Reader text of the entry.")));

    // Quoting the selection goes through the quote template, with the entry's page as the address.
    auto* content = pane.findChild<QWebEngineView*>(QStringLiteral("htmlPane:Content"));
    ASSERT_NE(content, nullptr);
    std::optional<QVariant> selected;
    // The script runs in ApplicationWorld, apart from the page's own scripts but on the same
    // document. The arrival of the callback, not its value, shows that the selection is in place
    // before onQuote() reads it.
    content->page()->runJavaScript(QStringLiteral("window.getSelection().selectAllChildren(document.body); 1"),
                                   QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { selected = v; });
    ASSERT_TRUE(waitFor([&] { return selected.has_value(); }, 10000));
    pane.onQuote();
    ASSERT_TRUE(waitFor([&] { return started.size() == 3; }, 10000));
    // Single bits are tested here instead of the whole value, because 0x004 depends on the
    // template in use.
    EXPECT_TRUE(started[2].flags & 0x002u);
    EXPECT_TRUE(started[2].html.contains(QStringLiteral("Reader text of the entry.")));
    if (started[2].flags & 0x004u) {  // an HTML template takes the page's address as its base
        // The base here is the root of the entry's site, without the "ships" path that forward()
        // keeps.
        EXPECT_TRUE(started[2].html.contains(QStringLiteral("<BASE HREF=\"http://alpha.example/\">"))) << started[2].html.toStdString();
    }
    // Drops the comment and the quote, so the next forward lands in started[1] and the count to
    // wait for is 2 again.
    started.resize(1);

    // Printing lays the shown page out as PDF.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("entry.pdf"));
    std::optional<bool> printed;
    pane.printToPdf(pdf, [&](bool ok) { printed = ok; });
    // The file may be opened only after the callback has reported; until then it can be missing or
    // incomplete.
    ASSERT_TRUE(waitFor([&] { return printed.has_value(); }, kWebWaitMs));
    EXPECT_TRUE(*printed);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, so this checks that a document was written and not
    // merely a file created.
    EXPECT_TRUE(file.read(5) == "%PDF-");

    // Without reader text: "Content" disabled, "Original" shows the entry's own page, no caption,
    // and the page's title in the header.
    pane.setDestination(without.link, CHtmlPane::kWithTabs, entryOf(f, b->recno, without.title, QStringLiteral("Alpha"), without.time));
    // The header was empty while "Content" was shown, so the page's title appearing there marks
    // the moment the new page has loaded.
    ASSERT_TRUE(waitFor([&] { return pane.titleLabel()->text() == QStringLiteral("Harbour page"); }, kWebWaitMs));
    EXPECT_EQ(pane.getActiveTab(), QStringLiteral("Original"));
    EXPECT_FALSE(pane.isTabEnabled(QStringLiteral("Content")));
    EXPECT_FALSE(pane.captionShown());
    EXPECT_FALSE(pane.caption()->isVisible());
    EXPECT_EQ(pane.loadedAddress(), without.link);
    // The page server's own log shows that the page came over the network. Its address supplies
    // "/catalogue/" and the entry's link adds "harbour".
    EXPECT_TRUE(page.requests.contains(QStringLiteral("GET /catalogue/harbour HTTP/1.1")));
    keep(pane, QStringLiteral("html_pane_original.png"));

    pane.forward();
    ASSERT_TRUE(waitFor([&] { return started.size() == 2; }, 10000));
    EXPECT_EQ(started[1].flags, 0x14u);
    EXPECT_EQ(started[1].subject, QStringLiteral("Fw: Harbour closed - Alpha"));
    EXPECT_TRUE(started[1].html.contains(QStringLiteral("The original page")));

    // An entry whose page cannot be reached: "Original" says so and why, not a blank page; the next
    // page that loads takes the words away.
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. When the probe goes out
        // of scope the port is closed again, so a connection to it is refused at once, which is
        // the reason the label's text must end with.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/gone").arg(closedPort);
    pane.setDestination(unreachable, CHtmlPane::kWithTabs, entryOf(f, b->recno, without.title, QStringLiteral("Alpha"), without.time));
    ASSERT_NE(pane.failureLabel(), nullptr);
    ASSERT_TRUE(waitFor([&] { return pane.failureLabel()->isVisible(); }, kWebWaitMs));
    const QString why = pane.failureLabel()->text();
    // The text is built as the general sentence first, the address after it and the reason last.
    // Reading the sentences from the resources keeps the check independent of the language in use.
    EXPECT_TRUE(why.startsWith(StringCustom::newWithResourceKey(QStringLiteral("IDS_HTML_FAILED")))) << why.toStdString();
    EXPECT_TRUE(why.contains(unreachable)) << why.toStdString();
    EXPECT_TRUE(why.endsWith(StringCustom::newWithResourceKey(QStringLiteral("IDS_HTML_FAILED_REFUSED")))) << why.toStdString();
    // The label takes its parent's whole size, so the message stands in place of the page and not
    // beside it.
    EXPECT_EQ(pane.failureLabel()->size(), pane.failureLabel()->parentWidget()->size());
    keep(pane, QStringLiteral("html_pane_original_unreachable.png"));
    EXPECT_TRUE(pane.titleLabel()->text().isEmpty());  // no title of the page shown before
    pane.setDestination(without.link, CHtmlPane::kWithTabs, entryOf(f, b->recno, without.title, QStringLiteral("Alpha"), without.time));
    // The label's disappearance and the title's arrival may come in either order, so both must
    // hold at the same moment.
    ASSERT_TRUE(waitFor([&] { return !pane.failureLabel()->isVisible() && pane.titleLabel()->text() == QStringLiteral("Harbour page"); }, kWebWaitMs))
        << pane.failureLabel()->isVisible() << " [" << pane.titleLabel()->text().toStdString() << "]";
    // The recorder refers to the local `started`, while the installed windows outlive this test,
    // so it has to be taken out.
    MainViewWindows::installed().startMessageEx = nullptr;
}

// Forward and Comment in the pane's bar open the composer with the entry's page as the new message's
// body and the subject "Fw: <title> - <feed>"; a comment's page is shown in the composer, not edited.
// The feed's icon is shown only within its limit, also when the whole picture comes at once.
TEST(HtmlPane, TheCaptionShowsAFeedsIconOnlyWithinItsLimit)
{
    for (const bool tooBig : {false, true}) {
        SCOPED_TRACE(tooBig ? "too big" : "small");
        // Session and servers are built anew for both rounds, so icon.requests starts empty and
        // the wait below sees this round's request.
        FeedSession f;
        CatalogueServer icon;
        // In the too-big round zero bytes are added behind this PNG up to 1024 * 1024 + 1 =
        // 1048577 bytes, one more than 1 MiB. The picture itself stays readable, so a missing icon
        // is due to the size.
        icon.body = iconPng();
        // Still a picture: a reader stops at its end.
        if (tooBig)
            icon.body.append(QByteArray(1024 * 1024 + 1 - icon.body.size(), '\0'));
        CatalogueServer catalogue;
        serveCatalogueWithIcon(catalogue, icon);
        DevFeedItem entry;
        entry.feedTitle = QStringLiteral("Alpha");
        entry.title = QStringLiteral("Ships in port");
        entry.link = QStringLiteral("http://alpha.example/ships");
        entry.time = 1700000000;
        const auto stored = DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, entry);
        ASSERT_TRUE(stored);

        // The caption is used without a pane around it, so nothing but setItem() starts the lookup
        // of the icon.
        CHtmlPaneCaption caption;
        caption.resize(600, CHtmlPaneCaption::kHeight);
        bool shown = false;
        QObject::connect(&caption, &CHtmlPaneCaption::iconShown, [&] { shown = true; });
        caption.setItem(entryOf(f, stored->recno, entry.title, QStringLiteral("Alpha"), entry.time));
        // Waiting for the request first matters to the too-big round: without it the checks could
        // pass because nothing had been asked for yet.
        ASSERT_TRUE(waitFor([&] { return !icon.requests.isEmpty(); }, 10000));
        if (tooBig) {
            // A signal that must not come cannot be waited for, so the event loop runs for half a
            // second after the request before the caption is judged.
            spinFor(500);
            EXPECT_FALSE(shown);
            EXPECT_TRUE(caption.imageView()->pixmap().isNull());
        } else {
            ASSERT_TRUE(waitFor([&] { return shown; }, 10000));
        }
    }
}

// Clicks the two bar buttons and looks into the composer windows that open, where the first test
// swaps in a recorder and checks the data handed over.
TEST(HtmlPane, ForwardAndCommentOpenTheComposerWithTheEntrysPage)
{
    FeedSession f;
    CatalogueServer catalogue;
    // An empty catalogue has no icon for the feed, so no second server is needed.
    catalogue.body = "<feeds></feeds>";
    WriteProfileString(RSSCatalogue::kSettingsSection, RSSCatalogue::kServerKey, catalogue.address());
    DevFeedItem entry;
    entry.feedTitle = QStringLiteral("Alpha");
    entry.title = QStringLiteral("Ships in port");
    entry.link = QStringLiteral("http://alpha.example/ships");
    entry.content = QStringLiteral("<h2>Ships in port</h2><p>Reader text of the entry.</p>");
    entry.time = 1700000000;
    const auto stored = DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, entry);
    ASSERT_TRUE(stored);
    // Installs the composer with a function that supplies the account. It holds a reference to the
    // local session, so the last line of the test has to undo it.
    InstallMessageComposer([&f] { return &f.account(); });

    CHtmlPane pane(&f.account());
    pane.resize(900, 600);
    pane.show();
    bool readerOk = false;
    QObject::connect(&pane, &CHtmlPane::readerShown, [&](bool ok) { readerOk = ok; });
    pane.setDestination(entry.link, CHtmlPane::kWithTabs, entryOf(f, stored->recno, entry.title, QStringLiteral("Alpha"), entry.time));
    ASSERT_TRUE(waitFor([&] { return readerOk; }, kWebWaitMs));

    // One row per button: 2003 forwards and gives an editable body, 2005 comments and gives a body
    // that can be read but not edited.
    const struct
    {
        int tag;
        bool editable;
        const char* picture;
    } rows[] = {{2003, true, "html_pane_forward_composer.png"}, {2005, false, "html_pane_comment_composer.png"}};
    // The first composer is hidden, not closed, and so still exists in the second round. This set
    // keeps it from being taken for the new one.
    QSet<CMessageViewEditor*> seen;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        QWidget* button = pane.buttonBar()->buttonWithTag(r.tag);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        CMessageViewEditor* composer = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = w->findChild<CMessageViewEditor*>(); c && w->isVisible() && !seen.contains(c))
                    composer = c;
            return composer != nullptr;
        }, kWebWaitMs));
        seen.insert(composer);
        std::optional<QString> text;
        ASSERT_TRUE(waitFor([&] {
            if (composer->editorView()->isLoadingHtml())
                return false;
            // The text comes by callback. Clearing the last answer makes the inner wait hold out
            // for a new one, and the outer wait asks again until the entry's text is there.
            text.reset();
            composer->editorView()->getPlainText([&text](const QString& t) { text = t; });
            waitFor([&] { return text.has_value(); }, 5000);
            return text && text->contains(QLatin1String("Reader text of the entry."));
        }, kWebWaitMs)) << text.value_or(QString()).toStdString();
        EXPECT_EQ(composer->detailView()->subjectBox()->currentText(), QStringLiteral("Fw: Ships in port - Alpha"));
        EXPECT_EQ(composer->editorView()->webView()->isEditable(), r.editable);
        keep(*composer->window(), QString::fromLatin1(r.picture));
        composer->window()->hide();  // closing would ask about the changed message
    }
    InstallMessageComposer({});
}
