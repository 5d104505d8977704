// The server-event hub: records as they come from the wire, routing by code, folder registrations
// with the development server, reconnects and shutdown.
#include "Client/AccountEvents.h"
#include "Common/Notification.h"
#include "DevServer/Archives.h"
#include "Platform/WireBytes.h"
#include "QVAPI/SessionFixture.h"
#include "QVAPI/remote/RemoteArchive.h"

#include "Toolkit/WaitFor.h"

#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <set>

namespace {

using Record = std::array<uint8_t, ServerEventRecord::kSize>;

// Lays the event out as the connection delivers it: code at 0, path in 260 bytes from 4, count at
// 264, unread count at 268 and 80 numbers from 272, which makes 272 + 4 * 80 = 592 bytes. The
// count is written as given, even if negative or too large, so that limiting it is left to the
// parser.
Record folderRecord(int32_t code, const QByteArray& folder, int32_t count, int32_t unread = 0)
{
    Record r{};
    wire::put32(r.data(), 0, uint32_t(code));
    // The length is passed along, so a path of exactly 260 bytes fills the field and leaves no NUL
    // behind it. The parser must then stop at the field's end.
    wire::putText(r.data(), 4, 260, folder.constData(), size_t(folder.size()));
    wire::put32(r.data(), 264, uint32_t(count));
    wire::put32(r.data(), 268, uint32_t(unread));
    // Numbers 1, 2, 3, ... fill the whole area, also beyond what the data bytes can carry.
    for (uint32_t i = 0; i < 80; ++i)
        wire::put32(r.data(), 272 + 4 * i, i + 1);
    return r;
}

// For events without a folder. The two words lie where a folder event has its path: a user login
// carries the user id at 4 and a count at 8, and a number event has its number at 4. The rest
// stays zero.
Record wordsRecord(int32_t code, uint32_t at4, uint32_t at8)
{
    Record r{};
    wire::put32(r.data(), 0, uint32_t(code));
    wire::put32(r.data(), 4, at4);
    wire::put32(r.data(), 8, at8);
    return r;
}

// The numbers folderRecord writes, cut at n. Zero gives an empty list.
std::vector<int32_t> upTo(int32_t n)
{
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

// What one view pulled, in order.
struct Heard
{
    int32_t code;
    QString folder;
    int32_t unread;
    std::vector<int32_t> numbers;
    size_t registrationsSoFar;  // server registrations made when the view pulled the event
};

// Server registrations in the order they were made, passed on to a request handle when there is one.
struct RecordingRegistrar : IEventRegistrar
{
    // The handle is the fixture's, not owned.
    explicit RecordingRegistrar(CApiHandle* handle = nullptr) : real(std::shared_ptr<CApiHandle>(std::shared_ptr<void>(), handle)) {}
    // Called on the hub's thread. The lock covers just the recording, neither the sleep nor the
    // forwarded call, so the test can ask for the size during a slow registration. The entry is
    // made after the sleep, so size() doesn't count a registration that is still waiting.
    bool addNotify(const QString& folder, IApiNotification* receiver) override
    {
        // A slow server shows whether anything goes on before the registrations are done.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        {
            std::lock_guard g(lock);
            calls.push_back("add " + folder);
        }
        return real.addNotify(folder, receiver);
    }
    void removeNotify(const QString& folder) override
    {
        {
            std::lock_guard g(lock);
            calls.push_back("remove " + folder);
        }
        real.removeNotify(folder);
    }
    // Empties the list while handing it out, so each check sees what was called since the one
    // before.
    std::vector<QString> take()
    {
        std::lock_guard g(lock);
        return std::exchange(calls, {});
    }
    size_t size()
    {
        std::lock_guard g(lock);
        return calls.size();
    }

    HandleEventRegistrar real;
    // Atomic because a test changes it while the hub's thread may be reading it.
    std::atomic<int> delayMs{0};
    std::mutex lock;
    std::vector<QString> calls;
};

// A hub with views that pull their events on "QvApiScanNotify" as the client's views do.
struct Views
{
    // Names the session in the scan notices. It is declared before the hub, which holds its
    // address, and is therefore destroyed after it.
    QObject owner;
    AccountEvents hub{&owner};
    RecordingRegistrar* registrar = nullptr;
    std::map<QObject*, std::vector<Heard>> heard;
    int scans = 0;

    explicit Views(RecordingRegistrar* r = nullptr) : registrar(r)
    {
        // The shared pointer has no owner behind it, so dropping it never deletes the test's
        // registrar. Without a registrar it is null, and the hub then only dispatches.
        hub.setRegistrar(std::shared_ptr<IEventRegistrar>(std::shared_ptr<void>(), r));
        NotificationCenter::defaultCenter().addObserver(kNotifyQvApiScan, &owner, [this](const BusNotification& n) {
            // A notice posted for an earlier hub may still arrive: it names another session.
            if (n.parameterObject() != &owner)
                return;
            ++scans;
            // One notice empties the queues of all tracked views, whichever view it was meant for.
            // A later notice may therefore find nothing, which is harmless.
            for (auto& [view, list] : heard)
                while (CApiNotificationEvent* e = hub.copyNextEvent(view)) {
                    // The values are copied because the event goes back to the pool on the next
                    // line and may be filled anew for something else.
                    list.push_back({e->code(), e->archive(), e->unreadCount(), e->recordNumbers(), registrar ? registrar->size() : 0});
                    hub.releaseEvent(e);
                }
        });
        // The hub starts last, when registrar and observer are in place; a notice sent earlier
        // would have no listener.
        hub.start();
    }
    // Creates an empty list, which makes the observer pull for this view. Events of a view that
    // isn't tracked stay with the hub until the test fetches them itself.
    void track(QObject* view) { heard[view]; }
    // Qt events are processed while waiting, without which the posted notices would never be
    // handled. It returns at n or more, so a test that wants an exact number has to check the size
    // afterwards.
    bool waitFor(QObject* view, size_t n, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return heard[view].size() >= n; }, ms);
    }
};

TEST(AccountEvents, RecordsAreReadWithinTheirBytesAndCountsAreClamped)
{
    QByteArray full(260, 'A');
    // Each kind of event needs its own least length: 272 bytes for a folder event, 12 for a user
    // login and 4 for a bare code. One byte less is refused. For a number event the word at offset
    // 4 ends up in unread.
    const struct
    {
        const char* name;
        Record record;
        // The bytes parse may read, whatever the record holds. With 272 + 9 bytes and a count of
        // 5, two whole numbers fit and the ninth byte is left unused, so the result is 1 and 2.
        size_t size;
        bool ok;
        int32_t code;
        QString folder;
        int32_t unread;
        // At most 60 numbers are taken, although the area has room for 80: a count of 200 gives 1
        // to 60. A negative count gives none.
        std::vector<int32_t> numbers;
    } cases[] = {
        {"folder event", folderRecord(5, "\\\\srv\\anna\\in", 3, 2), 592, true, 5, QStringLiteral("\\\\srv\\anna\\in"), 2, upTo(3)},
        {"count 200 clamped", folderRecord(4, "x", 200), 592, true, 4, QStringLiteral("x"), 0, upTo(60)},
        {"negative count", folderRecord(3, "x", -5), 592, true, 3, QStringLiteral("x"), 0, {}},
        {"path without NUL", folderRecord(1, full, 0), 592, true, 1, QString(260, QLatin1Char('A')), 0, {}},
        {"code page 850 path", folderRecord(2, "B\x81ro", 0), 592, true, 2, QStringLiteral("Büro"), 0, {}},
        {"numbers cut at the bytes present", folderRecord(5, "x", 5), 272 + 9, true, 5, QStringLiteral("x"), 0, upTo(2)},
        {"folder event too short", folderRecord(5, "x", 1), 271, false, 0, {}, 0, {}},
        {"user login", wordsRecord(10, 8, 3), 592, true, 10, {}, 0, {8, 3}},
        {"user login too short", wordsRecord(10, 8, 3), 11, false, 0, {}, 0, {}},
        {"number event", wordsRecord(42, 77, 0), 592, true, 42, {}, 77, {}},
        {"main-view folder event", folderRecord(41, "y", 1, 9), 592, true, 41, QStringLiteral("y"), 9, upTo(1)},
        {"code only", wordsRecord(20, 1, 2), 4, true, 20, {}, 0, {}},
        {"nothing", wordsRecord(20, 1, 2), 3, false, 0, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerEventRecord out;
        ASSERT_EQ(ServerEventRecord::parse(c.record.data(), c.size, out), c.ok);
        // Nothing is expected of the output after a refused record, so its fields are not looked
        // at.
        if (!c.ok)
            continue;
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.folder, c.folder);
        EXPECT_EQ(out.unread, c.unread);
        EXPECT_EQ(out.numbers, c.numbers);
    }
}

TEST(AccountEvents, EachCodeReachesTheViewsThatWatchItsKind)
{
    const struct
    {
        const char* name;
        Record record;
        // Folders are matched without case. Code 41 carries the watched folder's path and still
        // goes to the main view alone, so the code decides before the folder does. Code -1 is the
        // hub's own signal to stop; coming from the wire it must be ignored, or a server could end
        // the dispatching.
        bool folderView, userView, mainView;
    } cases[] = {
        {"folder event", folderRecord(3, "\\\\s\\F", 1), true, false, false},
        {"folder event, other case", folderRecord(4, "\\\\S\\f", 1), true, false, false},
        {"event of another folder", folderRecord(5, "\\\\s\\G", 1), false, false, false},
        {"user logged on", wordsRecord(10, 8, 2), false, true, false},
        {"connection lost", wordsRecord(20, 0, 0), false, false, true},
        {"connection back", wordsRecord(21, 0, 0), false, false, true},
        {"number", wordsRecord(40, 5, 0), false, false, true},
        {"main folder", folderRecord(41, "\\\\s\\F", 0), false, false, true},
        {"settings", wordsRecord(44, 0, 0), false, false, true},
        {"unknown code", wordsRecord(30, 0, 0), false, false, false},
        {"stop code from the wire", wordsRecord(-1, 0, 0), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Views v;
        QObject folderView, userView, mainView;
        for (QObject* o : {&folderView, &userView, &mainView})
            v.track(o);
        std::vector<std::pair<int32_t, int32_t>> logins;
        v.hub.onUserLogin = [&](int32_t id, int32_t count) { logins.emplace_back(id, count); };
        v.hub.setMainView(&mainView);
        ASSERT_TRUE(v.hub.registerFolder(QStringLiteral("\\\\s\\F"), &folderView));
        v.hub.registerUser(&userView);
        v.hub.receiveRecord(c.record.data(), c.record.size());
        QTest::qWait(20);
        // A folder event afterwards shows that the hub still dispatches and that nothing else came.
        const Record marker = folderRecord(0, "\\\\s\\F", 0);
        v.hub.receiveRecord(marker.data(), marker.size());
        // The marker is a folder event too, so the folder view hears one more than the row's own
        // event brings: two if it was addressed, otherwise one.
        ASSERT_TRUE(v.waitFor(&folderView, c.folderView ? 2 : 1));
        EXPECT_EQ(v.heard[&folderView].size(), c.folderView ? 2u : 1u);
        EXPECT_EQ(v.heard[&userView].size(), c.userView ? 1u : 0u);
        EXPECT_EQ(v.heard[&mainView].size(), c.mainView ? 1u : 0u);
        EXPECT_EQ(logins.size(), c.userView ? 1u : 0u);
        if (c.userView) {
            EXPECT_EQ(logins[0], std::make_pair(8, 2));
        }
    }
}

TEST(AccountEvents, AnEventGivenBackTwiceIsPooledOnce)
{
    Views v;
    QObject view;
    // The view is deliberately not tracked. Otherwise the scan would pull and release the event
    // before the test could hold it.
    v.hub.registerFolder(QStringLiteral("\\\\s\\F"), &view);
    const Record r = folderRecord(5, "\\\\s\\F", 1);
    v.hub.receiveRecord(r.data(), r.size());
    CApiNotificationEvent* e = nullptr;
    // The record is dispatched on another thread, so the pull is repeated until an event is there.
    // The predicate keeps the pointer for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (e = v.hub.copyNextEvent(&view)) != nullptr; }, 5000));
    v.hub.releaseEvent(e);
    // The second release must change nothing. An event that was in the pool twice could be handed
    // out for two records at once, and the later one would overwrite the earlier.
    v.hub.releaseEvent(e);
    EXPECT_EQ(v.hub.poolFree(), v.hub.poolAllocated());
    // Two events at once must be two different ones.
    v.hub.receiveRecord(r.data(), r.size());
    v.hub.receiveRecord(r.data(), r.size());
    CApiNotificationEvent* first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (first = v.hub.copyNextEvent(&view)) != nullptr; }, 5000));
    CApiNotificationEvent* second = nullptr;
    // The first event is still held at this point. Had it been released, the pool could rightly
    // hand out the same object again and the comparison would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (second = v.hub.copyNextEvent(&view)) != nullptr; }, 5000));
    EXPECT_NE(first, second);
    v.hub.releaseEvent(first);
    v.hub.releaseEvent(second);
}

// The development server with a logged-on client whose folders the hub watches.
struct ServerViews
{
    // Declaration order matters: the registrar uses the session's handle and the hub uses the
    // registrar, so they must go in the opposite order. The views sit behind a pointer so that the
    // destructor can end them right after the notifications are cancelled.
    LoggedOnSession s;
    RecordingRegistrar registrar{&s.handle};
    std::unique_ptr<Views> views = std::make_unique<Views>(&registrar);

    ~ServerViews()
    {
        // Delivery stops before the hub goes.
        SLCancelNotify(&s.handle);
        views.reset();
    }
    // The registrations made so far, once the hub has sent all it was asked for (from its thread).
    std::vector<QString> taken()
    {
        // Registrations are sent from the hub's thread, so the list is complete only once they
        // have settled. EXPECT is used because ASSERT can't return from a function with a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return views->hub.registrationsSettled(); }, 5000));
        return registrar.take();
    }
    // Creates the archive through its local path but returns the share path, which is what views
    // register. It may be called several times in a test, since making the user folder again has
    // to succeed.
    QString folder(const QString& name)
    {
        DevStore& store = s.ts.server().store();
        const QString root = store.userFolder(LoggedOnSession::kAnnaId);
        EXPECT_TRUE(store.makeFolder(root));
        EXPECT_GT(DevArchives::createArchive(store, store.localPath(root).value_or(QString()), name), 0);
        return root + name;
    }
    // Raises the change in the server's store, so the event travels over the real connection
    // instead of being put into the hub directly.
    void change(const QString& folder, uint32_t code, int32_t recno)
    {
        DevStore& store = s.ts.server().store();
        store.notifyChange(store.localPath(folder).value_or(QString()), code, recno);
    }
};

TEST(AccountEvents, TwoViewsOfOneFolderMakeOneRegistrationAndBothHearTheEvent)
{
    ServerViews f;
    Views& v = *f.views;
    const QString a = f.folder(QStringLiteral("Ablage")), b = f.folder(QStringLiteral("Belege"));
    QObject one, two;
    v.track(&one);
    v.track(&two);
    v.hub.registerFolder(a, &one);
    v.hub.registerFolder(a, &two);
    EXPECT_EQ(f.taken(), std::vector<QString>{"add " + a});

    f.change(a, 5, 42);
    ASSERT_TRUE(v.waitFor(&one, 1));
    ASSERT_TRUE(v.waitFor(&two, 1));
    for (QObject* view : {&one, &two}) {
        ASSERT_EQ(v.heard[view].size(), 1u);
        EXPECT_EQ(v.heard[view][0].code, 5);
        // The store was given a local path, yet the event names the folder by the share path the
        // views registered.
        EXPECT_EQ(v.heard[view][0].folder, a);
        EXPECT_EQ(v.heard[view][0].numbers, std::vector<int32_t>{42});
    }
    // One change heard by two views brings two notices, even though a single scan pulls for both.
    EXPECT_EQ(v.scans, 2);

    // A view that already watches a folder registers each further one, even one another view holds.
    v.hub.registerFolder(b, &two);
    v.hub.registerFolder(b, &one);
    v.hub.registerFolder(b, &one);
    // Three calls make two registrations: the repeated one by the same view adds nothing. Folder a
    // took just one because its second view was watching nothing else yet.
    EXPECT_EQ(f.taken(), (std::vector<QString>{"add " + b, "add " + b}));

    // The server is told only when the last view lets go.
    v.hub.unregisterFolder(a, &one);
    // The second view still watches a, so the server hears nothing yet.
    EXPECT_TRUE(f.taken().empty());
    v.hub.unregisterFolder(a, &two);
    EXPECT_EQ(f.taken(), std::vector<QString>{"remove " + a});
    // An empty name lets go of whatever the view still watches. For this one that is b, which the
    // other view keeps alive.
    v.hub.unregisterFolder(QString(), &one);
    EXPECT_TRUE(f.taken().empty());
    v.hub.unregisterFolder(QString(), &two);
    // One removal ends both registrations of b.
    EXPECT_EQ(f.taken(), std::vector<QString>{"remove " + b});
    EXPECT_FALSE(v.hub.existsArchive(a));

    f.change(b, 5, 43);
    f.change(a, 5, 44);
    // Gives an event that should not come the time to arrive; the sizes below still count just the
    // first change.
    QTest::qWait(100);
    EXPECT_EQ(v.heard[&one].size(), 1u);
    EXPECT_EQ(v.heard[&two].size(), 1u);
}

TEST(AccountEvents, AViewThatWentAwayIsDroppedAndItsFolderUnregistered)
{
    ServerViews f;
    Views& v = *f.views;
    const QString a = f.folder(QStringLiteral("Ablage")), b = f.folder(QStringLiteral("Belege"));
    QObject stays;
    v.track(&stays);
    auto gone = std::make_unique<QObject>();
    v.hub.registerFolder(a, gone.get());
    v.hub.registerFolder(b, gone.get());
    v.hub.registerFolder(b, &stays);
    f.taken();
    // The view is destroyed without having unregistered, so the hub has to find out by itself.
    gone.reset();

    f.change(b, 5, 7);
    ASSERT_TRUE(v.waitFor(&stays, 1));
    // The removal may follow the delivery, so the hub could look settled before it was even asked
    // for. The event was for b, yet the removal is for a: the vanished view is dropped from both
    // folders, and a is the one left without a watcher.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.registrar.size() > 0; }, 5000));
    EXPECT_EQ(f.taken(), std::vector<QString>{"remove " + a});
    EXPECT_FALSE(v.hub.existsArchive(a));
    EXPECT_TRUE(v.hub.existsArchive(b));
}

TEST(AccountEvents, AfterADroppedConnectionTheFoldersAreRegisteredAgainBeforeTheMainViewHears)
{
    ServerViews f;
    Views& v = *f.views;
    f.s.transport->setReopenDelayMs(10);
    const QString zeta = f.folder(QStringLiteral("Zeta")), alpha = f.folder(QStringLiteral("alpha")),
                  mitte = f.folder(QStringLiteral("Mitte"));
    QObject main, one, two;
    for (QObject* o : {&main, &one, &two})
        v.track(o);
    v.hub.setMainView(&main);
    v.hub.registerFolder(zeta, &one);
    v.hub.registerFolder(alpha, &one);
    v.hub.registerFolder(mitte, &two);
    v.hub.registerFolder(zeta, &two);
    f.taken();
    // Three registrations now take about 90 ms. If the main view were told too early, it would
    // count fewer than three. The list was emptied just before, so the count starts at zero.
    f.registrar.delayMs = 30;

    f.s.ts.drops().watch(DevDropRule{1, {}, {}, DevDropRule::Moment::Before});
    uint32_t counter = 0;
    // Any request would do; it is there to run into the drop rule, so its result is not looked at.
    SLGetJobChgs(&f.s.handle, &counter);
    ASSERT_TRUE(v.waitFor(&main, 2, 15000));
    const std::vector<Heard>& heard = v.heard[&main];
    EXPECT_EQ(heard[0].code, 20);
    EXPECT_EQ(heard[1].code, 21);
    EXPECT_EQ(heard[1].registrationsSoFar, 3u);
    // Each folder is registered once, although zeta had been registered by both views, and in
    // alphabetical order without case: "alpha" comes before "Mitte" and "Zeta", which a plain
    // comparison of characters would put first.
    EXPECT_EQ(f.taken(), (std::vector<QString>{"add " + alpha, "add " + mitte, "add " + zeta}));
    EXPECT_TRUE(v.heard[&one].empty());
    EXPECT_TRUE(v.heard[&two].empty());

    // The new connection carries the registrations.
    f.change(mitte, 4, 9);
    ASSERT_TRUE(v.waitFor(&two, 1));
    EXPECT_EQ(v.heard[&two][0].numbers, std::vector<int32_t>{9});
}

TEST(AccountEvents, StoppingWhileEventsArriveDeliversWhatWasQueuedAndLosesNothing)
{
    ServerViews f;
    Views& v = *f.views;
    const QString a = f.folder(QStringLiteral("Ablage"));
    QObject view;
    v.track(&view);
    v.hub.registerFolder(a, &view);
    constexpr int kQueued = 500;
    for (int i = 1; i <= kQueued; ++i) {
        Record r = folderRecord(5, a.toLatin1(), 1);
        // Replaces the number 1 that folderRecord wrote, so that each event can be told apart and
        // the order checked.
        wire::put32(r.data(), 272, uint32_t(i));
        v.hub.receiveRecord(r.data(), r.size());
    }
    // The server keeps sending while the hub stops.
    std::atomic<bool> done{false};
    // These changes take the way over the server and have numbers from 10000 up, so they can't be
    // mistaken for the 500 queued before.
    std::thread pusher([&] {
        for (int i = 0; !done; ++i)
            f.change(a, 5, 10000 + i);
    });
    v.hub.stop();
    done = true;
    pusher.join();

    // The hub has stopped, but its notices still wait in the GUI thread's event loop and are
    // handled here. Events of the pusher may follow the first 500, so the size isn't fixed.
    ASSERT_TRUE(v.waitFor(&view, kQueued));
    std::vector<int32_t> first;
    for (int i = 0; i < kQueued; ++i)
        first.push_back(v.heard[&view][size_t(i)].numbers.at(0));
    EXPECT_EQ(first, upTo(kQueued));
    // Every hold was given back: all events are free again.
    QTest::qWait(50);
    // Fetches what no scan has pulled yet. An event still held by a view would be missing from the
    // free ones below.
    while (CApiNotificationEvent* e = v.hub.copyNextEvent(&view))
        v.hub.releaseEvent(e);
    EXPECT_EQ(v.hub.poolFree(), v.hub.poolAllocated());
}

TEST(AccountEvents, AFloodWhileTheViewsCannotPullStaysWithinTheLimitsAndEndsInTheRightLists)
{
    RecordingRegistrar registrar;
    Views v(&registrar);
    const QString f = QStringLiteral("\\\\S\\qorvel\\archive\\flood");
    const QString g = QStringLiteral("\\\\S\\qorvel\\archive\\quiet");
    QObject list, other;
    v.track(&list);
    v.track(&other);
    v.hub.registerFolder(f, &list);
    v.hub.registerFolder(g, &other);
    // Both registrations must be through before the delay is set, so that it slows down the
    // reconnect alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.hub.registrationsSettled(); }, 5000));
    // A reconnect whose registrations are slow holds the dispatch up while the flood comes.
    registrar.delayMs = 200;
    std::set<int32_t> truth, otherTruth;
    auto push = [&](int32_t code, const QString& folder, int32_t number) {
        Record r = folderRecord(code, folder.toLatin1(), 1);
        wire::put32(r.data(), 272, uint32_t(number));
        v.hub.receiveRecord(r.data(), r.size());
    };
    // The connection thread, while the GUI thread is busy (a modal dialog's wait, here the join).
    std::thread connection([&] {
        // Makes the hub register both folders again, about 400 ms in which nothing is dispatched
        // and the records pile up.
        const Record back = wordsRecord(21, 0, 0);
        v.hub.receiveRecord(back.data(), back.size());
        for (int32_t i = 1; i <= 6000; ++i) {
            truth.insert(i);
            push(5, f, i);
            // Every third step takes back the number before it: 3 removes 2, 6 removes 5. Of 6000
            // numbers 4000 remain, after 8000 events for this folder.
            if (i % 3 == 0) {
                truth.erase(i - 1);
                push(3, f, i - 1);
            }
        }
        // These few come when the flood has already filled the queue, and must still reach the
        // other view's list.
        for (int32_t i = 1; i <= 10; ++i) {
            otherTruth.insert(i);
            push(5, g, i);
        }
    });
    connection.join();
    registrar.delayMs = 0;

    // A view's list: additions and removals applied, a reload reads what the server has.
    auto listOf = [&](QObject* view, const std::set<int32_t>& server) {
        std::set<int32_t> shown;
        for (const Heard& h : v.heard[view]) {
            // A reload replaces the list with the server's final state, which is right because the
            // views pull only after the flood. Additions and removals behind it may repeat what it
            // already contains, and a set is not changed by that.
            if (h.code == 1)
                shown = server;
            for (const int32_t n : h.numbers) {
                if (h.code == 5)
                    shown.insert(n);
                else if (h.code == 3)
                    shown.erase(n);
            }
        }
        return shown;
    };
    EXPECT_TRUE(waitFor([&] { return listOf(&list, truth) == truth && listOf(&other, otherTruth) == otherTruth; }, 10000));
    // Equality shows that the flood really hit the limit; with a shorter one the test would pass
    // without trying the overflow.
    EXPECT_EQ(v.hub.queueHighWater(), AccountEvents::kMaxQueuedEvents);
    EXPECT_LE(v.hub.pendingHighWater(), AccountEvents::kMaxPendingEvents);
    // When single events no longer fit, a reload stands in for them. Without one in the list the
    // right result would have come from the events alone.
    EXPECT_TRUE(std::any_of(v.heard[&list].begin(), v.heard[&list].end(), [](const Heard& h) { return h.code == 1; }));
    spinFor(50);
    EXPECT_EQ(v.hub.poolFree(), v.hub.poolAllocated());
    v.hub.stop();
}

}  // namespace
