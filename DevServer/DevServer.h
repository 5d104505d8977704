#pragma once
// The development server: listens on loopback, runs one thread per connection and answers requests
// through handlers registered by operation (`What`). Later protocol features add handlers.
// Events for a connection are queued and written by the connection's own thread, so that a client
// that stops reading holds up nobody but itself.
#include "DevServer/ChatHandlers.h"
#include "DevServer/Discovery.h"
#include "DevServer/DropHook.h"
#include "DevServer/Jobs.h"
#include "DevServer/OpenFolders.h"
#include "DevServer/Reminders.h"
#include "DevServer/ServerConfig.h"
#include "DevServer/Store.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DevServer;

// Protects every packet of a session once the login chose crypt algorithm 16 (see LoginHandlers).
class PacketWrapping
{
public:
    virtual ~PacketWrapping() = default;
    virtual bool wrap(const uint8_t* bytes, size_t len, QByteArray& out) = 0;
    virtual bool unwrap(const uint8_t* bytes, size_t len, QByteArray& out) = 0;
};

// One client connection. Reads and writes exact byte counts; a peer that sends garbage or goes
// away mid-packet ends the session.
class DevSession
{
public:
    static constexpr size_t kMaxWrapped = 4092;  // a frame's overhead plus plain length
    // Events waiting for a connection; one more ends the connection (its client has stopped reading).
    static constexpr size_t kMaxQueuedEvents = 1024;

    // Takes both descriptors: the connection and an eventfd that wakes the session for queued events.
    DevSession(DevServer& server, int fd, int wakeFd, int id);
    ~DevSession();

    int id() const { return m_id; }
    DevServer& server() { return m_server; }

    // Raw I/O on the stream (the login's token exchange uses exact byte counts).
    bool readExact(uint8_t* dst, size_t len) { return readExact(dst, len, false); }
    bool writeAll(const uint8_t* src, size_t len);

    // Sends a reply: 576 bytes, or the header plus `DataSize` bytes when `Options` has 0x80.
    bool sendReply(const TRequestPacket& reply);
    // Sends the bytes as one packet just as they are (wrapped when the session wraps), whatever its
    // header says of its length: for tests of what the client makes of malformed packets.
    bool sendPacket(const uint8_t* bytes, size_t len);
    // Sends an event packet (`Options` 0x02) whose data area is the given record, at once, on the
    // session's own thread.
    bool sendEvent(const uint8_t* record, size_t len);
    // From any thread, never blocking: the session's thread sends the event while it waits for the
    // next request, or before its next reply. False when the queue is full; the connection is dropped.
    bool queueEvent(const uint8_t* record, size_t len);
    // Writes the bytes raw (the login's final reply), then wraps every packet in both directions.
    bool writeAllThenWrap(const uint8_t* src, size_t len, std::shared_ptr<PacketWrapping> wrapping);

    // Ends the connection from the server's side.
    void drop();
    // Lets go of what the handlers keep for the session (its open files above all), on the session's
    // own thread before its connection ends: a client that connects again at once finds them free.
    void release() { extensions.clear(); }
    bool isOpen() const { return m_fd >= 0 && !m_dropped; }

    // Per-session state for the handlers.
    int32_t userId = 0;
    int32_t nextUid = 1;
    bool loggedOn = false;
    uint8_t sessionKey[8] = {};  // the login's scrambling key; all zero when the server has none
    bool scrambled = false;
    int32_t pendingUserId = 0;  // named by the login request, proven by the token exchange
    QString cwd;  // the working folder (a server path) set by What 180; empty for none
    bool kerberos = false;  // logged on through Kerberos rather than NTLM
    // The two lengths of the last wrapped request's frame: overhead and plain length.
    uint16_t lastFrameOverhead = 0;
    uint16_t lastFramePlainLength = 0;
    std::map<std::string, std::shared_ptr<void>> extensions;  // state that handlers keep per session
    DevOpenFolders openFolders;  // the session's thread alone uses it

private:
    friend class DevServer;
    void run();
    // `betweenRequests`: nothing of a request has come yet, so queued events may go out meanwhile.
    bool readExact(uint8_t* dst, size_t len, bool betweenRequests);
    bool readRequest(TRequestPacket& req);
    bool readWrappedRequest(TRequestPacket& req);
    bool writeLocked(const uint8_t* src, size_t len);
    bool sendPacket(const TRequestPacket& packet);
    void flushEvents();
    bool logonTimedOut() const;

    DevServer& m_server;
    int m_fd;
    int m_id;
    std::atomic<bool> m_dropped{false};
    std::mutex m_writeLock;
    std::shared_ptr<PacketWrapping> m_wrapping;  // set under the write lock
    int m_wakeFd = -1;  // an eventfd, signalled when an event is queued
    std::mutex m_eventLock;
    std::deque<QByteArray> m_events;
    std::chrono::steady_clock::time_point m_lastRequest = std::chrono::steady_clock::now();
    std::thread m_thread;
    // What one receive brought beyond the bytes asked for: a whole request usually comes at once.
    std::vector<uint8_t> m_in = std::vector<uint8_t>(16384);
    size_t m_inPos = 0;
    size_t m_inEnd = 0;
};

class DevFeedFetcher;

class DevServer
{
public:
    using Handler = std::function<void(DevSession&, TRequestPacket& request)>;
    static constexpr size_t kMaxRequestData = 8704;

    // A relative data directory is taken below the current directory once, here.
    explicit DevServer(QString dataDir);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Loads the configuration and listens on 127.0.0.1:port (0 picks a free port). Searches of the
    // local network are answered on the configured UDP port; when it cannot be had the server goes on
    // without (logged).
    bool start(uint16_t port, QString* error);
    void stop();
    uint16_t port() const { return m_port; }
    // Before start: the UDP port for searches, over the configuration's (0 a free one, -1 none).
    void setDiscoveryPort(int port) { m_discoveryPortOverride = port; }
    // The UDP port searches are answered on; 0 when none.
    uint16_t discoveryPort() const { return m_discovery ? m_discovery->port() : 0; }
    const QString& dataDir() const { return m_dataDir; }

    ServerConfig& config() { return m_config; }
    DevStore& store() { return *m_store; }
    // Moves whenever a request that may change the server's tree is answered (before and after it):
    // what a session found of the tree holds while it stays.
    uint64_t layoutGeneration() const { return m_layoutGeneration.load(std::memory_order_acquire); }
    // Reports folders that go behind the server's back (see DevOpenFolders).
    DevTreeWatch& treeWatch() { return m_treeWatch; }
    // Requests answered since the start (for the benchmarks' floors).
    uint64_t answeredRequests() const { return m_answered.load(std::memory_order_relaxed); }
    DevJobs& jobs() { return *m_jobs; }
    DevChats& chats() { return m_chats; }
    // The reminders that fall due, and the clock they go by (a test may set it).
    DevReminders& reminders() { return *m_reminders; }
    // The jobs clients handed over since the server started, in the order they came.
    std::vector<DevReceivedJob> receivedJobs() const { return m_jobs->receivedJobs(); }

    // A handler for every request of a `What`, or for one `FuncNr` of it (which takes precedence).
    void registerHandler(uint16_t what, Handler handler);
    void registerHandler(uint16_t what, uint16_t funcNr, Handler handler);
    // The handler registered for one `FuncNr` of a `What` (empty when there is none), so that a test
    // hook can wrap it.
    Handler handlerFor(uint16_t what, uint16_t funcNr) const;
    // The handler registered for a whole `What` (empty when there is none).
    Handler handlerFor(uint16_t what) const;

    // Queues an event record for every open session (or one by id); answers how many took it.
    int pushEvent(const uint8_t* record, size_t len, int sessionId = -1);
    // Queues an event record for every open session logged on as the user; answers how many took it.
    int pushEventToUser(const uint8_t* record, size_t len, int32_t userId);
    // Test hook: ends every connection.
    void dropConnections();
    // Drops a connection at a chosen request (DropHook.h).
    DevDropHook& dropHook() { return m_dropHook; }
    int openSessionCount();
    // Open sessions logged on as the user.
    int loggedOnCount(int32_t userId);
    std::vector<int> openSessionIds();

    // One line in the server's log (standard error and "server.log" of the data directory).
    void log(const QString& line);

    // The fetcher of the users' news feeds (made at its first use).
    DevFeedFetcher& feeds();

private:
    friend class DevSession;
    void acceptLoop();
    void startSession(int fd, int wakeFd);
    void dispatch(DevSession& session, TRequestPacket& request);
    void dispatchTo(DevSession& session, TRequestPacket& request);
    void reapClosed();

    QString m_dataDir;
    ServerConfig m_config;
    uint16_t m_port = 0;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_sessionsLock;
    std::vector<std::unique_ptr<DevSession>> m_sessions;
    int m_nextSessionId = 1;
    std::map<uint16_t, Handler> m_handlers;
    std::map<std::pair<uint16_t, uint16_t>, Handler> m_funcHandlers;
    std::mutex m_logLock;
    // Under the log lock: the open log file, and lines not yet written to it.
    bool openLog();
    static constexpr qsizetype kMaxPendingLog = 1 << 20;
    int m_logFd = -1;
    QByteArray m_logPending;
    std::unique_ptr<DevStore> m_store;
    std::unique_ptr<DevJobs> m_jobs;
    std::unique_ptr<DevReminders> m_reminders;
    DevChats m_chats;
    DevDropHook m_dropHook;
    std::atomic<uint64_t> m_layoutGeneration{1};
    DevTreeWatch m_treeWatch;
    std::atomic<uint64_t> m_answered{0};
    std::optional<int> m_discoveryPortOverride;
    std::unique_ptr<DevDiscovery> m_discovery;
    std::mutex m_feedsLock;
    std::unique_ptr<DevFeedFetcher> m_feeds;
};

// Fills a reply packet from the request: same `What` and `FuncNr`, the session's next `UID`.
void beginReply(DevSession& session, const TRequestPacket& request, TRequestPacket& reply);
