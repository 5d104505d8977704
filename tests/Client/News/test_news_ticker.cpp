// The news ticker: its filter, the items' age texts, and how it follows a load and the server's
// events of the folders it watches.
#include "CatalogueServer.h"
#include "FeedFixture.h"
#include "ServerGate.h"
#include "QVAPI/connection/Operations.h"
#include "Client/AccountEvents.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/Dialogs/DialogRSSFeed.h"
#include "Client/News/RSSCatalogue.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Client/News/MainClientSubViewTicker.h"
#include "Client/News/RSSTickerBarLoadThread.h"
#include "DevServer/FeedFetcher.h"
#include "DevServer/FeedFixture.h"
#include "Common/Notification.h"
#include "Client/News/RSSServerConfiguration.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSlider>

#include <thread>

namespace {

std::shared_ptr<CRSSSource> sourceOf(const QString& title, uint16_t status, const QString& folder = {})
{
    CRSSServerConfigEntry entry;
    entry.setTitle(title);
    if (folder.isEmpty())
        entry.setUrl(QStringLiteral("http://feeds.example/") + title);
    else
        entry.setArchivePath(folder);
    entry.setStatus(uint16_t(entry.getStatus() | status));
    return std::make_shared<CRSSSource>(entry, nullptr);
}

// An item with the data a display line would give it.
RSSItemPtr itemOf(const QString& title, const std::shared_ptr<CRSSSource>& source, bool read, unsigned recordPriority = 0)
{
    auto descriptor = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("\\\\S\\QORVEL\\archive\\x"), 34});
    auto item = std::make_shared<CRSSItem>(descriptor, 1);
    auto data = std::make_shared<CMessageGridItemData>();
    data->m_SROptions = uint16_t(0x2000 | (recordPriority << 2));
    data->m_SRFlagsEx = source->isArchive() ? 0 : 0x10;
    data->m_SRStatus = read ? 0x108 : 0x8;
    data->setText(1, title);
    item->setData(data);
    item->setSource(source);
    return item;
}

QStringList shownTitles(const CMainClientSubViewTicker& ticker)
{
    QStringList titles;
    for (const RSSItemPtr& item : ticker.shownItems().internalArray())
        titles.append(item->getTitle());
    return titles;
}

QString relative(const QString& number)
{
    return StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_TIME")).replace(QLatin1String("%@"), number);
}

QString word(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

}  // namespace

TEST(NewsTicker, FiltersByReadStatePriorityAndTitle)
{
    ProfileHome home;
    CMainClientSubViewTicker ticker;
    const auto normalFeed = sourceOf(QStringLiteral("Harbour Gazette"), 0);
    const auto highFeed = sourceOf(QStringLiteral("Alerts"), TDGRSSREC::kHighPriority);
    const auto lowFeed = sourceOf(QStringLiteral("Trivia"), TDGRSSREC::kLowPriority);
    // A folder source's items take their level from the record, never from the source.
    const auto folder = sourceOf(QStringLiteral("Memos"), TDGRSSREC::kHighPriority, QStringLiteral("\\\\S\\QORVEL\\archive\\x"));
    ticker.updateItems({itemOf(QStringLiteral("Ferry times"), normalFeed, true), itemOf(QStringLiteral("Pier lights"), highFeed, false),
                   itemOf(QStringLiteral("Fish market"), lowFeed, false),
                   itemOf(QStringLiteral("Low memo"), folder, false, 1), itemOf(QStringLiteral("Urgent memo"), folder, true, 2),
                   itemOf(QStringLiteral("Plain memo"), folder, false, 0)});

    const QStringList all = {QStringLiteral("Ferry times"), QStringLiteral("Pier lights"), QStringLiteral("Fish market"),
                             QStringLiteral("Low memo"), QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")};
    struct Case
    {
        int32_t readFlags;
        double slider;
        const char* search;
        QStringList shown;
    };
    const Case cases[] = {
        {3, 2, "", all},
        {1, 2, "", {QStringLiteral("Ferry times"), QStringLiteral("Urgent memo")}},
        {2, 2, "", {QStringLiteral("Pier lights"), QStringLiteral("Fish market"), QStringLiteral("Low memo"), QStringLiteral("Plain memo")}},
        {0, 2, "", {}},
        {3, 1, "", {QStringLiteral("Ferry times"), QStringLiteral("Pier lights"), QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")}},
        {3, 1.4, "", {QStringLiteral("Ferry times"), QStringLiteral("Pier lights"), QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")}},
        {3, 0.5, "", {QStringLiteral("Ferry times"), QStringLiteral("Pier lights"), QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")}},
        {3, 0, "", {QStringLiteral("Pier lights"), QStringLiteral("Urgent memo")}},
        {3, 2, "MEMO", {QStringLiteral("Low memo"), QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")}},
        {2, 0, "pier", {QStringLiteral("Pier lights")}},
        {3, 1, "memo", {QStringLiteral("Urgent memo"), QStringLiteral("Plain memo")}},
        // Only item titles are searched, never the feed's.
        {3, 2, "Gazette", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readFlags << " " << c.slider << " '" << c.search << "'");
        ticker.setReadFlags(c.readFlags);
        ticker.setSearchText(QString::fromLatin1(c.search));
        ticker.setSliderValue(c.slider);
        EXPECT_EQ(shownTitles(ticker), c.shown);
        EXPECT_EQ(ticker.tickerBar()->itemCount(), c.shown.size());
        EXPECT_EQ(ticker.allItems().count(), all.size());
    }
}

TEST(NewsTicker, AgeTextThresholds)
{
    const int32_t statusTime = 600000000;
    struct Case
    {
        int64_t seconds;
        QString shortText;
        QString longText;
    };
    const Case cases[] = {
        {-5, QString(), QString()},
        {59, QString(), QString()},
        {60, relative(QStringLiteral("1 m")), relative(QStringLiteral("1 ") + word("IDS_MINUTE"))},
        {3599, relative(QStringLiteral("59 m")), relative(QStringLiteral("59 ") + word("IDS_MINUTES"))},
        {3600, relative(QStringLiteral("1 h")), relative(QStringLiteral("1 ") + word("IDS_HOUR"))},
        {7199, relative(QStringLiteral("1 h")), relative(QStringLiteral("1 ") + word("IDS_HOUR"))},
        {7200, relative(QStringLiteral("2 h")), relative(QStringLiteral("2 ") + word("IDS_HOURS"))},
        {86400, relative(QStringLiteral("24 h")), relative(QStringLiteral("24 ") + word("IDS_HOURS"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CRSSItem::durationText(c.seconds, statusTime, false), c.shortText);
        EXPECT_EQ(CRSSItem::durationText(c.seconds, statusTime, true), c.longText);
    }
    // A day and a second: the date and time of the item, no longer an age.
    QString date;
    FormatDateTimeString2(statusTime, 0x2040D, date);
    EXPECT_FALSE(date.isEmpty());
    EXPECT_EQ(CRSSItem::durationText(86401, statusTime, false), date);
    EXPECT_EQ(CRSSItem::durationText(86401, statusTime, true), date);
}

namespace {

// A ticker over the development server, loaded, with the session's event hub running.
struct LoadedTicker
{
    FeedSession f;
    QObject mainView;
    CMainClientSubViewTicker ticker;
    uint32_t now = uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));

    LoadedTicker()
    {
        f.skipFirstRun();
        f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example/rss"), 1);
        f.saveFeed(QStringLiteral("Beta"), QStringLiteral("http://beta.example/rss"), 2);
        for (int i = 0; i < 3; ++i) {
            file(QStringLiteral("Alpha"), QStringLiteral("Alpha %1").arg(i), now - 600 - uint32_t(i) * 60);
            file(QStringLiteral("Beta"), QStringLiteral("Beta %1").arg(i), now - 630 - uint32_t(i) * 60);
        }
        f.account().events().start(&mainView);
        ticker.resize(300, 400);
        ticker.loadRSS(&f.account(), true);
        EXPECT_TRUE(waitFor([&] { return ticker.shownItems().count() == 6; }, 20000));
        // The first items show before the load ends; the ticker watches the folder only once it has.
        const QString folder = DevFeedFixture::feedsArchive(store(), SessionServer::kAnnaId);
        EXPECT_TRUE(waitFor([&] { return f.account().events().existsArchive(folder); }, 20000));
        // The hub registers it with the server from its own thread.
        EXPECT_TRUE(waitFor([&] { return f.account().events().registrationsSettled(); }, 20000));
    }
    ~LoadedTicker()
    {
        ticker.close();
        f.account().events().stop();
    }

    int32_t file(const QString& feed, const QString& title, uint32_t time, bool read = false)
    {
        DevFeedItem item;
        item.feedTitle = feed;
        item.title = title;
        item.time = time;
        item.read = read;
        const auto stored = DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, item);
        EXPECT_TRUE(stored);
        return stored ? stored->recno : -1;
    }
    DevStore& store() { return f.s.ts.server().store(); }
    QString feedsFolder() { return store().localPath(DevFeedFixture::feedsArchive(store(), SessionServer::kAnnaId)).value(); }
    int32_t recnoOf(const QString& title)
    {
        for (const RSSItemPtr& item : ticker.allItems().internalArray())
            if (item->getTitle() == title)
                return int32_t(item->getPosition());
        return -1;
    }
};

}  // namespace

TEST(NewsTicker, LoadsNewestFirstWithATabPerSourceAndFollowsTheTabs)
{
    LoadedTicker t;
    EXPECT_EQ(shownTitles(t.ticker).first(), QStringLiteral("Alpha 0"));
    EXPECT_EQ(shownTitles(t.ticker).last(), QStringLiteral("Beta 2"));
    CTabSegmentView* strip = t.ticker.tabStrip();
    ASSERT_EQ(strip->tabCount(), 4);  // "all", "+", Alpha, Beta by rank
    // The "+" tab is its picture alone, no name beside it.
    EXPECT_TRUE(strip->copySegmentAtIndex(1)->isIconOnly());
    EXPECT_TRUE(strip->copySegmentAtIndex(1)->stringName().isEmpty());
    EXPECT_EQ(strip->copySegmentAtIndex(2)->stringName(), QStringLiteral("Alpha"));
    EXPECT_EQ(strip->copySegmentAtIndex(3)->stringName(), QStringLiteral("Beta"));
    EXPECT_EQ(strip->selectedSegment(), 0);

    // A tab shows its source's items and always all priorities.
    t.ticker.setSliderValue(0);
    t.ticker.segmentDidChange(3);
    EXPECT_EQ(t.ticker.prioritySlider()->value(), 2);
    EXPECT_EQ(shownTitles(t.ticker), (QStringList{QStringLiteral("Beta 0"), QStringLiteral("Beta 1"), QStringLiteral("Beta 2")}));

    // The "+" tab opens the add menu and leaves the chosen tab selected.
    std::vector<int> commands;
    CMainClientSubViewTicker::Owner owner;
    owner.menuCommand = [&commands](int tag) { commands.push_back(tag); };
    t.ticker.setOwner(std::move(owner));
    t.ticker.segmentDidChange(1);
    EXPECT_EQ(strip->selectedSegment(), 3);
    auto* menu = t.ticker.findChild<QMenu*>(QStringLiteral("newsAddMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Options, separator, and the four ways to add a source, each with its text and symbol.
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[1]->isSeparator());
    const struct
    {
        const char* key;
        int tag;
    } entries[] = {{"ID_RSS_LOCALFOLDER", 34556}, {"ID_RSS_RSSFEEDURL", 34557}, {"ID_RSS_FACEBOOK", 34561}, {"ID_RSS_TWITTER", 34562}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(entries[i].key);
        QAction* action = actions[i + 2];
        EXPECT_EQ(action->text(), StringCustom::newWithResourceKey(QString::fromLatin1(entries[i].key)));
        EXPECT_NE(action->text(), QString::fromLatin1(entries[i].key));
        EXPECT_EQ(action->data().toInt(), entries[i].tag);
        EXPECT_FALSE(action->icon().isNull());
    }
    QDir().mkpath(qorvelArtefactDir());
    menu->grab().save(qorvelArtefactDir() + QStringLiteral("/news_add_menu.png"));
    // Chosen with the keyboard: the short-message account.
    menu->setActiveAction(actions[5]);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !commands.empty(); }, 5000));
    EXPECT_EQ(commands, std::vector<int>{34562});
}

// A reload rebuilds the tabs. The tab the user chose stays chosen while its feed is there, and the
// list always shows what the chosen tab says: all items once the feed has gone.
TEST(NewsTicker, AReloadKeepsTheChosenTabAndTheListFollowsTheTabShown)
{
    LoadedTicker t;
    CTabSegmentView* strip = t.ticker.tabStrip();
    t.ticker.segmentDidChange(3);
    const QStringList beta{QStringLiteral("Beta 0"), QStringLiteral("Beta 1"), QStringLiteral("Beta 2")};
    ASSERT_EQ(shownTitles(t.ticker), beta);

    t.f.saveFeed(QStringLiteral("Gamma"), QStringLiteral("http://gamma.example/rss"), 3);
    t.ticker.loadRSS(&t.f.account(), true);
    ASSERT_TRUE(waitFor([&] { return strip->tabCount() == 5; }, 20000));
    EXPECT_EQ(strip->selectedSegment(), 3);
    EXPECT_EQ(strip->copySegmentAtIndex(3)->stringName(), QStringLiteral("Beta"));
    EXPECT_EQ(shownTitles(t.ticker), beta);

    // Beta unsubscribed while chosen: "all" is chosen and shows every item that is left.
    Q_EMIT strip->segmentRightClicked(strip->copySegmentAtIndex(3));
    auto* menu = t.ticker.findChild<QMenu*>(QStringLiteral("newsTabMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(menu->actions()[0]);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return strip->tabCount() == 4; }, 20000));
    EXPECT_EQ(strip->selectedSegment(), 0);
    EXPECT_TRUE(shownTitles(t.ticker).contains(QStringLiteral("Alpha 0")));
    EXPECT_EQ(t.ticker.shownItems().count(), t.ticker.allItems().count());
}

TEST(NewsTicker, ServerEventsInsertUpdateAndDeleteRowsWithoutAReload)
{
    LoadedTicker t;
    t.ticker.setReadFlags(2);  // unread items only
    t.ticker.search();
    ASSERT_EQ(t.ticker.shownItems().count(), 6);
    const int requestsBefore = t.ticker.loader() ? t.ticker.loader()->requestCount() : -1;

    // New: a record filed on the server appears at its place by time.
    t.file(QStringLiteral("Alpha"), QStringLiteral("Breaking"), t.now - 30);
    t.file(QStringLiteral("Nobody"), QStringLiteral("Unsourced"), t.now - 20);
    ASSERT_TRUE(waitFor([&] { return t.ticker.shownItems().count() == 7; }, 10000));
    EXPECT_EQ(shownTitles(t.ticker).first(), QStringLiteral("Breaking"));
    EXPECT_EQ(t.ticker.tickerBar()->copyItemAtIndex(0)->getTitle(), QStringLiteral("Breaking"));

    // Changed: read now, so hidden by the read-state filter, but still in the full list.
    const QString folder = t.feedsFolder();
    const int32_t alpha1 = t.recnoOf(QStringLiteral("Alpha 1"));
    ASSERT_GT(alpha1, 0);
    {
        QByteArray record = t.store().readRecord(folder, 34, alpha1).value();
        record[1] = char(uint8_t(record[1]) | 0x01);  // status bit 0x100
        ASSERT_EQ(t.store().writeRecord(folder, 34, alpha1, record), alpha1);
        t.store().notifyChange(folder, 4, alpha1);
    }
    ASSERT_TRUE(waitFor([&] { return t.ticker.shownItems().count() == 6; }, 10000));
    EXPECT_FALSE(shownTitles(t.ticker).contains(QStringLiteral("Alpha 1")));
    EXPECT_EQ(t.ticker.allItems().count(), 7);

    // Deleted: gone from both lists; a second event of the same record finds nothing.
    const int32_t beta0 = t.recnoOf(QStringLiteral("Beta 0"));
    ASSERT_TRUE(t.store().deleteRecord(folder, 34, beta0));
    t.store().notifyChange(folder, 3, beta0);
    t.store().notifyChange(folder, 3, beta0);
    ASSERT_TRUE(waitFor([&] { return t.ticker.allItems().count() == 6; }, 10000));
    spinFor(100);
    EXPECT_EQ(t.ticker.allItems().count(), 6);
    EXPECT_EQ(t.ticker.shownItems().count(), 5);
    EXPECT_FALSE(shownTitles(t.ticker).contains(QStringLiteral("Beta 0")));
    // No new load ran for any of it.
    EXPECT_EQ(t.ticker.loader() ? t.ticker.loader()->requestCount() : -1, requestsBefore);
}

TEST(NewsTicker, ARowReadForAListThatWasClosedMeanwhileIsDropped)
{
    LoadedTicker t;
    // The row an event names is read on the ticker's worker; the server holds that read here.
    const auto gate = ServerGate::install(t.f.s.ts.server(), op::ShowRecInfo, false);
    t.file(QStringLiteral("Alpha"), QStringLiteral("Late"), t.now - 10);
    ASSERT_TRUE(waitFor([&] { return gate->held.load() > 0; }, 10000));
    EXPECT_TRUE(t.ticker.hasPendingWork());
    t.ticker.close();
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !t.ticker.hasPendingWork(); }, 10000));
    spinFor(50);
    EXPECT_EQ(t.ticker.allItems().count(), 0);
    EXPECT_EQ(t.ticker.shownItems().count(), 0);
}

TEST(NewsTicker, AnEmptyTickerSaysSoInWords)
{
    ProfileHome home;
    CMainClientSubViewTicker ticker;
    ticker.resize(300, 200);
    EXPECT_EQ(ticker.tickerBar()->itemCount(), 0);
    EXPECT_NE(CRSSTickerBar::emptyText(), QStringLiteral("IDS_NEWS_EMPTY"));
    QImage picture(ticker.size(), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ticker.render(&picture);
    // Some text was drawn into the list's area.
    const QRect list = ticker.tickerBar()->geometry();
    int dark = 0;
    for (int y = list.top(); y < list.top() + 40; ++y)
        for (int x = list.left(); x < list.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 160 ? 1 : 0;
    EXPECT_GT(dark, 10);
}

namespace {

// A feed of 45 items; every display-line request after the first waits until the test lets it go.
struct HeldFeed
{
    FeedSession f;
    std::shared_ptr<ServerGate> gate = std::make_shared<ServerGate>();

    HeldFeed()
    {
        f.skipFirstRun();
        f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example/rss"), 1);
        for (int i = 0; i < 45; ++i) {
            DevFeedItem item;
            item.feedTitle = QStringLiteral("Alpha");
            item.title = QStringLiteral("Item %1").arg(i);
            item.time = 500000000 + uint32_t(i);
            EXPECT_TRUE(DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, item));
        }
        auto seen = std::make_shared<std::atomic<int>>(0);
        DevServer& server = f.s.ts.server();
        const DevServer::Handler real = server.handlerFor(op::ShowRecInfo);
        server.registerHandler(op::ShowRecInfo, [gate = gate, seen, real](DevSession& session, TRequestPacket& request) {
            if ((*seen)++ >= 1) {
                ++gate->held;
                std::unique_lock lk(gate->lock);
                gate->wake.wait_for(lk, std::chrono::seconds(10), [&] { return gate->open; });
            }
            real(session, request);
        });
    }
};

}  // namespace

TEST(NewsTicker, AnEmptyTickerShowsTheFirstItemsBeforeTheLoadEnds)
{
    FeedSession f;
    f.skipFirstRun();
    f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example/rss"), 1);
    for (int i = 0; i < 45; ++i) {
        DevFeedItem item;
        item.feedTitle = QStringLiteral("Alpha");
        item.title = QStringLiteral("Item %1").arg(i);
        item.time = 500000000 + uint32_t(i);
        ASSERT_TRUE(DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, item));
    }
    // The second display-line request waits until the test lets it go.
    auto gate = std::make_shared<ServerGate>();
    auto seen = std::make_shared<std::atomic<int>>(0);
    DevServer& server = f.s.ts.server();
    const DevServer::Handler real = server.handlerFor(op::ShowRecInfo);
    server.registerHandler(op::ShowRecInfo, [gate, seen, real](DevSession& session, TRequestPacket& request) {
        if ((*seen)++ >= 1) {
            ++gate->held;
            std::unique_lock lk(gate->lock);
            gate->wake.wait_for(lk, std::chrono::seconds(10), [&] { return gate->open; });
        }
        real(session, request);
    });

    CMainClientSubViewTicker ticker;
    ticker.loadRSS(&f.account(), true);
    // The first thirty show while the loader's next request waits at the server.
    ASSERT_TRUE(waitFor([&] { return ticker.shownItems().count() == 30 && gate->held.load() == 1; }, 10000));
    EXPECT_EQ(ticker.tabStrip()->tabCount(), 2);  // the source tabs come with the whole load
    gate->release();
    ASSERT_TRUE(waitFor([&] { return ticker.shownItems().count() == 45; }, 10000));
    EXPECT_EQ(shownTitles(ticker).first(), QStringLiteral("Item 44"));
    EXPECT_EQ(ticker.tabStrip()->tabCount(), 3);
    ticker.close();
}

TEST(NewsTicker, AReloadHandsTheRunningLoaderOffWithoutWaitingAndItDeletesItselfWhenItEnds)
{
    HeldFeed h;
    CMainClientSubViewTicker ticker;
    ticker.loadRSS(&h.f.account(), true);
    ASSERT_TRUE(waitFor([&] { return ticker.shownItems().count() == 30 && h.gate->held.load() == 1; }, 10000));
    QPointer<CRSSTickerBarLoadThread> first = ticker.loader();
    ASSERT_TRUE(first);

    // The reload returns while the first loader still waits on the server, and runs no other event
    // meanwhile (no loop of its own).
    bool otherEventRan = false;
    QTimer::singleShot(0, [&] { otherEventRan = true; });
    QElapsedTimer clock;
    clock.start();
    ticker.loadRSS(&h.f.account(), true);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(otherEventRan);
    EXPECT_TRUE(first && first->isRunning());
    EXPECT_NE(ticker.loader(), first.data());
    EXPECT_EQ(ticker.retiredLoaderCount(), 1);

    h.gate->release();
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }, 10000));
    EXPECT_EQ(ticker.retiredLoaderCount(), 0);
    // The second load ran to its end; the stopped one added nothing.
    ASSERT_TRUE(waitFor([&] { return ticker.allItems().count() == 45; }, 10000));
    spinFor(100);
    EXPECT_EQ(ticker.allItems().count(), 45);
    EXPECT_EQ(shownTitles(ticker).first(), QStringLiteral("Item 44"));
    ticker.close();
}

TEST(NewsTicker, ATickerClosedDuringALoadLeavesNoLoaderBehind)
{
    HeldFeed h;
    QPointer<CRSSTickerBarLoadThread> loader;
    {
        CMainClientSubViewTicker ticker;
        ticker.loadRSS(&h.f.account(), true);
        ASSERT_TRUE(waitFor([&] { return h.gate->held.load() == 1; }, 10000));
        loader = ticker.loader();
        ticker.close();
        EXPECT_TRUE(loader && loader->isRunning());
        EXPECT_EQ(ticker.allItems().count(), 0);
        // The ticker goes while its stopped loader still waits: the session it uses must outlive it.
        std::thread later([gate = h.gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gate->release();
        });
        later.detach();
    }
    EXPECT_TRUE(loader.isNull());
}

// The review's road: a tab's Unsubscribe, then the ticker options. The tab goes, and the options no
// longer list the feed as subscribed; without a catalogue the dialog says so and shows all feeds.
TEST(NewsTicker, UnsubscribeAlsoTakesTheFeedOutOfTheOptions)
{
    LoadedTicker t;
    // No catalogue can be reached here.
    WriteProfileString(RSSCatalogue::kSettingsSection, RSSCatalogue::kServerKey, QStringLiteral("none:"));
    CTabSegmentView* strip = t.ticker.tabStrip();
    ASSERT_EQ(strip->tabCount(), 4);
    Q_EMIT strip->segmentRightClicked(strip->copySegmentAtIndex(3));
    auto* menu = t.ticker.findChild<QMenu*>(QStringLiteral("newsTabMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->text().contains(QStringLiteral("Beta")));
    menu->setActiveAction(menu->actions()[0]);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return strip->tabCount() == 3; }, 20000));
    EXPECT_EQ(strip->copySegmentAtIndex(2)->stringName(), QStringLiteral("Alpha"));

    CDialogRSSFeed dialog(&t.f.account());
    dialog.showWindow();
    ASSERT_TRUE(waitFor([&] { return dialog.catalogueLoaded(); }, 10000));
    EXPECT_TRUE(dialog.catalogueFailed());
    EXPECT_TRUE(dialog.catalogueHint()->isVisible());
    EXPECT_EQ(dialog.catalogueHint()->text(), StringCustom::newWithResourceKey(QStringLiteral("IDS_RSS_CATALOGUE_FAILED")));
    EXPECT_EQ(dialog.tabBar()->selectedSegment(), 0);
    QStringList listed;
    for (int i = 0; i < dialog.feedList()->count(); ++i)
        listed << dialog.feedList()->item(i)->text().section(QLatin1Char('\n'), 0, 0) +
                      (dialog.feedList()->item(i)->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    EXPECT_EQ(listed, QStringList{QStringLiteral("Alpha [x]")});
    spinFor(200);
    QDir().mkpath(qorvelArtefactDir());
    dialog.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/ticker_options_after_unsubscribe.png"));
    dialog.onButtonCancel();
}

// The server fetches the feeds a user subscribes to; the development server does so from loopback
// addresses. A good feed's entries reach the ticker; a broken, a missing and a 20 MB feed file
// nothing, each with its reason in the server's log, and the server goes on answering.
TEST(NewsTicker, SubscribedLoopbackFeedsAreFetchedAndBrokenMissingOrHugeOnesFileNothing)
{
    LoadedTicker t;
    CatalogueServer web;
    web.answers["/good.xml"] = CatalogueServer::ok(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Loopback</title>"
        "<item><title>Good one</title><link>http://127.0.0.1/1</link><description>&lt;b&gt;first&lt;/b&gt;</description></item>"
        "<item><title>Good two</title><link>http://127.0.0.1/2</link></item></channel></rss>");
    web.answers["/broken.xml"] = CatalogueServer::ok("<rss><channel><item><title>Half");
    web.answers["/missing.xml"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    web.answers["/huge.xml"] = CatalogueServer::ok("<rss><channel><item><title>Huge</title><description>" +
                                                   QByteArray(20 * 1024 * 1024, 'x') + "</description></item></channel></rss>");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.port());
    const struct
    {
        const char* title;
        const char* path;
        const char* logged;
    } feeds[] = {
        {"Good", "/good.xml", ": 2 new entries filed"},
        {"Broken", "/broken.xml", " not read: no readable feed in the answer"},
        {"Missing", "/missing.xml", " not read: the web server answered 404"},
        {"Huge", "/huge.xml", " not read: the answer is larger than"},
    };
    uint16_t rank = 3;
    for (const auto& feed : feeds)
        t.f.saveFeed(QString::fromLatin1(feed.title), base + QString::fromLatin1(feed.path), rank++);

    DevServer& server = t.f.s.ts.server();
    const auto serverLog = [&] {
        QFile log(server.dataDir() + QStringLiteral("/server.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const auto line = [&](const QString& address, const char* what) {
        return QStringLiteral("feed \"%1\" of user %2").arg(address).arg(SessionServer::kAnnaId) + QString::fromLatin1(what);
    };
    for (const auto& feed : feeds)
        ASSERT_TRUE(waitFor([&] { return serverLog().contains(line(base + QString::fromLatin1(feed.path), feed.logged)); }, 60000))
            << feed.title << "\n" << serverLog().toStdString();
    ASSERT_TRUE(waitFor([&] { return server.feeds().waitIdle(0); }, 60000));
    const QString all = serverLog();
    // Other machines are never asked.
    EXPECT_TRUE(all.contains(line(QStringLiteral("http://alpha.example/rss"), " not read: only http addresses of this machine")));

    // The ticker takes the new configuration in; only the good feed's entries show.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::FeedsChanged, 1);
    ASSERT_TRUE(waitFor([&] { return shownTitles(t.ticker).contains(QStringLiteral("Good two")); }, 20000));
    const QStringList shown = shownTitles(t.ticker);
    EXPECT_TRUE(shown.contains(QStringLiteral("Good one")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Huge")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Half")));
    EXPECT_EQ(shown.count(QStringLiteral("Good one")), 1);  // fetched at each of the four saves, filed once
    EXPECT_EQ(t.ticker.tabStrip()->tabCount(), 8);
    // The server still answers.
    CRSSServerConfiguration stored;
    stored.read(&t.f.account());
    EXPECT_EQ(stored.count(), 6);
}
