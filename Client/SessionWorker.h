#pragma once
// One worker thread of a window for its calls to the server: pieces of work run one at a time, by
// priority and then in the order asked, each with the session; results come back to the GUI thread
// by queued calls and are dropped when the worker is gone or the session has logged off or on since
// the work was asked for. The session must outlive the worker. Logon and logoff stop the workers of
// their session, and a worker that goes waits for its running piece only for a while: a piece that
// hangs in a server call is abandoned, its result dropped.
#include "Client/BusySign.h"
#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class CAccount;

class CSessionWorker : public QObject
{
    Q_OBJECT
public:
    // How long a worker that goes waits for the piece it runs.
    static constexpr int kStopMs = 500;

    explicit CSessionWorker(QObject* parent = nullptr);
    ~CSessionWorker() override;

    // The session of the work; the process's own when none is set.
    void setSession(CAccount* session);
    CAccount* session() const;

    // Runs `work` with the session on the worker and hands its result to `done` on the GUI thread,
    // unless the worker is gone by then. When the session logged off or on in between, the work is
    // skipped or its result dropped, and `dropped` (when given) is called on the GUI thread instead,
    // so that the window can forget the request. Without a session nothing runs and false is
    // answered.
    template <class R>
    bool run(int priority, std::function<R(CAccount&)> work, std::function<void(R)> done,
             std::function<void()> dropped = {})
    {
        return start<R>(priority, std::move(work), std::move(done), std::move(dropped), nullptr);
    }

    // As run, for work the user waits for (a command, a window that opens or saves): from a moment on,
    // the pointer says so until the answer is handed over, the work dropped or the worker gone.
    template <class R>
    bool runAwaited(int priority, std::function<R(CAccount&)> work, std::function<void(R)> done,
                    std::function<void()> dropped = {})
    {
        if (!session())
            return false;
        return start<R>(priority, std::move(work), std::move(done), std::move(dropped), keepWait(BusySign::hold()));
    }

    // As run, for work that needs no session object: `then` always gets an answer, `dropped` standing
    // for the result when nothing ran or the result was dropped.
    template <class R>
    void runOr(std::function<R()> work, std::function<void(R)> then, R dropped)
    {
        auto late = [then, dropped] { then(dropped); };
        if (!run<R>(0, [work = std::move(work)](CAccount&) { return work(); }, then, late))
            then(dropped);
    }

    // Calls `then` on the GUI thread once every piece asked before has ended and handed over its
    // result (at once without a session): what those pieces read came before anything told now.
    void afterEarlierPieces(std::function<void()> then)
    {
        if (!run<bool>(std::numeric_limits<int>::min(), [](CAccount&) { return true; }, [then](bool) { then(); }, then))
            then();
    }

    // Waits until the worker has nothing to do (tests and the program's end).
    bool waitForIdle(int ms = 30000) { return m_pool->waitForDone(ms); }

    // Waits for the pool's work up to `ms`, then deletes the pool; a pool whose work hangs in a server
    // call is left to a thread that deletes it when the work ends (GUI thread, when a window goes).
    static void retirePool(QThreadPool* pool, int ms);

    // Waits until the deadline for every worker of the session to finish what it has (logon and
    // logoff, any thread, after the session's generation changed: waiting pieces skip their work).
    static void stopAll(CAccount* session, std::chrono::steady_clock::time_point deadline);

private:
    template <class R>
    bool start(int priority, std::function<R(CAccount&)> work, std::function<void(R)> done,
               std::function<void()> dropped, std::shared_ptr<BusySign::Wait> wait)
    {
        CAccount* s = session();
        if (!s)
            return false;
        const uint64_t generation = generationOf(s);
        QPointer<CSessionWorker> guard(this);
        // The session may go before the answer is handed over: the worker can outlive it.
        const QPointer<QObject> alive = watch(s);
        // The pool orders the start before the work with locks the thread sanitizer cannot see; the
        // hand-over lock shows it that order (see queueCall).
        std::lock_guard handover(queuedCallHandover());
        post(priority,
            [s, generation, guard, alive, wait, work = std::move(work), done = std::move(done), dropped = std::move(dropped)] {
                { std::lock_guard run(queuedCallHandover()); }
                // Work asked for before a logon or logoff has nothing to do with the session now.
                if (generationOf(s) != generation) {
                    if (dropped)
                        queueCall(qApp, [guard, dropped] {
                            if (guard)
                                dropped();
                        });
                    return;
                }
                auto result = std::make_shared<R>(work(*s));
                queueCall(qApp, [s, generation, guard, alive, wait, done, dropped, result] {
                    // The answer is here: what follows (a question, a window) is no wait any more.
                    if (wait)
                        wait->release();
                    if (!guard)
                        return;
                    if (alive && generationOf(s) == generation)
                        done(std::move(*result));
                    else if (dropped)
                        dropped();
                });
            });
        return true;
    }

    // Keeps the wait so that the worker's end releases it (a piece that hangs outlives the worker).
    std::shared_ptr<BusySign::Wait> keepWait(std::shared_ptr<BusySign::Wait> wait);

    // The pieces waiting, taken by priority and then in the order asked: the pool alone may run a
    // piece asked for later first (one asked while its thread is idle waits at the lowest priority).
    class Queue
    {
    public:
        void push(int priority, std::function<void()> piece);
        std::function<void()> take();

    private:
        struct Piece
        {
            int priority;
            uint64_t order;
            std::function<void()> run;
        };
        std::mutex m_lock;
        std::vector<Piece> m_pieces;
        uint64_t m_next = 0;
    };
    void post(int priority, std::function<void()> piece);

    static uint64_t generationOf(const CAccount* session);
    static QPointer<QObject> watch(CAccount* session);

    QThreadPool* m_pool;  // abandoned rather than deleted while a piece hangs
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::atomic<CAccount*> m_ownSession{nullptr};
    QPointer<QObject> m_session;
    std::mutex m_waitsLock;
    std::vector<std::weak_ptr<BusySign::Wait>> m_waits;
};
