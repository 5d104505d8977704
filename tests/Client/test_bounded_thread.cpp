// The shared stop of the client's hand-made threads: a thread that ends is joined, one that hangs is
// abandoned within the limit and what it keeps is released once it ends.
#include "Common/BoundedThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A body that waits for its stop mark or, when it hangs, for a release that comes only later.
struct Body
{
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool released = false;

    void run(bool hangs)
    {
        std::unique_lock lk(lock);
        wake.wait_for(lk, 10s, [&] { return hangs ? released : stop; });
    }
    void set(bool Body::*flag)
    {
        {
            std::lock_guard lk(lock);
            this->*flag = true;
        }
        wake.notify_all();
    }
};

}  // namespace

TEST(BoundedThread, StopsWithinItsLimitAndAbandonsAThreadThatHangs)
{
    const struct
    {
        const char* name;
        bool hangs;
        bool endsInTime;
    } cases[] = {{"a thread that ends is joined", false, true}, {"a thread that hangs is abandoned", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = std::make_shared<Body>();
        std::atomic<bool> afterwards{false};
        CBoundedThread thread;
        thread.start([body, hangs = c.hangs] { body->run(hangs); });
        QElapsedTimer clock;
        clock.start();
        const bool ended =
            thread.stopWithin(300ms, [body] { body->set(&Body::stop); }, [&afterwards] { afterwards = true; });
        EXPECT_EQ(ended, c.endsInTime);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_FALSE(thread.joinable());
        if (c.hangs) {
            EXPECT_GE(clock.elapsed(), 250);
            EXPECT_FALSE(afterwards);
            body->set(&Body::released);
            // What the abandoned thread keeps goes once it has ended.
            for (int i = 0; i < 500 && !afterwards; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_TRUE(afterwards);
        } else {
            EXPECT_FALSE(afterwards);
        }
    }
}

TEST(BoundedThread, AThreadStoppedFromItsOwnBodyEndsByItself)
{
    std::atomic<bool> afterwards{false};
    auto thread = std::make_unique<CBoundedThread>();
    CBoundedThread* self = thread.get();
    std::atomic<bool> answer{true};
    self->start([&] { answer = self->stopWithin(1s, {}, [&afterwards] { afterwards = true; }); });
    for (int i = 0; i < 500 && !afterwards; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(afterwards);
    EXPECT_FALSE(answer);
}
