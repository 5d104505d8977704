#include "Client/SessionWorker.h"

#include "Client/Account.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Every worker, so that logon and logoff can stop those of their session.
std::mutex g_workersLock;
std::vector<CSessionWorker*> g_workers;

int msUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

}  // namespace

CSessionWorker::CSessionWorker(QObject* parent) : QObject(parent), m_pool(new QThreadPool)
{
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    std::lock_guard lk(g_workersLock);
    g_workers.push_back(this);
}

CSessionWorker::~CSessionWorker()
{
    {
        std::lock_guard lk(g_workersLock);
        std::erase(g_workers, this);
    }
    m_pool->clear();
    // The user waits no longer for what this worker was asked.
    {
        std::lock_guard lk(m_waitsLock);
        for (const auto& w : m_waits)
            if (const auto wait = w.lock())
                wait->release();
    }
    // A running piece that hangs in a server call finds the worker gone when it ends.
    retirePool(m_pool, kStopMs);
}

std::shared_ptr<BusySign::Wait> CSessionWorker::keepWait(std::shared_ptr<BusySign::Wait> wait)
{
    std::lock_guard lk(m_waitsLock);
    std::erase_if(m_waits, [](const std::weak_ptr<BusySign::Wait>& w) { return w.expired(); });
    m_waits.push_back(wait);
    return wait;
}

void CSessionWorker::retirePool(QThreadPool* pool, int ms)
{
    if (pool->waitForDone(ms)) {
        delete pool;
        return;
    }
    qWarning("A window's server call did not end in time and was abandoned");
    std::thread([pool] {
        pool->waitForDone();
        delete pool;
    }).detach();
}

void CSessionWorker::Queue::push(int priority, std::function<void()> piece)
{
    std::lock_guard lk(m_lock);
    m_pieces.push_back({priority, m_next++, std::move(piece)});
}

std::function<void()> CSessionWorker::Queue::take()
{
    std::lock_guard lk(m_lock);
    if (m_pieces.empty())
        return {};
    const auto first = std::min_element(m_pieces.begin(), m_pieces.end(), [](const Piece& a, const Piece& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.order < b.order;
    });
    std::function<void()> piece = std::move(first->run);
    m_pieces.erase(first);
    return piece;
}

void CSessionWorker::post(int priority, std::function<void()> piece)
{
    m_queue->push(priority, std::move(piece));
    // Each start runs whichever piece comes first when the thread gets to it.
    m_pool->start(
        [queue = m_queue] {
            if (const std::function<void()> piece = queue->take())
                piece();
        },
        priority);
}

void CSessionWorker::setSession(CAccount* session)
{
    m_session = session;
    m_ownSession = session;
}

CAccount* CSessionWorker::session() const
{
    if (auto* own = qobject_cast<CAccount*>(m_session.data()))
        return own;
    return GetCurrentAccount();
}

uint64_t CSessionWorker::generationOf(const CAccount* session) { return session->generation(); }

QPointer<QObject> CSessionWorker::watch(CAccount* session) { return session; }

void CSessionWorker::stopAll(CAccount* session, std::chrono::steady_clock::time_point deadline)
{
    // Under the lock, so that no worker goes meanwhile; a worker that goes waits at most this long.
    std::lock_guard lk(g_workersLock);
    for (CSessionWorker* worker : g_workers) {
        CAccount* own = worker->m_ownSession.load();
        if ((own ? own : GetCurrentAccount()) == session)
            worker->m_pool->waitForDone(msUntil(deadline));
    }
}
