#pragma once
// Whether the caller runs on the GUI thread, the one thread that may touch widgets (without an
// application object every thread counts as the main one: tools and tests without an event loop), and
// calls queued from another thread to it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>
#include <utility>

inline bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Held while a call is posted to another thread and taken first by the call when it runs.
inline std::mutex& queuedCallHandover()
{
    static std::mutex lock;
    return lock;
}

// Runs the call later on the context's thread (dropped when the context goes first). Qt orders the
// post before the call with locks the thread sanitizer cannot see; the hand-over lock lets it see the
// same order, so that what the call reads of the poster's data is not taken for a race.
template <class F>
bool queueCall(QObject* context, F call)
{
    std::lock_guard post(queuedCallHandover());
    return QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() mutable {
            { std::lock_guard run(queuedCallHandover()); }
            call();
        },
        Qt::QueuedConnection);
}

// Runs the call on the main thread: at once when called there, else queued (in calling order).
template <class F>
void runOnMainThread(F call)
{
    if (onMainThread())
        call();
    else
        queueCall(QCoreApplication::instance(), std::move(call));
}
