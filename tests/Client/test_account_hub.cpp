// The session's event hub, preview worker and contact manager, end to end: watches made through the
// session reach the development server, pushed events reach the views, a dropped connection stops and
// starts the contact manager, and the session ends cleanly while events still arrive.
#include "AccountFixture.h"
#include "Common/Notification.h"
#include "Platform/WireBytes.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/items/ApiAddress.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"
#include "Client/AccountPreview.h"
#include "Client/AccountUsers.h"

#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

struct Heard
{
    int32_t code;
    std::vector<int32_t> numbers;
};

// What happened, in order, on any thread.
struct Timeline
{
    std::mutex lock;
    std::vector<QString> steps;
    void add(const QString& step)
    {
        std::lock_guard g(lock);
        steps.push_back(step);
    }
    std::vector<QString> take()
    {
        std::lock_guard g(lock);
        return steps;
    }
};

// A contact engine that notes when it starts and closes.
struct FakeContacts : IContactManager
{
    Timeline* timeline;
    void start(CAccount&) override { timeline->add(QStringLiteral("contacts start")); }
    void close() override { timeline->add(QStringLiteral("contacts close")); }
};

// Views that pull their events on "QvApiScanNotify" as the client's views do.
struct Listener
{
    CAccount& account;
    QObject context;
    std::map<QObject*, std::vector<Heard>> heard;
    std::map<QObject*, int> notices;
    Timeline* timeline = nullptr;

    explicit Listener(CAccount& a) : account(a)
    {
        NotificationCenter::defaultCenter().addObserver(kNotifyQvApiScan, &context, [this](const BusNotification& n) {
            if (n.parameterObject() != &account)
                return;
            for (auto& [view, list] : heard) {
                bool any = false;
                while (CApiNotificationEvent* e = account.events().copyNextEvent(view)) {
                    list.push_back({e->code(), e->recordNumbers()});
                    if (timeline)
                        timeline->add(QStringLiteral("heard %1").arg(e->code()));
                    account.events().releaseEvent(e);
                    any = true;
                }
                notices[view] += any;
            }
        });
    }
    void track(QObject* view) { heard[view]; }
};

// The registrations the server saw, once the hub has sent all it was asked for (from its thread).
size_t registrations(SessionServer& s)
{
    EXPECT_TRUE(waitFor([&] { return s.account.events().registrationsSettled(); }));
    size_t n = 0;
    for (const DevSeenRequest& r : s.ts.drops().seen())
        n += r.what == op::Files && r.funcNr == op::files::AddNotify;
    return n;
}

}  // namespace

TEST(SessionHub, TwoViewsOfOneFolderMakeOneRegistrationAndEachHearsTheEvent)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString in = s.makeFolder(QStringLiteral("in"));
    const QString other = s.makeFolder(QStringLiteral("other"));
    Listener l(s.account);
    QObject main, one, two;
    for (QObject* o : {&main, &one, &two})
        l.track(o);
    s.account.events().start(&main);

    s.ts.drops().watch();
    EXPECT_TRUE(s.account.events().registerFolder(in, &one));
    EXPECT_TRUE(s.account.events().registerFolder(in, &two));
    EXPECT_EQ(registrations(s), 1u);
    // A view that already watches a folder registers its second one even when another view holds it.
    EXPECT_TRUE(s.account.events().registerFolder(other, &two));
    EXPECT_TRUE(s.account.events().registerFolder(other, &one));
    EXPECT_EQ(registrations(s), 3u);

    const int32_t recno = s.addMail(in, QStringLiteral("News"));
    ASSERT_TRUE(waitFor([&] { return !l.heard[&one].empty() && !l.heard[&two].empty(); }));
    for (QObject* view : {&one, &two}) {
        EXPECT_EQ(l.heard[view].at(0).code, 5);
        EXPECT_EQ(l.heard[view].at(0).numbers, std::vector<int32_t>{recno});
        EXPECT_EQ(l.notices[view], 1);
    }
    EXPECT_TRUE(l.heard[&main].empty());

    // The folder stays registered while the second view still watches it.
    s.account.events().unregisterFolder(in, &one);
    s.account.events().unregisterFolder(QString(), &two);
    s.addMail(in, QStringLiteral("Unheard"));
    spinFor(100);
    EXPECT_EQ(l.heard[&two].size(), 1u);
    s.account.events().stop();
    s.ts.drops().stop();
}

TEST(SessionHub, ADroppedConnectionClosesTheContactsAndTheMainViewHearsTheFoldersComeBackFirst)
{
    SessionServer s;
    Timeline timeline;
    s.account.contacts().setContactManagerFactory([&] {
        auto m = std::make_unique<FakeContacts>();
        m->timeline = &timeline;
        return m;
    });
    ASSERT_TRUE(s.logon());
    s.account.getApiAccount()->getConnection()->setReopenDelayMs(10);
    s.account.contacts().connectContacts();
    s.account.contacts().connectContacts();
    const QString in = s.makeFolder(QStringLiteral("in"));
    const QString archive = s.makeFolder(QStringLiteral("archive"));
    Listener l(s.account);
    l.timeline = &timeline;
    QObject main, view;
    l.track(&main);
    l.track(&view);
    s.account.events().start(&main);
    s.account.events().registerFolder(in, &view);
    s.account.events().registerFolder(archive, &view);
    ASSERT_TRUE(s.registrationsSent());

    s.ts.drops().watch(DevDropRule{1, {}, {}, DevDropRule::Moment::Before});
    uint32_t counter = 0;
    s.account.files().getJobChgs(&counter);
    ASSERT_TRUE(waitFor([&] { return l.heard[&main].size() >= 2; }, 15000));
    // The engine is closed before the loss is queued and running again before the return is.
    const std::vector<QString> steps = timeline.take();
    auto at = [&](const QString& step, int nth = 1) {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == step && --nth == 0)
                return int(i);
        return -1;
    };
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(at(QStringLiteral("contacts start")), 0);
    EXPECT_LT(at(QStringLiteral("contacts close")), at(QStringLiteral("heard 20")));
    EXPECT_LT(at(QStringLiteral("contacts start"), 2), at(QStringLiteral("heard 21")));
    EXPECT_LT(at(QStringLiteral("heard 20")), at(QStringLiteral("heard 21")));
    EXPECT_TRUE(l.heard[&view].empty());
    // Both folders were registered again on the new connection, which carries their events.
    EXPECT_EQ(registrations(s), 2u);
    s.addMail(archive, QStringLiteral("After the reconnect"));
    ASSERT_TRUE(waitFor([&] { return !l.heard[&view].empty(); }));
    s.account.events().stop();
    s.account.contacts().disconnectContacts();
    EXPECT_EQ(timeline.take().back(), QStringLiteral("contacts close"));
    s.ts.drops().stop();
}

TEST(SessionHub, AContactEngineSlowToCloseDoesNotHoldUpTheReconnect)
{
    // An engine that takes long to stop: its stop runs beside the connection, not on it.
    struct SlowContacts : IContactManager
    {
        std::atomic<int>* starts;
        std::atomic<bool>* closing;
        std::atomic<bool>* closed;
        std::atomic<bool>* release;
        void start(CAccount&) override { ++*starts; }
        void close() override
        {
            *closing = true;
            // Stops only when the test has seen the new connection come up beside it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!*release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *closed = true;
        }
    };
    SessionServer s;
    std::atomic<int> starts{0};
    std::atomic<bool> closing{false}, closed{false}, release{false};
    s.account.contacts().setContactManagerFactory([&] {
        auto m = std::make_unique<SlowContacts>();
        m->starts = &starts;
        m->closing = &closing;
        m->closed = &closed;
        m->release = &release;
        return m;
    });
    ASSERT_TRUE(s.logon());
    s.account.getApiAccount()->getConnection()->setReopenDelayMs(10);
    s.account.contacts().connectContacts();
    const QString in = s.makeFolder(QStringLiteral("in"));
    Listener l(s.account);
    QObject main, view;
    l.track(&main);
    l.track(&view);
    s.account.events().start(&main);
    s.account.events().registerFolder(in, &view);
    ASSERT_TRUE(s.registrationsSent());
    const std::vector<int> before = s.ts.server().openSessionIds();

    s.ts.drops().watch(DevDropRule{1, {}, {}, DevDropRule::Moment::Before});
    uint32_t counter = 0;
    s.account.files().getJobChgs(&counter);
    ASSERT_TRUE(waitFor([&] { return bool(closing); }, 10000));
    // A reader (the recipient field on the GUI thread) finds no engine rather than wait for the close.
    QElapsedTimer reading;
    reading.start();
    EXPECT_EQ(s.account.contacts().copyContactManager(), nullptr);
    EXPECT_LT(reading.elapsed(), 1000);
    EXPECT_FALSE(closed);
    // The new connection is there while the engine is still closing.
    EXPECT_TRUE(waitFor(
        [&] {
            for (const int id : s.ts.server().openSessionIds())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    return s.ts.server().loggedOnCount(SessionServer::kAnnaId) >= 1;
            return false;
        },
        4000));
    EXPECT_FALSE(closed);
    release = true;
    // Once closed, the engine starts again for the connection that is back.
    EXPECT_TRUE(waitFor([&] { return starts >= 2 && l.heard[&main].size() >= 2; }, 10000));
    s.account.events().stop();
    s.account.contacts().disconnectContacts();
    s.ts.drops().stop();
}

TEST(SessionHub, AUserLoginEventSetsTheCachedUsersLoginCount)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    s.account.users().copyCachedLocalAddressBook();
    QObject main;
    s.account.events().start(&main);
    std::array<uint8_t, 592> record{};
    wire::put32(record.data(), 0, 10);
    wire::put32(record.data(), 4, uint32_t(SessionServer::kBerndId));
    wire::put32(record.data(), 8, 3);
    s.account.events().notificationProc(record.data());
    const auto bernd = std::dynamic_pointer_cast<CApiLocalAddress>(s.account.users().copyFindLocalUserByID(SessionServer::kBerndId));
    ASSERT_NE(bernd, nullptr);
    EXPECT_TRUE(waitFor([&] { return bernd->loginCount() == 3; }));
    s.account.events().stop();
}

TEST(SessionHub, APreviewAskedThroughTheSessionReachesItsRow)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString in = s.makeFolder(QStringLiteral("in"));
    const int32_t recno = s.addMail(in, QStringLiteral("Plan"));
    auto row = std::make_shared<CMessageGridItem>(CArchiveDescriptor{in, 0}, uint32_t(recno), CMessageGridItem::Kind::EMail);
    QWidget list;
    s.account.preview().checkItemText(&list, row, false);
    EXPECT_TRUE(row->displayFlags() & CMessageGridItem::kPreviewAsked);
    ASSERT_TRUE(waitFor([&] { return !row->strContent().isEmpty(); }));
    EXPECT_EQ(row->strContent(), QStringLiteral("Text of Plan"));

    auto again = std::make_shared<CMessageGridItem>(CArchiveDescriptor{in, 0}, uint32_t(recno), CMessageGridItem::Kind::EMail);
    EXPECT_GT(s.account.preview().tmpGetTextPreview(*again), 0);
    EXPECT_EQ(again->strContent(), QStringLiteral("Text of Plan"));
    // Logoff stops the worker; a row asked for afterwards is not queued.
    s.account.logoff();
    auto late = std::make_shared<CMessageGridItem>(CArchiveDescriptor{in, 0}, uint32_t(recno), CMessageGridItem::Kind::EMail);
    s.account.preview().checkItemText(&list, late, false);
    EXPECT_EQ(late->displayFlags() & CMessageGridItem::kPreviewAsked, 0u);
}

TEST(SessionHub, TheSessionEndsCleanlyWhileTheServerStillSendsEvents)
{
    SessionServer s;
    auto account = std::make_unique<CAccount>();
    account->setServerPort(s.ts.port());
    std::optional<LogonMessage> message;
    ASSERT_TRUE(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message));
    const QString in = s.makeFolder(QStringLiteral("in"));
    QObject main, view;
    account->events().start(&main);
    account->events().registerFolder(in, &view);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; !done; ++i)
            s.addMail(in, QStringLiteral("Burst %1").arg(i));
    });
    spinFor(50);
    account->events().stop();
    account.reset();
    done = true;
    sender.join();
    SUCCEED();
}
