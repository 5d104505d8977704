/*
 * Takes raw server event records, turns them into pooled event objects and carries each through
 * one queue to a thread of its own, which sorts it by code and puts it on the lists of the views
 * concerned. An event starts in receiveRecord, waits in the queue, passes through dispatch and
 * deliver, and is then pulled with copyNextEvent and handed back with releaseEvent. A count of
 * holds on the event decides when it returns to the pool. The same thread also works off the
 * registrations that views ask for, ahead of waiting events.
 */
#include "Client/AccountEvents.h"

#include "Common/Notification.h"
#include "Platform/WireBytes.h"
#include "QVAPI/remote/RemoteArchive.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr size_t kMaxFreeEvents = 1000;  // the pool keeps at most one more than this

// As a code of 5 or less, a reload takes the folder branch of dispatch and can itself be collapsed
// again later.
constexpr int32_t kFolderReload = 1;

// Stop is excluded by name so that compaction can neither drop it as an unwatched folder's event
// nor merge it with others.
bool isFolderEvent(int32_t code) { return code <= 5 && code != ServerEventCode::Stop; }

// What makes two events of one kind: newer ones make older ones needless.
QString kindOf(const CApiNotificationEvent& event)
{
    const int32_t code = event.code();
    if (isFolderEvent(code) || code == ServerEventCode::MainFolder)
        return QString::number(code) + QLatin1Char(':') + event.archive().toCaseFolded();
    // Logins of different users are separate kinds: events whose first numbers are 7 and 9 both
    // survive a collapse, while of two with 7 the newer one stays.
    if (code == ServerEventCode::UserLogin && !event.recordNumbers().empty())
        return QString::number(code) + QLatin1Char(':') + QString::number(event.recordNumbers().front());
    return QString::number(code);
}

// The sorted folder lists need both comparisons to agree on what is equal: "Inbox" and "INBOX" are
// one folder to each of them.
bool lessNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }
bool sameNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// m_account is left as it is: the pool belongs to one hub, so the pointer is either null or that
// hub.
void CApiNotificationEvent::reset()
{
    m_archive.clear();
    m_numbers.clear();
    m_code = 0;
    m_unread = 0;
    m_dispatchCount = 0;
    m_session = 0;
}

bool HandleEventRegistrar::addNotify(const QString& folder, IApiNotification* receiver)
{
    return SLAddNotify(m_handle.get(), folder, 1, receiver);
}

void HandleEventRegistrar::removeNotify(const QString& folder) { SLRemoveNotify(m_handle.get(), folder); }

bool AccountEvents::Watcher::holds(const QString& folder) const
{
    return std::binary_search(folders.begin(), folders.end(), folder, lessNoCase);
}

// False means the folder was there already. With "Inbox" and "Work" held, adding "inbox" finds
// "Inbox" at the lower bound and changes nothing, while "Sent" goes in between them, which keeps
// the order that the binary searches rely on.
bool AccountEvents::Watcher::add(const QString& folder)
{
    const auto at = std::lower_bound(folders.begin(), folders.end(), folder, lessNoCase);
    if (at != folders.end() && sameNoCase(*at, folder))
        return false;
    folders.insert(at, folder);
    return true;
}

bool AccountEvents::Watcher::remove(const QString& folder)
{
    const auto at = std::lower_bound(folders.begin(), folders.end(), folder, lessNoCase);
    if (at == folders.end() || !sameNoCase(*at, folder))
        return false;
    folders.erase(at);
    return true;
}

AccountEvents::AccountEvents(QObject* owner) : m_owner(owner) {}

AccountEvents::~AccountEvents() { stop(); }

void AccountEvents::setRegistrar(std::shared_ptr<IEventRegistrar> registrar)
{
    std::lock_guard lk(m_registrarLock);
    m_registrar = std::move(registrar);
}

std::shared_ptr<IEventRegistrar> AccountEvents::registrar() const
{
    std::lock_guard lk(m_registrarLock);
    return m_registrar;
}

void AccountEvents::setMainView(QObject* view)
{
    std::lock_guard lk(m_notify);
    m_mainView = view;
}

// Does nothing when order() has already started the thread for a registration, and a stopped hub
// can't be started again.
void AccountEvents::start()
{
    std::lock_guard lk(m_events);
    if (m_thread.joinable() || m_stopped)
        return;
    m_thread = std::thread([this] { dispatchLoop(); });
}

void AccountEvents::start(QObject* mainView)
{
    setMainView(mainView);
    start();
}

bool AccountEvents::isRunning() const
{
    std::lock_guard lk(m_events);
    return m_thread.joinable() && !m_stopped;
}

// Must not be called on the dispatch thread, for instance from one of the hooks, because the
// thread would then join itself. A second call finds m_stopped set, gives its unused event back
// and returns.
void AccountEvents::stop()
{
    // Taken before m_events is locked, because the pool needs m_notify and the two locks must not
    // nest.
    CApiNotificationEvent* stopEvent = takeFromPool();
    stopEvent->m_code = ServerEventCode::Stop;
    bool running = false;
    {
        std::lock_guard lk(m_events);
        if (!m_stopped) {
            m_stopped = true;
            // Registrations not yet begun are dropped; one already running is waited for by the
            // join.
            m_orders.clear();
            running = m_thread.joinable();
            if (running) {
                m_queue.push_back(stopEvent);
                m_wake.notify_one();
                stopEvent = nullptr;
            }
        }
    }
    if (stopEvent) {
        std::lock_guard lk(m_notify);
        returnToPool(stopEvent);
    }
    if (running)
        m_thread.join();
}

bool AccountEvents::notificationProc(const uint8_t* data) { return receiveRecord(data, ServerEventRecord::kSize); }

// Returns true for a dropped record as well, so the result doesn't tell whether an event was
// queued.
bool AccountEvents::receiveRecord(const uint8_t* data, size_t size)
{
    ServerEventRecord record;
    // Only the hub itself may stop its thread: a stop code from the wire is dropped.
    if (!ServerEventRecord::parse(data, size, record) || record.code == ServerEventCode::Stop)
        return true;
    CApiNotificationEvent* event = takeFromPool();
    event->m_account = this;
    event->m_code = record.code;
    event->m_archive = std::move(record.folder);
    event->m_unread = record.unread;
    event->m_numbers = std::move(record.numbers);
    // The stamp is taken on arrival and compared in dispatch: an event stamped 3 reaches no view
    // once newSession has raised the count to 4.
    event->m_session = m_session.load();
    addEvent(event);
    return true;
}

// With 2048 events waiting, the next one goes to compactQueue. That call is made after m_events is
// released, since compaction needs m_notify.
void AccountEvents::addEvent(CApiNotificationEvent* event)
{
    bool stopped = false;
    {
        std::lock_guard lk(m_events);
        stopped = m_stopped;
        if (!stopped && m_queue.size() < kMaxQueuedEvents) {
            m_queue.push_back(event);
            m_queueHighWater = std::max(m_queueHighWater, m_queue.size());
            m_wake.notify_one();
            return;
        }
    }
    if (!stopped) {
        compactQueue(event);
        return;
    }
    std::lock_guard lk(m_notify);
    returnToPool(event);
}

// The whole queue is moved out first, so that the watchers can be asked without holding m_events.
// Meanwhile the dispatch thread sees an empty queue and waits until the rest is put back.
void AccountEvents::compactQueue(CApiNotificationEvent* event)
{
    std::deque<CApiNotificationEvent*> taken;
    {
        std::lock_guard lk(m_events);
        taken.swap(m_queue);
    }
    // Added at the back as the newest event, so that collapse prefers it to older ones of its
    // kind.
    taken.push_back(event);
    std::vector<CApiNotificationEvent*> removed;
    // Events of folders nobody watches would be dropped by the dispatch anyway.
    std::erase_if(taken, [&](CApiNotificationEvent* e) {
        if (!isFolderEvent(e->m_code) || heldByAny(e->m_archive))
            return false;
        removed.push_back(e);
        return true;
    });
    // Queued events are the queue's alone: the newest of a folder becomes its reload in place.
    collapse(taken, removed, [](CApiNotificationEvent* e) {
        e->m_code = kFolderReload;
        e->m_numbers.clear();
        return e;
    });
    {
        std::lock_guard lk(m_events);
        // What came meanwhile (the stop event) stays behind.
        taken.insert(taken.end(), m_queue.begin(), m_queue.end());
        m_queue.swap(taken);
        m_queueHighWater = std::max(m_queueHighWater, m_queue.size());
        m_wake.notify_one();
    }
    std::lock_guard lk(m_notify);
    // These events were never dispatched and have a hold count of zero, so they go straight to the
    // pool; releaseHold would reject them.
    for (CApiNotificationEvent* e : removed)
        returnToPool(e);
}

// Walks from newest to oldest and keeps the first event met of each kind; pushing to the front
// restores the original order. For example, events of folder A, folder B, folder A and a user
// login become a reload of B, a reload of A and the login, and the first A goes to `removed`.
void AccountEvents::collapse(std::deque<CApiNotificationEvent*>& list, std::vector<CApiNotificationEvent*>& removed,
                             const std::function<CApiNotificationEvent*(CApiNotificationEvent*)>& makeReload)
{
    std::deque<CApiNotificationEvent*> kept;
    QSet<QString> seen;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CApiNotificationEvent* e = *it;
        // Stop bypasses the check for duplicates and keeps its place among the others.
        if (e->m_code == ServerEventCode::Stop) {
            kept.push_front(e);
            continue;
        }
        const bool folder = isFolderEvent(e->m_code);
        // Every folder event of a folder has one kind here: its reload.
        const QString kind = folder ? QStringLiteral("f:") + e->m_archive.toCaseFolded() : kindOf(*e);
        // The "f:" prefix keeps a folder's name from matching a kind made by kindOf, which begins
        // with the code's number.
        if (seen.contains(kind)) {
            removed.push_back(e);
            continue;
        }
        seen.insert(kind);
        kept.push_front(folder && e->m_code != kFolderReload ? makeReload(e) : e);
    }
    list.swap(kept);
}

// m_all owns the events, and the pool, queue and pending lists hold plain pointers to them. An
// event is cleared here, when it is taken, not when it comes back.
CApiNotificationEvent* AccountEvents::takeFromPool()
{
    std::lock_guard lk(m_notify);
    if (m_pool.empty()) {
        m_all.push_back(std::make_unique<CApiNotificationEvent>());
        m_pool.push_front(m_all.back().get());
        ++m_allocated;
    }
    CApiNotificationEvent* event = m_pool.front();
    m_pool.pop_front();
    event->reset();
    return event;
}

// The event must be on no list and have no holds left. At 1001 free events, the one free the
// longest is destroyed before this one is added, so the pool stays at 1001.
void AccountEvents::returnToPool(CApiNotificationEvent* event)
{
    std::lock_guard lk(m_notify);
    if (m_pool.size() > kMaxFreeEvents) {
        CApiNotificationEvent* spare = m_pool.front();
        m_pool.pop_front();
        m_all.erase(std::find_if(m_all.begin(), m_all.end(), [&](const auto& e) { return e.get() == spare; }));
        --m_allocated;
    }
    m_pool.push_back(event);
}

// After the last hold is released, the event may be reused or destroyed at once, so the caller
// must not touch it again. An event delivered to two views has three holds: one of the dispatch
// thread and one for each view.
void AccountEvents::releaseHold(CApiNotificationEvent* event)
{
    std::lock_guard lk(m_notify);
    // Given back more often than delivered: a caller's fault, which must not put the event into the
    // pool twice. It is reported and ignored in every build: a view that errs this way must not end the
    // program.
    if (event->m_dispatchCount <= 0) {
        qWarning("AccountEvents: an event was given back more often than it was delivered");
        return;
    }
    if (--event->m_dispatchCount <= 0)
        returnToPool(event);
}

void AccountEvents::order(bool add, std::vector<QString> folders)
{
    if (folders.empty())
        return;
    std::lock_guard lk(m_events);
    if (m_stopped)
        return;
    // Each request carries the session it was made in, so that runOrder can tell when it is out of
    // date.
    for (QString& folder : folders)
        m_orders.push_back(Order{add, std::move(folder), m_session.load()});
    // A view may register before start() was called; the request would otherwise lie in the list
    // with no thread to run it.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { dispatchLoop(); });
    m_wake.notify_one();
}

void AccountEvents::runOrder(const Order& order)
{
    // A registration asked for in an earlier session would go to the next session's server.
    if (order.session != m_session.load())
        return;
    // The local copy keeps the registrar alive during the server call, even if setRegistrar
    // replaces it meanwhile.
    const auto registrar = this->registrar();
    if (!registrar)
        return;
    if (order.add)
        registrar->addNotify(order.folder, this);
    else
        registrar->removeNotify(order.folder);
}

bool AccountEvents::registrationsSettled() const
{
    std::lock_guard lk(m_events);
    // The list is already empty while its last request is still running, so the flag has to be
    // checked too.
    return m_orders.empty() && !m_orderRunning;
}

void AccountEvents::dispatchLoop()
{
    bool cancelled = false;
    for (;;) {
        CApiNotificationEvent* event = nullptr;
        {
            std::unique_lock lk(m_events);
            // Requests count only while the hub isn't stopped. After the stop event, `cancelled`
            // keeps the loop from sleeping, so it drains what is still queued and then ends.
            m_wake.wait(lk, [&] { return cancelled || !m_queue.empty() || (!m_stopped && !m_orders.empty()); });
            if (!m_stopped && !m_orders.empty()) {
                const Order next = std::move(m_orders.front());
                m_orders.pop_front();
                m_orderRunning = true;
                // The server request runs without the lock, so the connection thread can go on
                // queueing events; the request was moved out of the list beforehand. Going round
                // again afterwards lets further requests run before the next event.
                lk.unlock();
                runOrder(next);
                lk.lock();
                m_orderRunning = false;
                continue;
            }
            // Reached with an empty queue only after the stop event has been handled.
            if (m_queue.empty())
                return;
            event = m_queue.front();
            m_queue.pop_front();
        }
        if (event->m_code == ServerEventCode::Stop)
            cancelled = true;
        // The stop event passes through dispatch too, which delivers it to nobody but returns it
        // to the pool.
        dispatch(event);
    }
}

void AccountEvents::dispatch(CApiNotificationEvent* event)
{
    {
        std::lock_guard lk(m_notify);
        // The thread's own hold: without it, a view that pulls and releases the event quickly
        // could send it back to the pool while it is still being delivered here.
        ++event->m_dispatchCount;
    }
    const int32_t code = event->m_code;
    std::vector<QString> vanished;
    if (code == ServerEventCode::Stop || event->m_session != m_session.load()) {
        // nothing to deliver
    } else if (code <= 5) {
        std::lock_guard lk(m_notify);
        // Runs backwards because dropWatcher erases at i, which shifts only entries already
        // visited.
        for (size_t i = m_watchers.size(); i-- > 0;) {
            Watcher& w = *m_watchers[i];
            if (w.type != WatcherType::Folder)
                continue;
            if (!w.view) {
                vanished.insert(vanished.end(), w.folders.begin(), w.folders.end());
                dropWatcher(i);
                continue;
            }
            if (w.holds(event->m_archive))
                deliver(w, event);
        }
        // A folder that another watcher still holds must stay registered with the server.
        std::erase_if(vanished, [&](const QString& f) { return heldByAny(f); });
    } else if (code == ServerEventCode::UserLogin) {
        // The hook runs before the views are told and without m_notify held. An event without
        // exactly two numbers skips the hook but still reaches the views.
        if (onUserLogin && event->m_numbers.size() == 2)
            onUserLogin(event->m_numbers[0], event->m_numbers[1]);
        std::lock_guard lk(m_notify);
        for (size_t i = m_watchers.size(); i-- > 0;) {
            Watcher& w = *m_watchers[i];
            if (w.type != WatcherType::User)
                continue;
            if (w.view)
                deliver(w, event);
            else
                dropWatcher(i);
        }
    } else if (code == ServerEventCode::ConnectionLost || code == ServerEventCode::ConnectionBack ||
               code == ServerEventCode::MainNumber || code == ServerEventCode::MainFolder ||
               code == ServerEventCode::MainNumberSecond || code == ServerEventCode::SettingsChanged) {
        // Here rather than on the connection thread, which must not wait for the contact engine.
        if (code == ServerEventCode::ConnectionLost && onConnectionLost)
            onConnectionLost();
        // The folders are registered on the new connection before the main view hears it is back.
        if (code == ServerEventCode::ConnectionBack) {
            restoreNotifications();
            if (onConnectionBack)
                onConnectionBack();
        }
        std::lock_guard lk(m_notify);
        if (QObject* main = m_mainView.data()) {
            // If the main view already watches folders or users, the event joins that same pending
            // list, as findWatcher gives one list for a view.
            Watcher* w = findWatcher(main);
            if (!w) {
                m_watchers.push_back(std::make_unique<Watcher>());
                w = m_watchers.back().get();
                w->key = main;
                w->view = main;
                w->type = WatcherType::Main;
            }
            deliver(*w, event);
        }
    }
    releaseHold(event);
    // The server hears of vanished views' folders only after the lock is released.
    if (const auto registrar = this->registrar())
        for (const QString& folder : vanished)
            registrar->removeNotify(folder);
}

// The caller holds m_notify. The list gets a hold of its own on the event, which passes to the
// view that pulls it.
void AccountEvents::deliver(Watcher& watcher, CApiNotificationEvent* event)
{
    ++event->m_dispatchCount;
    watcher.pending.push_back(event);
    if (watcher.pending.size() > kMaxPendingEvents) {
        // Pending events may be other views' too: a reload of the list's own stands for them.
        std::vector<CApiNotificationEvent*> removed;
        // The 1025th pending event starts the collapse. A shared event must not be rewritten, so a
        // fresh one with a single hold, this list's, takes its place, and the replaced event joins
        // `removed` to lose the hold this list had on it.
        collapse(watcher.pending, removed, [&](CApiNotificationEvent* newest) {
            CApiNotificationEvent* reload = takeFromPool();
            reload->m_account = this;
            reload->m_code = kFolderReload;
            reload->m_archive = newest->m_archive;
            reload->m_unread = newest->m_unread;
            reload->m_session = newest->m_session;
            reload->m_dispatchCount = 1;
            removed.push_back(newest);
            return reload;
        });
        for (CApiNotificationEvent* e : removed)
            releaseHold(e);
    }
    m_pendingHighWater = std::max(m_pendingHighWater, watcher.pending.size());
    // Posted for each delivery, even when a collapse has shortened the list, so a view must expect
    // copyNextEvent to return null.
    PostMainThreadMessage(kNotifyQvApiScan, kQvApiScanEventsWaiting, m_owner);
}

// A new object can have the address of a destroyed one. Checking the guarded pointer as well as
// the key keeps it from inheriting the old view's folders and events. The result is valid only
// under m_notify and until that watcher is dropped.
AccountEvents::Watcher* AccountEvents::findWatcher(QObject* view)
{
    for (const auto& w : m_watchers)
        if (w->key == view && w->view)
            return w.get();
    return nullptr;
}

// Needs m_notify held. Pointers to this watcher become invalid, and the indexes behind it move
// down by one.
void AccountEvents::dropWatcher(size_t index)
{
    for (CApiNotificationEvent* event : m_watchers[index]->pending)
        releaseHold(event);
    m_watchers.erase(m_watchers.begin() + qsizetype(index));
}

// Watchers whose view has vanished still count until they are dropped. The lock is recursive, so
// callers may already hold it.
bool AccountEvents::heldByAny(const QString& folder) const
{
    std::lock_guard lk(m_notify);
    return std::any_of(m_watchers.begin(), m_watchers.end(), [&](const auto& w) { return w->holds(folder); });
}

bool AccountEvents::existsArchive(const QString& folder) const { return heldByAny(folder); }

bool AccountEvents::registerFolder(const QString& folder, QObject* view)
{
    if (folder.isEmpty() || !view)
        return false;
    bool needed = false;
    {
        std::lock_guard lk(m_notify);
        if (Watcher* w = findWatcher(view)) {
            // Dispatch chooses the receivers of folder events by type, so a watcher first made for
            // users or for the main view would get none without this.
            w->type = WatcherType::Folder;
            needed = w->add(folder);
        } else {
            // Asked before the new watcher is added, which would otherwise count as a holder
            // itself.
            needed = !heldByAny(folder);
            m_watchers.push_back(std::make_unique<Watcher>());
            Watcher& created = *m_watchers.back();
            created.key = view;
            created.view = view;
            created.add(folder);
        }
    }
    if (needed)
        order(true, {folder});
    // True means that the watch is in place here, not that the server has accepted the
    // registration.
    return true;
}

void AccountEvents::registerUser(QObject* view)
{
    if (!view)
        return;
    std::lock_guard lk(m_notify);
    // A view that already has a watcher keeps it with its present type.
    if (findWatcher(view))
        return;
    m_watchers.push_back(std::make_unique<Watcher>());
    m_watchers.back()->key = view;
    m_watchers.back()->view = view;
    m_watchers.back()->type = WatcherType::User;
}

void AccountEvents::unregisterFolder(const QString& folder, QObject* view)
{
    std::vector<QString> released;
    {
        std::lock_guard lk(m_notify);
        Watcher* w = findWatcher(view);
        if (!w)
            return;
        const auto index = size_t(std::find_if(m_watchers.begin(), m_watchers.end(), [&](const auto& p) { return p.get() == w; }) -
                                  m_watchers.begin());
        if (!folder.isEmpty()) {
            // Events of this folder already pending stay on the list while the view watches other
            // folders, so it can still pull them.
            if (!w->remove(folder))
                return;
            // Ending the last folder drops the whole watcher with its pending events, after which
            // `w` must not be used.
            if (w->folders.empty())
                dropWatcher(index);
            if (!heldByAny(folder))
                released.push_back(folder);
        } else {
            // Copied because dropWatcher destroys the original list, and the folders can be tested
            // for other holders only once this watcher is gone.
            const std::vector<QString> folders = w->folders;
            dropWatcher(index);
            for (const QString& f : folders)
                if (!heldByAny(f))
                    released.push_back(f);
        }
    }
    order(false, std::move(released));
}

// Events that a view has already pulled are no longer on any list and must still be given back
// with releaseEvent.
void AccountEvents::unregisterAll()
{
    std::lock_guard lk(m_notify);
    while (!m_watchers.empty())
        dropWatcher(m_watchers.size() - 1);
}

// The list's hold passes to the caller, so the count stays the same until releaseEvent.
CApiNotificationEvent* AccountEvents::copyNextEvent(QObject* view)
{
    std::lock_guard lk(m_notify);
    Watcher* w = findWatcher(view);
    if (!w || w->pending.empty())
        return nullptr;
    CApiNotificationEvent* event = w->pending.front();
    w->pending.pop_front();
    return event;
}

void AccountEvents::releaseEvent(CApiNotificationEvent* event)
{
    if (event)
        releaseHold(event);
}

// The names are copied under the lock and sent after it is released. With "Inbox", "Work" and
// "inbox" watched, the server gets "Inbox" and "Work": the stable sort keeps the spelling of the
// earlier watcher in front, and that one survives.
void AccountEvents::restoreNotifications()
{
    std::vector<QString> all;
    {
        std::lock_guard lk(m_notify);
        for (const auto& w : m_watchers)
            all.insert(all.end(), w->folders.begin(), w->folders.end());
    }
    std::stable_sort(all.begin(), all.end(), lessNoCase);
    all.erase(std::unique(all.begin(), all.end(), sameNoCase), all.end());
    if (const auto registrar = this->registrar())
        for (const QString& folder : all)
            registrar->addNotify(folder, this);
}

int AccountEvents::poolAllocated() const
{
    std::lock_guard lk(m_notify);
    return m_allocated;
}

size_t AccountEvents::queueHighWater() const
{
    std::lock_guard lk(m_events);
    return m_queueHighWater;
}

size_t AccountEvents::pendingHighWater() const
{
    std::lock_guard lk(m_notify);
    return m_pendingHighWater;
}

int AccountEvents::poolFree() const
{
    std::lock_guard lk(m_notify);
    return int(m_pool.size());
}
