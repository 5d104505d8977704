// The news loader on the development server: what it reads, in how many requests, and how a stop
// request ends it.
#include "FeedFixture.h"
#include "ServerGate.h"
#include "Client/News/RSSTickerBarLoadThread.h"
#include "Common/Notification.h"
#include "DevServer/FeedFixture.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/WaitFor.h"

#include <atomic>

namespace {

// Counts internal message 8 on the bus while it lives.
struct LoadedMessages
{
    QObject context;
    int count = 0;
    LoadedMessages()
    {
        // The lambda keeps this. The QObject member rules out copying and moving the struct, so
        // that pointer stays good for as long as the struct lives.
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [this](const BusNotification& n) {
            if (n.message() == JixMessage::NewsLoaded)
                ++count;
        });
    }
};

// Counts the display-line requests of the feeds folder.
std::shared_ptr<std::atomic<int>> countFeedLineRequests(DevServer& server)
{
    // The handler stays registered after this function returns, so it shares ownership of the
    // count. The count is atomic because the test reads it while the server may be handling
    // requests.
    auto count = std::make_shared<std::atomic<int>>(0);
    // The real handler must be fetched before it is replaced; fetched afterwards, the wrapper
    // would call itself without end.
    const DevServer::Handler real = server.handlerFor(op::ShowRecInfo);
    server.registerHandler(op::ShowRecInfo, [count, real](DevSession& session, TRequestPacket& request) {
        // The length is given explicitly, so a zero byte in the packet does not cut the search
        // short.
        const QByteArray data(reinterpret_cast<const char*>(request.Data()), qsizetype(TRequestPacket::kDataSize));
        if (data.contains("feeds"))
            ++*count;
        real(session, request);
    });
    return count;
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test, which then goes on with
// fewer records.
void fileItems(FeedSession& f, const QString& feed, int count, uint32_t firstTime)
{
    // With a count of 59, items 0, 1 and 2 get minutes 0, 37 and 15. As 37 is prime, each minute
    // below the count is used exactly once unless the count is a multiple of 37.
    for (int i = 0; i < count; ++i) {
        DevFeedItem item;
        item.feedTitle = feed;
        item.title = QStringLiteral("%1 item %2").arg(feed).arg(i);
        // Out of order on purpose: the loader orders them.
        item.time = firstTime + uint32_t((i * 37) % count) * 60;
        ASSERT_TRUE(DevFeedFixture::storeFeedItem(f.s.ts.server().store(), SessionServer::kAnnaId, item));
    }
}

}  // namespace

TEST(NewsLoader, ReadsTheFeedsFolderThirtyRecordsARequestNewestFirst)
{
    FeedSession f;
    f.skipFirstRun();
    f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example/rss"), 1);
    fileItems(f, QStringLiteral("alpha"), 59, 500000000);  // the feed title in another case still finds it
    fileItems(f, QStringLiteral("Unsubscribed"), 2, 500000000);
    const auto requests = countFeedLineRequests(f.s.ts.server());
    // The counter has to listen before the loader starts, or a quick load could announce itself
    // unheard.
    LoadedMessages loaded;

    CRSSTickerBarLoadThread loader(&f.account());
    loader.start();
    ASSERT_TRUE(waitFor([&] { return loaded.count == 1; }, 20000));
    // Joining the thread makes sure nothing is still writing the items when they are read below.
    ASSERT_TRUE(loader.wait(5000));

    EXPECT_EQ(requests->load(), 3);  // 61 records: 30, 30 and 1
    const CRSSItems& items = loader.allRSSItems();
    ASSERT_EQ(items.count(), 59);  // the items of a feed without source are left out
    for (int i = 0; i < items.count(); ++i) {
        ASSERT_NE(items.objectAtIndex(i)->source(), nullptr);
        // The records were filed under "alpha", yet the items answer with the spelling of the
        // configured source.
        EXPECT_EQ(items.objectAtIndex(i)->getFeed(), QStringLiteral("Alpha"));
        EXPECT_TRUE(items.objectAtIndex(i)->isRealRSSItem());
        if (i > 0) {
            EXPECT_GE(items.objectAtIndex(i - 1)->statusTime(), items.objectAtIndex(i)->statusTime()) << i;
        }
    }
    // Minute 58 belongs to item 51, while the item filed last has minute 22, so filing order alone
    // could not put the newest first.
    EXPECT_EQ(items.objectAtIndex(0)->statusTime(), 500000000 + 58 * 60);
}

TEST(NewsLoader, AStopDuringTheListBuildPostsNothingAndReadsNoFolder)
{
    FeedSession f;
    f.skipFirstRun();
    f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example/rss"), 1);
    fileItems(f, QStringLiteral("Alpha"), 3, 500000000);
    const auto requests = countFeedLineRequests(f.s.ts.server());
    // The configuration records are read while the lists are built.
    const auto gate = ServerGate::install(f.s.ts.server(), op::ReadSysRecord, false);
    LoadedMessages loaded;

    CRSSTickerBarLoadThread loader(&f.account());
    loader.start();
    // The interruption must hit a running thread, since QThread ignores the request on one that is
    // not running. A held request proves that the loader has started and is waiting on the server.
    ASSERT_TRUE(waitFor([&] { return gate->held.load() > 0; }, 10000));
    loader.requestInterruption();
    // Released only after the stop is requested; the other way round the loader could already be
    // reading the folder.
    gate->release();
    ASSERT_TRUE(loader.wait(20000));
    // A message posted to this thread is delivered only while events run, so without this pause a
    // count of 0 would prove nothing.
    spinFor(100);

    EXPECT_EQ(loaded.count, 0);
    EXPECT_EQ(requests->load(), 0);
    EXPECT_EQ(loader.allRSSItems().count(), 0);
    ASSERT_NE(loader.sources(), nullptr);  // the build itself finished
}

TEST(NewsLoader, WithoutConfigurationTheFeedsFolderIsStillReadAndItsItemsDropped)
{
    FeedSession f;
    f.skipFirstRun();
    fileItems(f, QStringLiteral("Alpha"), 2, 500000000);
    const auto requests = countFeedLineRequests(f.s.ts.server());
    LoadedMessages loaded;

    CRSSTickerBarLoadThread loader(&f.account());
    loader.start();
    // The loaded message comes even when no item is left to show, so whoever waits for it is not
    // left hanging.
    ASSERT_TRUE(waitFor([&] { return loaded.count == 1; }, 20000));
    EXPECT_EQ(requests->load(), 1);
    EXPECT_EQ(loader.allRSSItems().count(), 0);
}

TEST(NewsItems, NewestFirstEqualTimesInArrivalOrderOneByOneOrManyAtOnce)
{
    // The items need no descriptor, as only their record number and time are used here. Each call
    // makes a new object, so the two lists share none.
    const auto itemAt = [](uint32_t recno, int32_t time) {
        auto item = std::make_shared<CRSSItem>(nullptr, recno);
        auto data = std::make_shared<CMessageGridItemData>();
        data->m_tStatusTime = time;
        item->setData(data);
        return item;
    };
    const std::pair<uint32_t, int32_t> first[] = {{1, 50}, {2, 70}, {3, 50}, {4, 10}};
    const std::pair<uint32_t, int32_t> second[] = {{5, 50}, {6, 90}, {7, 10}, {8, 70}, {9, 50}};
    // Time 90 gives 6; time 70 gives 2, 8; time 50 gives 1, 3, 5, 9; time 10 gives 4, 7. Items
    // already listed stay ahead of later ones with the same time, so a further item with time 70
    // goes behind 6, 2 and 8, at index 3.
    const std::vector<uint32_t> expected = {6, 2, 8, 1, 3, 5, 9, 4, 7};

    CRSSItems single, batched;
    for (const auto& [recno, time] : first) {
        single.addSortedObject(itemAt(recno, time));
        batched.addSortedObject(itemAt(recno, time));
    }
    QList<RSSItemPtr> batch;
    for (const auto& [recno, time] : second) {
        single.addSortedObject(itemAt(recno, time));
        batch.append(itemAt(recno, time));
    }
    // The batch is handed over unsorted and must end up exactly as if its items had been added
    // singly.
    batched.addSortedObjects(batch);
    for (const CRSSItems* list : {&single, &batched}) {
        std::vector<uint32_t> order;
        for (const RSSItemPtr& item : list->internalArray())
            order.push_back(item->getPosition());
        EXPECT_EQ(order, expected);
    }
    // The index answered is where the item now stands.
    EXPECT_EQ(single.addSortedObject(itemAt(10, 70)), 3);
}
