#pragma once
// The server-event hub: the connection thread hands it every server event record; a dispatch thread
// of its own decides which views hear of each event, puts the event on those views' pending lists and
// tells the main thread with "QvApiScanNotify" (the hub's owner as parameter). On the main thread each
// view pulls its events and gives each back. The hub registers a folder with the server while a view
// watches it; the requests go from its own thread, in the order the views asked, so that a folder
// switch never waits for the server.
//
// Two locks, never held together: one for the queue, one for the pool and the watchers. No server
// request is made while either is held.
//
// The queue and each view's pending list are bounded. When one is full, the folder events in it
// collapse into one reload of each folder (in the place of the folder's newest event), and of the
// other events only the newest of each kind stays: nothing a view needs is lost, it reloads instead.
#include "Client/ServerEventRecord.h"
#include "QVAPI/connection/ApiNotification.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CApiHandle;

class AccountEvents;

// One queued event, pooled. Views read it between pulling it and giving it back.
class CApiNotificationEvent
{
public:
    int32_t code() const { return m_code; }
    const QString& archive() const { return m_archive; }
    int32_t unreadCount() const { return m_unread; }
    const std::vector<int32_t>& recordNumbers() const { return m_numbers; }
    AccountEvents* account() const { return m_account; }

private:
    friend class AccountEvents;
    void reset();

    AccountEvents* m_account = nullptr;
    QString m_archive;
    std::vector<int32_t> m_numbers;
    int32_t m_code = 0;
    int32_t m_unread = 0;
    int m_dispatchCount = 0;  // the dispatch thread's hold while it works on it, one per pending list
    uint64_t m_session = 0;   // the hub's session when the event came
};

// What the hub needs of the server: folder registrations.
class IEventRegistrar
{
public:
    virtual ~IEventRegistrar() = default;
    virtual bool addNotify(const QString& folder, IApiNotification* receiver) = 0;
    virtual void removeNotify(const QString& folder) = 0;
};

// Registrations through a request handle (flag 1), which it keeps alive.
class HandleEventRegistrar : public IEventRegistrar
{
public:
    explicit HandleEventRegistrar(std::shared_ptr<CApiHandle> handle) : m_handle(std::move(handle)) {}
    bool addNotify(const QString& folder, IApiNotification* receiver) override;
    void removeNotify(const QString& folder) override;

private:
    std::shared_ptr<CApiHandle> m_handle;
};

class AccountEvents : public IApiNotification
{
public:
    enum class WatcherType : uint8_t { Folder = 0, User = 1, Main = 2 };
    // Limits of the queue and of each view's pending list.
    static constexpr size_t kMaxQueuedEvents = 2048;
    static constexpr size_t kMaxPendingEvents = 1024;

    // `owner` travels as the parameter of "QvApiScanNotify" (the session object).
    explicit AccountEvents(QObject* owner);
    // Stops the dispatch thread when it still runs. Whoever delivers events must have stopped first
    // (the handle's receiver cancelled), and no view may still hold a pulled event.
    ~AccountEvents() override;
    AccountEvents(const AccountEvents&) = delete;
    AccountEvents& operator=(const AccountEvents&) = delete;

    // What the session provides: the registrar may change at any time (null at logoff: no server
    // calls); a call already under way keeps the old one alive until it returns. The hooks are set
    // before start.
    void setRegistrar(std::shared_ptr<IEventRegistrar> registrar);
    void setMainView(QObject* view);
    // Called on the dispatch thread before event 20 or 21 is delivered (the contact manager), so
    // that the connection thread never waits for them.
    std::function<void()> onConnectionLost;
    std::function<void()> onConnectionBack;
    // Called on the dispatch thread for event 10 (the local-user cache).
    std::function<void(int32_t userId, int32_t loginCount)> onUserLogin;

    void start();
    // Sets the main view, then starts.
    void start(QObject* mainView);
    // At logoff, once the old connection delivers nothing more: its events still queued are dropped
    // rather than told to the views of the next session.
    void newSession() { ++m_session; }
    // Whether the dispatch thread runs.
    bool isRunning() const;
    // Queues the stop event behind the waiting ones and waits for the thread; those are delivered
    // first. Events that arrive afterwards are dropped.
    void stop();

    // The connection thread's entry: `data` is a full record of ServerEventRecord::kSize bytes.
    bool notificationProc(const uint8_t* data) override;
    // The same for a record of any length (fuzzing, tests).
    bool receiveRecord(const uint8_t* data, size_t size);

    // Main thread; the watch holds at once, the server hears of it from the hub's thread (started
    // here when it does not run yet). False for an empty folder or a null view.
    bool registerFolder(const QString& folder, QObject* view);
    void registerUser(QObject* view);
    // An empty folder ends every watch of the view.
    void unregisterFolder(const QString& folder, QObject* view);
    // Logoff: drops all watchers and their pending events without telling the server.
    void unregisterAll();
    // The oldest pending event of the view, now the caller's to give back; null when none.
    CApiNotificationEvent* copyNextEvent(QObject* view);
    void releaseEvent(CApiNotificationEvent* event);

    bool existsArchive(const QString& folder) const;
    // Registers every watched folder again, each once, in sorted order.
    void restoreNotifications();

    // For tests: whether every registration asked for has reached the server (or been dropped).
    bool registrationsSettled() const;
    // For tests: events made by the pool and not discarded, and those free in it.
    int poolAllocated() const;
    int poolFree() const;
    // For tests: the longest the queue and any pending list have been.
    size_t queueHighWater() const;
    size_t pendingHighWater() const;

private:
    struct Watcher
    {
        QObject* key = nullptr;  // identity; never dereferenced
        QPointer<QObject> view;
        std::deque<CApiNotificationEvent*> pending;
        std::vector<QString> folders;  // sorted and unique without regard to case
        WatcherType type = WatcherType::Folder;
        bool holds(const QString& folder) const;
        bool add(const QString& folder);
        bool remove(const QString& folder);
    };

    CApiNotificationEvent* takeFromPool();
    void returnToPool(CApiNotificationEvent* event);
    void releaseHold(CApiNotificationEvent* event);
    void addEvent(CApiNotificationEvent* event);
    // The queue was full: collapses it with the new event (neither lock held).
    void compactQueue(CApiNotificationEvent* event);
    // Collapses a list as the class comment says; what is left out goes to `removed`. `makeReload`
    // gives the reload that stands for a folder's newest event.
    void collapse(std::deque<CApiNotificationEvent*>& list, std::vector<CApiNotificationEvent*>& removed,
                  const std::function<CApiNotificationEvent*(CApiNotificationEvent*)>& makeReload);
    struct Order
    {
        bool add = true;
        QString folder;
        uint64_t session = 0;
    };
    // Queues registrations for the hub's thread; dropped once the hub has stopped.
    void order(bool add, std::vector<QString> folders);
    void runOrder(const Order& order);
    void dispatchLoop();
    void dispatch(CApiNotificationEvent* event);
    void deliver(Watcher& watcher, CApiNotificationEvent* event);
    Watcher* findWatcher(QObject* view);
    void dropWatcher(size_t index);
    bool heldByAny(const QString& folder) const;

    QObject* m_owner;
    std::atomic<uint64_t> m_session{0};
    std::shared_ptr<IEventRegistrar> registrar() const;

    mutable std::mutex m_registrarLock;  // only to copy the pointer; nothing else is done under it
    std::shared_ptr<IEventRegistrar> m_registrar;

    mutable std::recursive_mutex m_notify;  // pool, counter, watchers, main view
    std::vector<std::unique_ptr<CApiNotificationEvent>> m_all;  // every event the pool made
    std::deque<CApiNotificationEvent*> m_pool;  // the free ones, taken from the front
    std::vector<std::unique_ptr<Watcher>> m_watchers;  // in order of creation
    int m_allocated = 0;
    size_t m_pendingHighWater = 0;
    QPointer<QObject> m_mainView;

    mutable std::mutex m_events;  // the queue
    std::condition_variable m_wake;
    std::deque<CApiNotificationEvent*> m_queue;
    size_t m_queueHighWater = 0;
    std::deque<Order> m_orders;  // under m_events
    bool m_orderRunning = false;
    bool m_stopped = false;
    std::thread m_thread;
};
