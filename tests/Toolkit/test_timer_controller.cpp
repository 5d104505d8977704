/*
 * Exercises numbered one-shot timers that report to a single action, from arming through
 * cancelling to the end of the controller or its target. The action runs only while the main
 * thread processes events, so the tests alternate between waitFor, which waits for an expected
 * firing, and spinFor, which lets time pass to show that nothing more arrives. Some calls are made
 * from a worker thread that is joined before the events run again. The delays are real time, so
 * the limits leave slack.
 */
#include "Common/TimerController.h"
#include "WaitFor.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// What an owner's action saw: numbers in firing order and the threads they fired on.
struct Fired
{
    std::vector<quint32> numbers;
    std::vector<QThread*> threads;
    CTimerController::Action action()
    {
        // The closure holds a pointer to this object, so a Fired must outlive its controller. The
        // tests declare it first, and it is therefore destroyed last. There is no lock, because
        // the action is expected on the main thread only.
        return [this](quint32 n) {
            numbers.push_back(n);
            threads.push_back(QThread::currentThread());
        };
    }
};

TEST(TimerController, RearmingReplacesThePendingTimer)
{
    Fired fired;
    CTimerController timers(fired.action());
    QElapsedTimer clock;
    clock.start();
    timers.setTimer(7, 5.0);
    // The same number again: the 1-second delay has to replace the pending 5 seconds, not run
    // beside it.
    timers.setTimer(7, 1.0);
    ASSERT_TRUE(waitFor([&] { return !fired.numbers.empty(); }, 4000));
    const qint64 firedAfter = clock.elapsed();
    // 950 allows a timer to come slightly early. The upper limit of 3000 is well short of 5
    // seconds, so the replaced timer cannot pass for the new one.
    EXPECT_GE(firedAfter, 950);
    EXPECT_LT(firedAfter, 3000);
    // The 5-second timer is gone: nothing more when it would have been due.
    spinFor(int(5500 - clock.elapsed()));
    EXPECT_EQ(fired.numbers, std::vector<quint32>{7});
}

TEST(TimerController, FiresOnceOnTheMainThreadWhoeverArmedIt)
{
    Fired fired;
    CTimerController timers(fired.action());
    timers.setTimer(1, 0.01);
    // The worker has ended and never ran an event loop, so a timer living in that thread could not
    // fire. Number 2 arrives only if it is carried out on the main thread.
    std::thread worker([&] { timers.setTimer(2, 0.02); });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return fired.numbers.size() == 2; }));
    spinFor(100);
    EXPECT_EQ(fired.numbers, (std::vector<quint32>{1, 2}));
    for (QThread* t : fired.threads)
        EXPECT_EQ(t, qApp->thread());
}

TEST(TimerController, ZeroDelayFiresInsideANestedOrModalLoop)
{
    const struct
    {
        const char* name;
        // Each row stores in quit the way to end its own loop. The stored closure refers to a
        // local of run, so it may be called only while that loop is running.
        std::function<void(std::function<void()>& quit)> run;
    } rows[] = {
        {"QEventLoop::exec",
         [](std::function<void()>& quit) {
             QEventLoop loop;
             quit = [&] { loop.quit(); };
             loop.exec();
         }},
        {"QDialog::exec",
         [](std::function<void()>& quit) {
             QDialog dialog;
             quit = [&] { dialog.done(QDialog::Accepted); };
             dialog.exec();
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::function<void()> quit;
        bool firedInside = false;
        bool insideLoop = false;
        CTimerController timers([&](quint32 n) {
            // The flag keeps quit from being called when it is still empty or when its loop is
            // already gone.
            if (n == 42 && insideLoop) {
                firedInside = true;
                quit();
            }
        });
        // Armed before the loop starts; the loop ends by itself if the timer never comes.
        timers.setTimer(42, 0.0);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { quit(); });
        watchdog.start(5000);
        insideLoop = true;
        r.run(quit);
        insideLoop = false;
        EXPECT_TRUE(firedInside);
    }
}

TEST(TimerController, KilledTimersNeverFire)
{
    Fired fired;
    CTimerController timers(fired.action());
    timers.killTimer(99);  // never set
    timers.killAllTimer();  // nothing set
    timers.setTimer(1, 0.02);
    timers.setTimer(2, 0.02);
    timers.setTimer(3, 0.02);
    timers.killTimer(2);
    std::thread worker([&] { timers.killTimer(3); });
    worker.join();
    // Of the three timers only number 1 is left: 2 was killed here and 3 from the worker.
    ASSERT_TRUE(waitFor([&] { return fired.numbers.size() == 1; }));
    timers.setTimer(4, 0.02);
    timers.setTimer(5, 0.02);
    timers.killAllTimer();
    // 150 ms is several times the 20 ms delay, so a timer that survived its kill would show up.
    spinFor(150);
    EXPECT_EQ(fired.numbers, std::vector<quint32>{1});
    // A killed number can be armed again.
    timers.setTimer(2, 0.0);
    ASSERT_TRUE(waitFor([&] { return fired.numbers.size() == 2; }));
    EXPECT_EQ(fired.numbers.back(), 2u);
}

TEST(TimerController, NothingReachesTheOwnerAfterPrepareForDeallocOrDestruction)
{
    const struct
    {
        const char* name;
        std::function<void(std::unique_ptr<CTimerController>&)> end;
    } rows[] = {
        {"prepareForDealloc", [](std::unique_ptr<CTimerController>& t) { t->prepareForDealloc(); }},
        {"destruction", [](std::unique_ptr<CTimerController>& t) { t.reset(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Three timers due in the same pass; the first to fire ends its owner.
        std::vector<quint32> fired;
        // Declared empty first, because the action refers to this variable and ends the controller
        // through it.
        std::unique_ptr<CTimerController> timers;
        timers = std::make_unique<CTimerController>([&](quint32 n) {
            fired.push_back(n);
            // The controller is ended from within its own action, and in the second row it is even
            // destroyed. It must not touch itself after such a call, nor deliver numbers 2 and 3,
            // which are already due.
            r.end(timers);
        });
        for (quint32 n : {1u, 2u, 3u})
            timers->setTimer(n, 0.0);
        ASSERT_TRUE(waitFor([&] { return !fired.empty(); }));
        spinFor(100);
        EXPECT_EQ(fired.size(), 1u);
        // Only the prepareForDealloc row still has a controller here. The other row has reset the
        // pointer.
        if (timers) {
            timers->setTimer(4, 0.0);  // does nothing any more
            spinFor(50);
            EXPECT_EQ(fired.size(), 1u);
        }
    }
}

TEST(TimerController, PrepareForDeallocFromAWorkerCancelsPendingTimers)
{
    Fired fired;
    CTimerController timers(fired.action());
    timers.setTimer(1, 0.05);
    timers.setTimer(2, 0.05);
    // The timers are armed for 50 ms on the main thread and cancelled from another before any
    // event is processed.
    std::thread worker([&] { timers.prepareForDealloc(); });
    worker.join();
    spinFor(200);
    EXPECT_TRUE(fired.numbers.empty());
}

TEST(TimerController, NoActionOnceTheTargetIsGone)
{
    Fired fired;
    auto* owner = new QObject;
    CTimerController timers(owner, fired.action());
    timers.setTimer(1, 0.0);
    // The first firing proves that a controller with a target works, so the later silence is due
    // to the deletion.
    ASSERT_TRUE(waitFor([&] { return fired.numbers.size() == 1; }));
    timers.setTimer(2, 0.02);
    // The controller outlives its target here, with timer 2 still pending. The deleted object must
    // be noticed before the action is called.
    delete owner;
    spinFor(150);
    EXPECT_EQ(fired.numbers, std::vector<quint32>{1});
}

}  // namespace
