#pragma once
// The search for servers on the local network: one request datagram, then the answers collected on a
// thread of the search's own until a second passes without one. Answers of servers that are too old
// are dropped, and a server answers once (the first answer of a name wins); the accepted answers are
// kept sorted by name. After each one the thread hands a copy of the whole list to the search's own
// thread; a caller without an event loop of its own reads a copy with allServerEntries().
#include "Client/ServerBroadcastItem.h"
#include "Common/BoundedThread.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class CServerBroadcastSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSilenceMs = 1000;

    struct Options
    {
        Options();
        // Where the request goes: the broadcast address, or one host (tests send to 127.0.0.1).
        QString address;
        uint16_t port;
        // The internal version the request carries; the client's own unless said otherwise.
        uint32_t clientVIntern;
    };

    // Starts the search at once.
    explicit CServerBroadcastSearch(const Options& options = Options(), QObject* parent = nullptr);
    // Sets the end mark and waits for the thread, which looks for it at least every 0.1 s.
    ~CServerBroadcastSearch() override;

    // Sets the end mark: an answer that comes after it is dropped and the search ends.
    void shutDown();
    bool isRunning() const { return m_threadrunning; }
    // Waits without an event loop until the search has ended, at most `ms`; whether it ended.
    bool waitForEnd(int ms) const;
    // A copy of the accepted answers so far; from any thread.
    QList<CServerBroadcastItem> allServerEntries() const;

Q_SIGNALS:
    // After each accepted answer, on the search's own thread: every accepted answer so far.
    void entriesChanged(const QList<CServerBroadcastItem>& entries);
    // The search ended (no answer for a second, a failure, or the end mark).
    void finished();

private:
    void BCThread();
    void handOver();

    const Options m_options;
    std::atomic<bool> mEndflag{false};
    std::atomic<bool> m_threadrunning{true};
    mutable std::mutex m_lock;
    CServerBroadcastEntries m_entries;  // under m_lock
    CBoundedThread m_thread;
};
