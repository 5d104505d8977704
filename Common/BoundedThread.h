#pragma once
// A hand-made thread that its owner stops within a limit: asked to stop, it is waited for until a
// deadline and joined; a thread that has not ended by then (a call that hangs) is detached and left to
// end by itself, and whatever it brings is dropped. What such a thread still uses must then outlive
// it: the owner hands it over in `abandoned`, which runs on the thread once its body has ended.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CBoundedThread
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    CBoundedThread() = default;
    // Joins a thread that is still attached: its owner stops it within a limit before.
    ~CBoundedThread();
    CBoundedThread(const CBoundedThread&) = delete;
    CBoundedThread& operator=(const CBoundedThread&) = delete;

    // Runs `body` on a new thread (none may be attached).
    void start(std::function<void()> body);
    bool joinable() const { return m_thread.joinable(); }
    // Whether the caller is the thread itself.
    bool isCurrent() const { return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id(); }
    // Whether the body has returned (or no thread was started).
    bool hasEnded() const;
    // Waits until the body has returned, at most until the deadline; no join.
    bool waitForEnd(Deadline deadline) const;

    // Waits for the end without a limit: only for a thread known to end soon (asked to stop and
    // waited for within a limit before).
    void join();

    // Calls `requestStop` (when given), waits for the body until the deadline and joins the thread;
    // whether it ended in time. A thread that did not is detached, and `abandoned` (when given) runs on
    // it after its body. From the thread itself it is detached at once and false answered.
    bool stopWithin(Deadline deadline, const std::function<void()>& requestStop = {},
                    std::function<void()> abandoned = {});
    bool stopWithin(std::chrono::milliseconds limit, const std::function<void()>& requestStop = {},
                    std::function<void()> abandoned = {})
    {
        return stopWithin(std::chrono::steady_clock::now() + limit, requestStop, std::move(abandoned));
    }

private:
    struct State
    {
        mutable std::mutex lock;
        mutable std::condition_variable endedWake;
        bool ended = false;
        bool abandoned = false;
        std::function<void()> afterAbandoned;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
