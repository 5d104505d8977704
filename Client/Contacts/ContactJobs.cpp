/*
 * Hands requests and wake-up flags from the calling threads to the worker. Queue and flags are
 * separate, each under its own mutex: insertJob stores a request first and runs the notifier
 * afterwards, so the request is already in place when the notifier runs. A flag set while nobody
 * waits stays in m_flags, and the next wait that asks for it returns at once.
 */
#include "Client/Contacts/ContactJobs.h"

#include <algorithm>

void ContactWake::set(uint32_t flags)
{
    {
        std::lock_guard lk(m_lock);
        m_flags |= flags;
    }
    m_cv.notify_all();
}

uint32_t ContactWake::wait(uint32_t mask, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lk(m_lock);
    const auto pending = [this, mask] { return (m_flags & mask) != 0; };
    if (deadline)
        m_cv.wait_until(lk, *deadline, pending);
    else
        m_cv.wait(lk, pending);
    const uint32_t flags = m_flags & mask;
    // With m_flags 7 and mask 3 (Jobs and Stop) this answers 3 and leaves 6: Jobs is consumed,
    // Stop stays, and Timer is untouched.
    m_flags &= ~(flags & ~uint32_t(Stop));
    return flags;
}

uint32_t ContactWake::take(uint32_t flags)
{
    std::lock_guard lk(m_lock);
    const uint32_t taken = m_flags & flags;
    m_flags &= ~(taken & ~uint32_t(Stop));
    return taken;
}

bool ContactWake::stopRequested() const
{
    std::lock_guard lk(m_lock);
    return m_flags & Stop;
}

void ContactJobQueue::insertJob(const CApiContactManagerJobPtr& job, bool highPriority)
{
    if (!job)
        return;
    // Copied under the lock but called after its release, so a notifier that uses this queue does
    // not deadlock on the non-recursive mutex.
    std::function<void()> notifier;
    {
        std::lock_guard lk(m_lock);
        if (job->jobType() == CONTACTJOB_FILTER) {
            for (auto it = m_Jobs.begin(); it != m_Jobs.end(); ++it) {
                if ((*it)->jobType() == CONTACTJOB_FILTER && (*it)->m_pCallback == job->m_pCallback) {
                    // The erase invalidates the iterator, so the loop must end here.
                    m_Jobs.erase(it);
                    break;
                }
            }
        }
        if (highPriority)
            m_Jobs.push_front(job);
        else
            m_Jobs.push_back(job);
        notifier = m_notifier;
    }
    if (notifier)
        notifier();
}

CApiContactManagerJobPtr ContactJobQueue::copyNextJob()
{
    std::lock_guard lk(m_lock);
    if (m_Jobs.empty())
        return nullptr;
    CApiContactManagerJobPtr job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    return job;
}

bool ContactJobQueue::hasFilterFor(const std::shared_ptr<IContactManagerCallback>& receiver) const
{
    std::lock_guard lk(m_lock);
    return std::any_of(m_Jobs.begin(), m_Jobs.end(), [&](const CApiContactManagerJobPtr& job) {
        return job->jobType() == CONTACTJOB_FILTER && job->m_pCallback == receiver;
    });
}

size_t ContactJobQueue::count() const
{
    std::lock_guard lk(m_lock);
    return m_Jobs.size();
}

void ContactJobQueue::setNotifier(std::function<void()> notifier)
{
    std::lock_guard lk(m_lock);
    m_notifier = std::move(notifier);
}
