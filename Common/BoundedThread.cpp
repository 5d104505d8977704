/*
 * Runs one body on a thread and settles who cleans up when it ends late. The object and the thread
 * share a State, whose mutex decides between the body's end and the owner's deadline: either
 * stopWithin sees ended and joins, or the thread sees abandoned and runs the hand-over itself.
 * start comes first, then stopWithin or join.
 */
#include "Common/BoundedThread.h"

CBoundedThread::~CBoundedThread()
{
    join();
}

void CBoundedThread::join()
{
    if (!m_thread.joinable())
        return;
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

void CBoundedThread::start(std::function<void()> body)
{
    // The lambda holds it too, so a detached thread still has a valid lock and flags after this
    // object is destroyed.
    auto state = std::make_shared<State>();
    m_state = state;
    // A body may stop its own thread at once: it starts only after m_thread holds that thread.
    std::lock_guard assigned(state->lock);
    m_thread = std::thread([state, body = std::move(body)] {
        { std::lock_guard started(state->lock); }
        body();
        std::unique_lock lock(state->lock);
        state->ended = true;
        if (state->abandoned) {
            // Taken out and run unlocked, so the hand-over may itself use functions that take this
            // lock.
            std::function<void()> after = std::move(state->afterAbandoned);
            lock.unlock();
            if (after)
                after();
            return;
        }
        state->endedWake.notify_all();
    });
}

bool CBoundedThread::hasEnded() const
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->lock);
    return m_state->ended;
}

bool CBoundedThread::waitForEnd(Deadline deadline) const
{
    if (!m_state)
        return true;
    std::unique_lock lock(m_state->lock);
    return m_state->endedWake.wait_until(lock, deadline, [&] { return m_state->ended; });
}

bool CBoundedThread::stopWithin(Deadline deadline, const std::function<void()>& requestStop,
                                std::function<void()> abandoned)
{
    if (requestStop)
        requestStop();
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_state->lock);
    if (isCurrent()) {
        // Stopped from its own body: it ends by itself after it.
        m_state->abandoned = true;
        m_state->afterAbandoned = std::move(abandoned);
        m_thread.detach();
        return false;
    }
    if (m_state->endedWake.wait_until(lock, deadline, [&] { return m_state->ended; })) {
        lock.unlock();
        m_thread.join();
        return true;
    }
    // The lock has been held since the wait gave up, so the body cannot end unnoticed between that
    // check and this flag.
    m_state->abandoned = true;
    m_state->afterAbandoned = std::move(abandoned);
    m_thread.detach();
    return false;
}
