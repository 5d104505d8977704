#include "Common/TimerController.h"

#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

void discardTimers(std::vector<QPointer<QTimer>> timers)
{
    std::erase_if(timers, [](const QPointer<QTimer>& t) { return t.isNull(); });
    if (timers.empty())
        return;
    runOnMainThread([timers = std::move(timers)] {
        for (const QPointer<QTimer>& t : timers) {
            if (t) {
                t->stop();
                t->deleteLater();
            }
        }
    });
}

}  // namespace

// Shared with the platform timers, so that a pending timer keeps it alive after its controller
// is gone; its closed flag then keeps the timer from doing anything.
struct CTimerController::State : std::enable_shared_from_this<State>
{
    struct Entry
    {
        quint64 generation = 0;
        bool pending = false;
        QPointer<QTimer> timer;  // created, started and deleted on the main thread only
    };

    std::mutex lock;
    std::condition_variable idle;
    std::map<quint32, Entry> entries;
    quint64 nextGeneration = 1;
    Action action;
    bool hasTarget = false;
    QPointer<QObject> target;
    bool closed = false;
    int running = 0;  // actions running now (on the main thread)

    // Under the lock: ends the entry and answers its platform timer, which the caller discards.
    QPointer<QTimer> cancel(Entry& e)
    {
        e.pending = false;
        return std::exchange(e.timer, nullptr);
    }

    // Main thread: starts the platform timer of a setTimer call that is still current.
    void arm(quint32 number, quint64 generation, QDeadlineTimer deadline)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = entries.find(number);
        if (closed || it == entries.end() || it->second.generation != generation || !it->second.pending)
            return;
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, t,
                         [self = shared_from_this(), number, generation] { self->fire(number, generation); });
        t->start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        it->second.timer = t;
    }

    // Main thread: a platform timer ran out.
    void fire(quint32 number, quint64 generation)
    {
        Action toRun;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = entries.find(number);
            if (it == entries.end() || it->second.generation != generation || !it->second.pending)
                return;
            if (QTimer* t = cancel(it->second))
                t->deleteLater();
            if (closed || !action || (hasTarget && !target))
                return;
            toRun = action;
            ++running;
        }
        toRun(number);
        {
            std::lock_guard<std::mutex> guard(lock);
            --running;
        }
        idle.notify_all();
    }
};

CTimerController::CTimerController(Action action) : CTimerController(nullptr, std::move(action)) {}

CTimerController::CTimerController(QObject* target, Action action) : m_state(std::make_shared<State>())
{
    m_state->action = std::move(action);
    m_state->hasTarget = target != nullptr;
    m_state->target = target;
}

CTimerController::~CTimerController()
{
    prepareForDealloc();
}

void CTimerController::setTimer(quint32 number, double seconds)
{
    const double ms = std::isnan(seconds) || seconds < 0 ? 0.0 : std::min(seconds * 1000.0, double(INT_MAX));
    const QDeadlineTimer deadline(qint64(std::llround(ms)), Qt::PreciseTimer);
    quint64 generation = 0;
    QPointer<QTimer> previous;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (m_state->closed)
            return;
        State::Entry& e = m_state->entries[number];
        previous = m_state->cancel(e);
        generation = e.generation = m_state->nextGeneration++;
        e.pending = true;
    }
    discardTimers({previous});
    runOnMainThread([state = m_state, number, generation, deadline] { state->arm(number, generation, deadline); });
}

void CTimerController::killTimer(quint32 number)
{
    QPointer<QTimer> timer;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        auto it = m_state->entries.find(number);
        if (it == m_state->entries.end())
            return;
        timer = m_state->cancel(it->second);
    }
    discardTimers({timer});
}

void CTimerController::killAllTimer()
{
    std::vector<QPointer<QTimer>> timers;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (auto& [number, e] : m_state->entries)
            timers.push_back(m_state->cancel(e));
    }
    discardTimers(std::move(timers));
}

void CTimerController::prepareForDealloc()
{
    killAllTimer();
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->closed = true;
    m_state->action = nullptr;
    m_state->target = nullptr;
    // The action runs on the main thread only; there, this call comes from inside it.
    if (!onMainThread())
        m_state->idle.wait(guard, [this] { return m_state->running == 0; });
}
