#pragma once
// Hands the contact engine's answers from its worker thread to an object on the GUI thread, for as
// long as that object lives: the object detaches itself before it goes, and a posted answer whose
// object is gone is dropped by Qt with the object's pending events.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

class ContactAnswerPost
{
public:
    explicit ContactAnswerPost(QObject* target) : m_target(target) {}

    // GUI thread, before the target is destroyed.
    void detach()
    {
        std::lock_guard lk(m_lock);
        m_target = nullptr;
    }
    // Any thread: runs the call on the target's thread later; nothing once detached.
    template <class F>
    void post(F&& call)
    {
        std::lock_guard lk(m_lock);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::forward<F>(call), Qt::QueuedConnection);
    }

private:
    std::mutex m_lock;
    QObject* m_target;
};
