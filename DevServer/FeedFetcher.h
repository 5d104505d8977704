#pragma once
// The development server fetches the news feeds its users configured, as the server does, and files
// their new entries into each user's feeds folder (watchers are told). It reaches loopback addresses
// only (no feed of the development server leaves this machine), over plain HTTP, one answer of at
// most `maxBytes` within `timeoutMs`; anything else is refused and logged, and nothing is filed.
// A user's feeds are fetched on their own thread whenever the user's feed configuration is written.
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

class DevServer;

class DevFeedFetcher
{
public:
    struct Limits
    {
        qint64 maxBytes = 4 * 1024 * 1024;
        int timeoutMs = 10000;
    };

    explicit DevFeedFetcher(DevServer& server);
    ~DevFeedFetcher();
    DevFeedFetcher(const DevFeedFetcher&) = delete;
    DevFeedFetcher& operator=(const DevFeedFetcher&) = delete;

    void setLimits(Limits limits);
    Limits limits() const;

    // Queues a fetch of every enabled feed of the user; returns at once.
    void fetchUser(int32_t userId);
    // Waits until nothing is queued or fetched; false when the time ran out.
    bool waitIdle(int timeoutMs);
    // Fetches done since the start (each feed of a user's pass counts once).
    int fetchCount() const;

    // Whether the address may be fetched: http to a loopback host.
    static bool mayFetch(const QUrl& url);
    // What one fetch brought: the filed entries' count, or why nothing was filed.
    struct Result
    {
        int filed = 0;
        QString refusal;  // empty when the feed was read
    };
    // One feed for the user now, on the calling thread (the worker uses it; tests may).
    Result fetchFeed(int32_t userId, const QString& feedTitle, const QUrl& url);

private:
    void run();
    void fetchAllOf(int32_t userId);

    DevServer& m_server;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<int32_t> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    int m_fetches = 0;
    Limits m_limits;
    // Entries filed already, by user, feed address and entry id.
    std::set<std::tuple<int32_t, QString, QString>> m_filed;
    std::thread m_thread;
};
