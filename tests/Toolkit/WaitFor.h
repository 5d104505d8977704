#pragma once
// Waiting for a condition while the main event loop runs, with a deadline (in the manner of
// QTRY_VERIFY, usable from GoogleTest).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <class Pred>
bool waitFor(Pred pred, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms` (to show that something does not happen).
inline void spinFor(int ms)
{
    waitFor([] { return false; }, ms);
}
