// The one wait of the benchmark drivers: the event loop runs (timers, paints, worker answers) until
// the condition holds. A driver measures GUI work, so it has no continuation to hand the wait to.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace bench {

// False when the condition still does not hold after `limitMs`.
template <class Pred>
bool until(Pred pred, int limitMs = 60000)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (pred() || waited.elapsed() > limitMs)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return pred();
}

}  // namespace bench
