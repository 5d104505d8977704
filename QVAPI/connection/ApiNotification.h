#pragma once
// Receivers of server events. The transport hands a receiver the address of an event packet (the
// request handle) or of its data area (the chat handle); the request handle hands the session object
// the address of a copy of the event record. Calls arrive on the connection thread and must not call
// back into the transport synchronously.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class IApiNotification
{
public:
    virtual ~IApiNotification() = default;
    virtual bool notificationProc(const uint8_t* data) = 0;
};

// Where a receiver is registered. Replacing or cancelling the receiver waits for a delivery in flight,
// so a receiver may be destroyed as soon as it has been cancelled. A receiver that cancels itself from
// inside its own delivery does not wait (it would wait for itself). Whoever cancels must not hold a
// lock that the receiver takes.
class NotificationSlot
{
public:
    IApiNotification* receiver() const { return m_receiver; }
    void set(IApiNotification* receiver)
    {
        if (m_deliverer.load() == std::this_thread::get_id()) {
            m_receiver = receiver;
            return;
        }
        std::lock_guard delivery(m_delivery);
        m_receiver = receiver;
    }
    // True when nobody is registered.
    bool deliver(const uint8_t* data)
    {
        std::lock_guard delivery(m_delivery);
        IApiNotification* r = m_receiver;
        if (!r)
            return true;
        m_deliverer = std::this_thread::get_id();
        const bool result = r->notificationProc(data);
        m_deliverer = std::thread::id();
        return result;
    }

private:
    std::mutex m_delivery;
    std::atomic<IApiNotification*> m_receiver{nullptr};
    std::atomic<std::thread::id> m_deliverer{};
};
