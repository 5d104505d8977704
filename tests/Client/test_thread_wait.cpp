// Waiting on the GUI thread for a thread that hands work to it.
#include "Client/ThreadWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST(ThreadCustom, WaitsForAWorkerThread)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        done = true;
    });
    EXPECT_TRUE(ThreadCustom::waitForFinish([&] { return done.load(); }, INFINITY));
    worker.join();

    QThread* t = QThread::create([] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); });
    t->start();
    EXPECT_TRUE(ThreadCustom::waitForFinish(*t, 5.0));
    t->wait();  // the system thread may still be leaving after isFinished()
    delete t;
}

TEST(ThreadCustom, GivesUpAtAFiniteLimit)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ThreadCustom::waitForFinish([] { return false; }, 0.25));
    EXPECT_GE(clock.elapsed(), 240);  // not before the limit is reached
}

TEST(ThreadCustom, MainThreadKeepsServingWorkHandedToIt)
{
    QCoreApplication& app = *QCoreApplication::instance();
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        // Blocks until the main thread runs the call: without the event loop this never returns.
        QMetaObject::invokeMethod(
            &app, [&] { ranOnMain = QThread::currentThread() == app.thread(); }, Qt::BlockingQueuedConnection);
        done = true;
    });
    const bool finished = ThreadCustom::waitForFinish([&] { return done.load(); }, 10.0);
    if (!finished)
        app.processEvents();  // let the worker go before joining
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ranOnMain);
}
