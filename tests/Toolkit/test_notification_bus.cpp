/*
 * Registers observers with the process-wide default centre, posts to them through PostMessage and
 * PostMainThreadMessage, and checks what arrived, in what order and on which thread. Recorder is
 * the usual observer: it stores each notification with the thread that delivered it, and the tests
 * read copies afterwards. A post made on the main thread can be checked at once, while one queued
 * from a worker needs waitFor after the worker is joined. Since the centre outlives every test, an
 * observer has to be gone before the locals its callback refers to, be it by id, by context or by
 * the context's destruction.
 */
#include "Common/Notification.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kTestName = QStringLiteral("BusTestNotification");

// Collects what one observer of kTestName receives; thread-safe.
class Recorder
{
public:
    // The callback captures this, so a recorder must stay at one address for as long as it is
    // registered. The tests pass a null context, which leaves the destructor as the one place that
    // ends the registration.
    explicit Recorder(QObject* context, const QString& name = kTestName)
    {
        // Both vectors grow under one lock, so index i in m_received and index i in m_threads
        // describe the same delivery.
        m_id = NotificationCenter::defaultCenter().addObserver(name, context, [this](const BusNotification& n) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_received.push_back(n);
            m_threads.push_back(QThread::currentThread());
        });
    }
    // Runs before the members are destroyed. As removal waits for a callback still running on
    // another thread, no delivery can reach the vectors or the mutex after this.
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(m_id); }

    // Hands out a copy taken under the lock, so the caller can read it while further deliveries
    // come in. Two calls in a row may therefore see different contents.
    std::vector<BusNotification> received() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }
    // Takes m_lock through received(), so it must not be called with the lock held: std::mutex is
    // not recursive.
    size_t count() const { return received().size(); }

private:
    NotificationCenter::ObserverId m_id = 0;
    mutable std::mutex m_lock;
    std::vector<BusNotification> m_received;
    std::vector<QThread*> m_threads;
};

// Three posts count as having no parameter: none passed, an invalid QVariant and a null QObject
// pointer. Integer 0 is a real parameter and must not be dropped as if it were empty.
TEST(NotificationBus, UserInfoHoldsTheMessageAndAParameterOnlyWhenOneWasGiven)
{
    const struct
    {
        const char* name;
        // Wrapped in a function so that the post happens in the loop, once that row's recorder is
        // registered, and not while the table is built.
        std::function<void()> post;
        bool hasParameter;
        QMetaType::Type type;
        QVariant value;
    } rows[] = {
        {"code only", [] { PostMessage(kTestName, 208); }, false, QMetaType::UnknownType, {}},
        {"invalid variant", [] { PostMessage(kTestName, 2, QVariant()); }, false, QMetaType::UnknownType, {}},
        {"null object", [] { PostMessage(kTestName, 5, static_cast<QObject*>(nullptr)); }, false,
         QMetaType::UnknownType, {}},
        {"integer 0", [] { PostMessage(kTestName, 9, 0); }, true, QMetaType::Int, 0},
        {"integer 1", [] { PostMessage(kTestName, 209, 1); }, true, QMetaType::Int, 1},
        {"text", [] { PostMessage(kTestName, 6, QStringLiteral("\\in")); }, true, QMetaType::QString,
         QStringLiteral("\\in")},
        {"main thread, integer 0", [] { PostMainThreadMessage(kTestName, 1, 0); }, true, QMetaType::Int, 0},
        {"main thread, none", [] { PostMainThreadMessage(kTestName, 3, QVariant()); }, false,
         QMetaType::UnknownType, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Recorder rec(nullptr);
        r.post();
        ASSERT_EQ(rec.count(), 1u);
        const BusNotification n = rec.received().front();
        EXPECT_EQ(n.name(), kTestName);
        EXPECT_EQ(n.sender(), nullptr);
        ASSERT_TRUE(n.userInfo().contains(QStringLiteral("message")));
        EXPECT_EQ(n.userInfo().value(QStringLiteral("message")).typeId(), QMetaType::Int);
        EXPECT_EQ(n.userInfo().contains(QStringLiteral("parameter")), r.hasParameter);
        // The exact size also catches extra keys: 1 for "message" alone, 2 when "parameter" is
        // there too.
        EXPECT_EQ(n.userInfo().size(), r.hasParameter ? 2 : 1);
        if (r.hasParameter) {
            // The type is compared separately because QVariant can treat numbers of different
            // types as equal.
            EXPECT_EQ(n.parameter().typeId(), int(r.type));
            EXPECT_EQ(n.parameter(), r.value);
        }
    }
}

// Covers both ends where a wrong integer type would show: read as unsigned 32-bit, -1 would come
// back as 4294967295.
TEST(NotificationBus, MessageCodesKeepTheirSign)
{
    Recorder rec(nullptr);
    PostMessage(kTestName, -1);
    PostMessage(kTestName, INT32_MAX);
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.received()[0].message(), -1);
    EXPECT_EQ(rec.received()[1].message(), INT32_MAX);
}

// The recorder's stored copies outlive both objects here. After the deletes hasParameter() is
// still true while parameterObject() is null, so a receiver that keeps a notification has to test
// the pointer and not just the presence of a parameter.
TEST(NotificationBus, ObjectParameterAndSenderNeverDangle)
{
    Recorder rec(nullptr);
    auto* dialog = new QObject;
    auto* sender = new QObject;
    PostMainThreadMessage(kTestName, JixMessage::WindowFinished, dialog, sender);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.received()[0].parameterObject(), dialog);
    EXPECT_EQ(rec.received()[0].sender(), sender);

    delete dialog;
    delete sender;
    EXPECT_TRUE(rec.received()[0].hasParameter());
    EXPECT_EQ(rec.received()[0].parameterObject(), nullptr);
    EXPECT_EQ(rec.received()[0].sender(), nullptr);
}

TEST(NotificationBus, SharedApiObjectsTravelAsSharedPointers)
{
    Recorder rec(nullptr);
    auto item = std::make_shared<std::string>("row item");
    PostMessage(kTestName, JixMessage::PreviewText, QVariant::fromValue(item));
    ASSERT_EQ(rec.count(), 1u);
    // Shared pointers compare by address, so this proves that the very same string arrived and not
    // a copy of it.
    EXPECT_EQ(rec.received()[0].parameter().value<std::shared_ptr<std::string>>(), item);
    EXPECT_EQ(rec.received()[0].parameterObject(), nullptr);
}

TEST(NotificationBus, ObserversGetOnlyTheirName)
{
    Recorder mine(nullptr);
    Recorder other(nullptr, QStringLiteral("BusTestOther"));
    PostMessage(kTestName, 1);
    PostMessage(kNotifyJixInternal, 1);
    EXPECT_EQ(mine.count(), 1u);
    EXPECT_EQ(other.count(), 0u);
}

// The count is taken inside the worker right after the post, so it can be 1 only if the callback
// had finished by then. The thread pointers are merely compared after the join, never followed, as
// the worker's thread has ended.
TEST(NotificationBus, PostMessageDeliversOnTheCallingThreadBeforeReturning)
{
    Recorder rec(nullptr);
    QThread* postingThread = nullptr;
    size_t countAtReturn = 0;
    std::thread worker([&] {
        postingThread = QThread::currentThread();
        PostMessage(kTestName, JixMessage::PreviewText, 7);
        countAtReturn = rec.count();
    });
    worker.join();
    EXPECT_EQ(countAtReturn, 1u);
    ASSERT_EQ(rec.threads().size(), 1u);
    EXPECT_EQ(rec.threads()[0], postingThread);
    EXPECT_NE(rec.threads()[0], qApp->thread());
}

TEST(NotificationBus, MainThreadPostOnTheMainThreadDeliversBeforeReturning)
{
    Recorder rec(nullptr);
    PostMainThreadMessage(kTestName, JixMessage::SelectFolder, QStringLiteral("\\in"));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.threads()[0], qApp->thread());
}

TEST(NotificationBus, MainThreadPostFromAWorkerReturnsAtOnceAndArrivesInOrderOnTheMainThread)
{
    // Declared outside the worker because the queued deliveries still name it as sender long after
    // the worker has ended.
    QObject sender;
    Recorder rec(nullptr);
    constexpr int kPosts = 50;
    // The main thread does not run its event loop until the worker is done, so a post that waited
    // for the delivery would never return.
    std::promise<size_t> seenWhenDone;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i)
            PostMainThreadMessage(kTestName, i, QVariant(i * 10), &sender);
        // Read before the main thread gets to its event loop, so the expected value is 0: all
        // fifty posts are still queued.
        seenWhenDone.set_value(rec.count());
    });
    // Taking the future after the thread has started is fine: the shared state exists since the
    // promise was made and keeps a value that was set early.
    auto done = seenWhenDone.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    worker.join();
    EXPECT_EQ(done.get(), 0u);

    ASSERT_TRUE(waitFor([&] { return rec.count() == kPosts; }));
    const auto got = rec.received();
    // Order shows in the numbers: the delivery at index 7 must carry message 7 and parameter 70.
    for (int i = 0; i < kPosts; ++i) {
        EXPECT_EQ(got[i].message(), i);
        EXPECT_EQ(got[i].parameter().toInt(), i * 10);
        EXPECT_EQ(got[i].sender(), &sender);
        EXPECT_EQ(rec.threads()[i], qApp->thread());
    }
}

TEST(NotificationBus, NoCallbackAfterTheContextIsDestroyed)
{
    // Receives the same posts as the observer under test, so its count proves that a delivery took
    // place even though calls did not move.
    Recorder witness(nullptr);
    int calls = 0;
    auto* context = new QObject;
    NotificationCenter::defaultCenter().addObserver(kTestName, context, [&](const BusNotification&) { ++calls; });
    PostMessage(kTestName, 1);
    EXPECT_EQ(calls, 1);

    // A delivery queued from a worker arrives after the context is gone.
    std::thread worker([] { PostMainThreadMessage(kTestName, 2, QVariant()); });
    // Joining before the delete makes sure that post 2 is already queued when the context goes
    // away.
    worker.join();
    delete context;
    ASSERT_TRUE(waitFor([&] { return witness.count() == 2; }));
    PostMessage(kTestName, 3);
    EXPECT_EQ(witness.count(), 3u);
    EXPECT_EQ(calls, 1);
}

// The first observer removes itself and the second one, then adds a third, all in the middle of a
// delivery. The ids are captured by reference since they are known only once addObserver has
// returned.
TEST(NotificationBus, ObserversCanBeAddedAndRemovedInsideACallback)
{
    auto& center = NotificationCenter::defaultCenter();
    QObject context;
    int selfRemoving = 0, addedLater = 0, removedByOther = 0;
    NotificationCenter::ObserverId victim = 0;
    NotificationCenter::ObserverId self = 0;
    self = center.addObserver(kTestName, &context, [&](const BusNotification&) {
        ++selfRemoving;
        center.removeObserver(self);
        center.removeObserver(victim);
        center.addObserver(kTestName, &context, [&](const BusNotification&) { ++addedLater; });
    });
    victim = center.addObserver(kTestName, &context, [&](const BusNotification&) { ++removedByOther; });

    PostMessage(kTestName, 1);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(removedByOther, 0);  // removed before its turn in the same delivery
    EXPECT_EQ(addedLater, 0);      // added during the delivery

    // Now only the observer added during the first post is left, so it gets its first call and the
    // other counters stand still.
    PostMessage(kTestName, 2);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(addedLater, 1);

    // Removing by context and name touches that name only, so post 3 still arrives. The call
    // without a name below drops whatever the context has left.
    center.removeObserver(&context, QStringLiteral("BusTestOther"));
    PostMessage(kTestName, 3);
    EXPECT_EQ(addedLater, 2);
    center.removeObserver(&context);
    PostMessage(kTestName, 4);
    EXPECT_EQ(addedLater, 2);
}

TEST(NotificationBus, RemovalWaitsForACallbackRunningOnAnotherThread)
{
    auto& center = NotificationCenter::defaultCenter();
    std::atomic<bool> entered{false}, release{false}, finished{false};
    // Keeps the delivery open until release is set, which gives the remover a callback to wait
    // for.
    const auto id = center.addObserver(kTestName, nullptr, [&](const BusNotification&) {
        entered = true;
        while (!release)
            QThread::msleep(1);
        finished = true;
    });
    std::thread worker([] { PostMessage(kTestName, JixMessage::PreviewText); });
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        center.removeObserver(id);
        removed = true;
    });
    // Gives the remover time to get into removeObserver; if removal did not wait, removed would be
    // true by now.
    QThread::msleep(50);
    EXPECT_FALSE(removed.load());
    // Must come before the joins: the remover waits for the callback and the callback waits for
    // this flag, so joining first would hang.
    release = true;
    remover.join();
    worker.join();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(removed.load());
}

}  // namespace
