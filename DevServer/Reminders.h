#pragma once
// Reminders as the server gives them: when the reminder of an appointment (or of a task) of a user's
// calendar or task folder falls due, a copy of the entry, with its item files, is filed into the
// user's reminders folder ("$remind$") marked as a reminder (`Options` bit 15) and received but not
// read, its `StatusTime` the reminder's moment; watchers of that folder hear event 5.
//
// A reminder falls due once, at `start - minutes * 60` (for a series at each occurrence not excluded;
// for a task at its reminder time, `TaskReminderTime` less the minutes); only moments after the server
// started (or after the test clock was set) and up to now are delivered.
//
// The clock is the real one unless a test sets it: a test sets a time, then moves it on, and the
// reminders that fall due meanwhile go out at once, without a real wait.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class DevServer;

class DevReminders
{
public:
    explicit DevReminders(DevServer& server);
    ~DevReminders();
    DevReminders(const DevReminders&) = delete;
    DevReminders& operator=(const DevReminders&) = delete;

    // Starts and stops the thread that delivers them (every ten seconds, and at once when the test
    // clock moves).
    void start();
    void stop();

    // The server time now (seconds since 1970 on the server's wall clock).
    uint32_t now() const;
    // Test clock: from now on the clock stands at `serverTime`; reminders due up to then are not
    // delivered any more.
    void setTestTime(uint32_t serverTime);
    // Test clock: moves the set clock on; the reminders that fall due meanwhile are delivered at once.
    void advanceTestTime(uint32_t seconds);

    // Delivers the reminders that fell due since the last round; answers how many it filed.
    int deliverDue();

private:
    void run();
    int deliverFor(int32_t userId, const QString& folder, uint32_t after, uint32_t upTo);

    DevServer& m_server;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_woken = false;
    std::optional<uint32_t> m_testTime;
    uint32_t m_checkedUpTo = 0;  // every reminder up to this moment is out
    std::mutex m_roundLock;  // one delivery round at a time
    std::thread m_thread;
};
