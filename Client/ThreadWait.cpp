/*
 * Polls a condition in 50 ms steps until it holds or the time is used up; the thread overload only
 * supplies isFinished() as the condition.
 */
#include "Client/ThreadWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

namespace ThreadCustom {

bool waitForFinish(const std::function<bool()>& finished, double maxSeconds)
{
    constexpr int kStepMs = 50;
    const bool unlimited = std::isinf(maxSeconds) && maxSeconds > 0;
    // Counted in whole steps, so that summing 0.05 does not drift past a limit.
    const double limitMs = std::isnan(maxSeconds) ? 0.0 : maxSeconds * 1000.0;
    QCoreApplication* app = QCoreApplication::instance();
    const bool onMainThread = app && QThread::currentThread() == app->thread();
    long long waitedMs = 0;
    while (!finished()) {
        if (onMainThread) {
            QEventLoop loop;
            QTimer::singleShot(kStepMs, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        }
        // Counts nominal steps, not the clock, so long event handling stretches the wait.
        waitedMs += kStepMs;
        // A limit of 0.12 gives up at 150 ms, after three steps. Zero, negative and NaN limits
        // still wait one step.
        if (!unlimited && static_cast<double>(waitedMs) >= limitMs - 0.5)
            return finished();
    }
    return true;
}

bool waitForFinish(const QThread& thread, double maxSeconds)
{
    return waitForFinish([&thread] { return thread.isFinished(); }, maxSeconds);
}

}  // namespace ThreadCustom
