#pragma once
// One worker thread of a window for its calls to the server: pieces of work run one at a time, in
// order of priority, each with the session; results come back to the GUI thread by queued calls and
// are dropped when the worker is gone. The session must outlive the worker, which waits for the
// running piece when it goes.
#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

class CAccount;

class CSessionWorker : public QObject
{
    Q_OBJECT
public:
    explicit CSessionWorker(QObject* parent = nullptr);
    ~CSessionWorker() override;

    // The session of the work; the process's own when none is set.
    void setSession(CAccount* session);
    CAccount* session() const;

    // Runs `work` with the session on the worker and hands its result to `done` on the GUI thread,
    // unless the worker is gone by then. Without a session nothing runs and false is answered.
    template <class R>
    bool run(int priority, std::function<R(CAccount&)> work, std::function<void(R)> done)
    {
        CAccount* s = session();
        if (!s)
            return false;
        QPointer<CSessionWorker> guard(this);
        // The pool orders the start before the work with locks the thread sanitizer cannot see; the
        // hand-over lock shows it that order (see queueCall).
        std::lock_guard post(queuedCallHandover());
        m_pool.start(
            [s, guard, work = std::move(work), done = std::move(done)] {
                { std::lock_guard run(queuedCallHandover()); }
                auto result = std::make_shared<R>(work(*s));
                queueCall(qApp, [guard, done, result] {
                    if (guard)
                        done(std::move(*result));
                });
            },
            priority);
        return true;
    }

    // Waits until the worker has nothing to do (tests and the program's end).
    bool waitForIdle(int ms = 30000) { return m_pool.waitForDone(ms); }

private:
    QThreadPool m_pool;
    QPointer<QObject> m_session;
};
