/*
 * Runs the development server's connections from accept to close. The accept loop gives a new
 * connection a DevSession with its own thread, which reads one request at a time, passes it
 * through dispatch to a registered handler and answers on the same socket. Other threads reach a
 * client only by queuing an event and signalling the session's eventfd; the session's thread sends
 * it while waiting for a request or just before a reply. Dropping a session merely shuts its
 * socket down; the descriptors are closed after its thread is joined. Start loads the
 * configuration and opens the log before it listens, and stop ends the accept loop before it takes
 * down the sessions.
 */
#include "DevServer/DevServer.h"
#include "DevServer/FeedFetcher.h"
#include "DevServer/Handlers.h"
#include "QVAPI/connection/Operations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <system_error>
#include <utility>

// ---------------------------------------------------------------------------------------------
// DevSession

DevSession::DevSession(DevServer& server, int fd, int wakeFd, int id) : m_server(server), m_fd(fd), m_id(id), m_wakeFd(wakeFd)
{
    openFolders.setWatch(&server.treeWatch(), QFile::encodeName(server.dataDir()));
}

DevSession::~DevSession()
{
    // The shutdown wakes a thread waiting on the socket, so the join can finish. The descriptors
    // are closed only after that; closed earlier, their numbers could be given to another
    // connection while this thread still used them.
    drop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool DevSession::logonTimedOut() const
{
    const int timeoutMs = m_server.config().logonTimeoutMs;
    // The time counts from the last request that was read, or from the session's creation when
    // none has come. A timeout of zero or less turns the limit off.
    return !loggedOn && timeoutMs > 0
           && std::chrono::steady_clock::now() - m_lastRequest > std::chrono::milliseconds(timeoutMs);
}

// Takes what an earlier receive left in m_in first, then waits for the rest in steps of 200 ms, so
// that a drop or an expired logon time is noticed even when the peer sends nothing. False means
// the stream is finished for this session; bytes already copied to dst are then of no use.
bool DevSession::readExact(uint8_t* dst, size_t len, bool betweenRequests)
{
    size_t got = std::min(len, m_inEnd - m_inPos);
    std::memcpy(dst, m_in.data() + m_inPos, got);
    m_inPos += got;
    while (got < len) {
        if (m_dropped)
            return false;
        if (logonTimedOut()) {
            m_server.log(QStringLiteral("session %1: no logon within %2 ms, connection closed")
                             .arg(m_id).arg(m_server.config().logonTimeoutMs));
            return false;
        }
        // Between requests the wait also takes the server's events and the reports of its tree watch.
        const int watchFd = m_server.treeWatch().fd();
        pollfd p[3] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
        // Events may go out only while no byte of the next request has arrived. The login's raw
        // exchange passes false, so no event packet lands in the middle of it.
        const bool events = betweenRequests && got == 0;
        // Without a tree watch only the first two entries are polled, and outside the wait for a
        // request just the socket. Entries left out keep revents at 0, so the tests below skip
        // them.
        const int r = ::poll(p, events ? (watchFd >= 0 ? 3 : 2) : 1, 200);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        if (events && (p[2].revents & POLLIN))
            m_server.treeWatch().drain();
        if (events && (p[1].revents & POLLIN))
            flushEvents();
        // A hang-up or an error goes on to recv as well, which reports it as 0 or a failure and so
        // ends the session.
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // A short rest goes through the buffer, so that one receive takes the next request too.
        const bool buffered = len - got < m_in.size();
        // Reaching this point means m_in is used up, so overwriting it loses nothing. With 16384
        // bytes or more still to come the receive goes straight into dst and spares a copy.
        uint8_t* into = buffered ? m_in.data() : dst + got;
        const ssize_t n = ::recv(m_fd, into, buffered ? m_in.size() : len - got, 0);
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        if (!buffered) {
            got += size_t(n);
            continue;
        }
        // For example, with 60 bytes still wanted and 576 received, 60 go to dst, m_inPos becomes
        // 60 and m_inEnd 576; the next call starts with the 516 left over.
        const size_t take = std::min(len - got, size_t(n));
        std::memcpy(dst + got, m_in.data(), take);
        got += take;
        m_inPos = take;
        m_inEnd = size_t(n);
    }
    return true;
}

bool DevSession::writeAll(const uint8_t* src, size_t len)
{
    std::lock_guard lock(m_writeLock);
    return writeLocked(src, len);
}

// The caller holds m_writeLock, so that a packet sent in several pieces is not mixed with another.
// A send may take only part of the bytes, hence the loop.
bool DevSession::writeLocked(const uint8_t* src, size_t len)
{
    size_t sent = 0;
    while (sent < len) {
        if (m_dropped)
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE sent
        // otherwise would by default end the whole server.
        const ssize_t n = ::send(m_fd, src + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

bool DevSession::sendReply(const TRequestPacket& reply)
{
    // Events queued before the reply leave before it, as they would have had they been sent at once.
    flushEvents();
    return sendPacket(reply);
}

bool DevSession::sendPacket(const TRequestPacket& reply)
{
    size_t len = TRequestPacket::kSize;
    // The cap matters when DataSize names more than the packet's buffer holds: the send would
    // otherwise run past its end.
    if (reply.Options() & PKT_OPT_LONG_REPLY)
        len = TRequestPacket::kHeaderSize + std::min<size_t>(reply.DataSize(), reply.dataCapacity());
    return sendPacket(reply.bytes(), len);
}

bool DevSession::sendPacket(const uint8_t* bytes, size_t len)
{
    std::lock_guard lock(m_writeLock);
    if (!m_wrapping)
        return writeLocked(bytes, len);
    // Wrapped and written under one lock, so that frames leave in the order of their sequence numbers.
    const size_t plain = len - TRequestPacket::kWrapOffset;
    QByteArray wrapped;
    // The length test comes first because plain has wrapped around to a huge number when len is
    // below the offset. A result shorter than its input is refused since the overhead is sent as
    // an unsigned difference.
    if (len <= TRequestPacket::kWrapOffset
        || !m_wrapping->wrap(bytes + TRequestPacket::kWrapOffset, plain, wrapped) || size_t(wrapped.size()) < plain
        || size_t(wrapped.size()) > kMaxWrapped) {
        // The client would wait for it in vain: the connection ends at once instead.
        m_server.log(QStringLiteral("session %1: a reply of %2 bytes cannot be wrapped, connection dropped").arg(m_id).arg(len));
        drop();
        return false;
    }
    uint8_t header[4];
    // With an offset of 30, a packet of 576 bytes has 546 to wrap. If they become 562, the header
    // says overhead 16 and plain length 546, and 562 bytes follow.
    wire::put16(header, 0, uint16_t(size_t(wrapped.size()) - plain));
    wire::put16(header, 2, uint16_t(plain));
    return writeLocked(header, sizeof header)
           && writeLocked(reinterpret_cast<const uint8_t*>(wrapped.constData()), size_t(wrapped.size()));
}

bool DevSession::writeAllThenWrap(const uint8_t* src, size_t len, std::shared_ptr<PacketWrapping> wrapping)
{
    // The raw reply and the switch to wrapping happen under one hold of the lock, so no packet can
    // leave between them unwrapped. If the write fails, wrapping stays off.
    std::lock_guard lock(m_writeLock);
    if (!writeLocked(src, len))
        return false;
    m_wrapping = std::move(wrapping);
    return true;
}

bool DevSession::sendEvent(const uint8_t* record, size_t len)
{
    TRequestPacket ev;
    ev.setOptions(PKT_OPT_EVENT);
    std::memcpy(ev.Data(), record, std::min(len, TRequestPacket::kDataSize));
    return sendPacket(ev);
}

bool DevSession::queueEvent(const uint8_t* record, size_t len)
{
    if (!isOpen())
        return false;
    {
        std::lock_guard lock(m_eventLock);
        if (m_events.size() < kMaxQueuedEvents) {
            // The record is copied, so the caller may reuse its buffer as soon as this returns.
            // Bytes beyond the size of a data area are cut off.
            m_events.emplace_back(reinterpret_cast<const char*>(record), qsizetype(std::min(len, TRequestPacket::kDataSize)));
            const uint64_t one = 1;
            // The eventfd becomes readable and ends the session's poll. It is made non-blocking by
            // the accept loop, so this write cannot hold up the caller.
            [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
            return true;
        }
    }
    // Reached with the queue lock already released, so neither the log nor the shutdown holds up
    // the session's thread as it empties the queue.
    m_server.log(QStringLiteral("session %1: %2 events wait unread, connection dropped").arg(m_id).arg(kMaxQueuedEvents));
    drop();
    return false;
}

void DevSession::flushEvents()
{
    // The eventfd is read only when events wait, under the lock that queues them (its count then
    // stays zero while the queue is empty): a reply costs no extra read.
    std::deque<QByteArray> events;
    {
        std::lock_guard lock(m_eventLock);
        if (m_events.empty())
            return;
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        // The whole queue is taken at once and sent after the lock is released, so a client that
        // reads slowly delays its own thread but not those that queue events.
        events.swap(m_events);
    }
    for (const QByteArray& e : events)
        if (!sendEvent(reinterpret_cast<const uint8_t*>(e.constData()), size_t(e.size())))
            return;
}

void DevSession::drop()
{
    // The exchange lets the first of several callers do the shutdown. The descriptor stays open
    // until the destructor, because the session's thread may still be using it.
    if (!m_dropped.exchange(true) && m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool DevSession::readRequest(TRequestPacket& req)
{
    if (m_wrapping)  // set on this thread by the login
        return readWrappedRequest(req);
    if (!readExact(req.bytes(), TRequestPacket::kHeaderSize, true))
        return false;
    // A request has the fixed data size unless its options mark it as long; the length then comes
    // from the client and is checked before anything is read into the packet.
    size_t dataLen = TRequestPacket::kDataSize;
    if (req.Options() & PKT_OPT_LONG_REQUEST) {
        dataLen = req.DataSize();
        if (dataLen > DevServer::kMaxRequestData) {
            m_server.log(QStringLiteral("session %1: long request of %2 data bytes refused, connection dropped")
                             .arg(m_id).arg(dataLen));
            return false;
        }
    }
    // The run loop uses one packet for all requests, so bytes of the previous one are cleared; a
    // handler that looks beyond a short request then finds zeros.
    std::memset(req.Data(), 0, req.dataCapacity());
    return readExact(req.Data(), dataLen);
}

// A frame: u16 overhead, u16 plain length, the wrapped bytes of the packet from offset 30 on.
bool DevSession::readWrappedRequest(TRequestPacket& req)
{
    uint8_t header[4];
    if (!readExact(header, sizeof header, true))
        return false;
    const size_t overhead = wire::u16(header, 0);
    const size_t plain = wire::u16(header, 2);
    // The frame must at least complete the header, whose first 30 bytes are not carried. The upper
    // limit also bounds the buffer allocated below, as both lengths come from the client.
    if (plain < TRequestPacket::kHeaderSize - TRequestPacket::kWrapOffset || overhead + plain > kMaxWrapped) {
        m_server.log(QStringLiteral("session %1: wrapped frame of %2 + %3 bytes refused, connection dropped")
                         .arg(m_id).arg(overhead).arg(plain));
        return false;
    }
    QByteArray wrapped(qsizetype(overhead + plain), Qt::Uninitialized);
    QByteArray packet;
    if (!readExact(reinterpret_cast<uint8_t*>(wrapped.data()), size_t(wrapped.size())))
        return false;
    if (!m_wrapping->unwrap(reinterpret_cast<const uint8_t*>(wrapped.constData()), size_t(wrapped.size()), packet)
        || size_t(packet.size()) != plain) {
        m_server.log(QStringLiteral("session %1: wrapped frame does not unwrap, connection dropped").arg(m_id));
        return false;
    }
    lastFrameOverhead = uint16_t(overhead);
    lastFramePlainLength = uint16_t(plain);
    // The header is cleared too, because the frame does not bring its first bytes and they would
    // keep the values of the request before.
    std::memset(req.bytes(), 0, TRequestPacket::kHeaderSize + req.dataCapacity());
    // Plain is at most 4092 here, so the copy ends by byte 4122, well inside a packet made for
    // 8704 data bytes.
    std::memcpy(req.bytes() + TRequestPacket::kWrapOffset, packet.constData(), plain);
    // As for a plain long request, `DataSize` must name the data bytes that came, or the handlers
    // would read beyond them.
    const size_t carried = plain + TRequestPacket::kWrapOffset - TRequestPacket::kHeaderSize;
    if ((req.Options() & PKT_OPT_LONG_REQUEST) && req.DataSize() > carried) {
        m_server.log(QStringLiteral("session %1: wrapped long request claims %2 data bytes but carries %3, connection dropped")
                         .arg(m_id).arg(req.DataSize()).arg(carried));
        return false;
    }
    return true;
}

void DevSession::run()
{
    // The packet is made with room for the largest long request, which is the bound readRequest
    // checks against.
    TRequestPacket req(DevServer::kMaxRequestData);
    while (!m_dropped && readRequest(req)) {
        m_lastRequest = std::chrono::steady_clock::now();
        m_server.dispatch(*this, req);
    }
    // Handler state goes first, while the peer still sees the connection open. The drop then marks
    // the session closed, which is how reapClosed finds it when the client simply went away.
    release();
    drop();
}

// ---------------------------------------------------------------------------------------------
// DevServer

DevServer::DevServer(QString dataDir)
    : m_dataDir(QDir::cleanPath(QDir(dataDir).absolutePath())), m_store(std::make_unique<DevStore>(*this)), m_jobs(std::make_unique<DevJobs>(*this)),
      m_reminders(std::make_unique<DevReminders>(*this))
{
    installInfoHandlers(*this);
    installLoginHandlers(*this);
    installPropertyHandlers(*this);
    installArchiveHandlers(*this);
    installSystemHandlers(*this);
    installSystemRecordHandlers(*this);
    installColumnDataHandlers(*this);
    installFileHandlers(*this);
    installChatHandlers(*this);
}

DevServer::~DevServer()
{
    // After this no session thread is left that could ask for the feed fetcher or write a log
    // line, so the fetcher can go next and the log descriptor last.
    stop();
    // Its thread files into the store and writes the log.
    {
        std::lock_guard lock(m_feedsLock);
        m_feeds.reset();
    }
    if (m_logFd >= 0)
        ::close(m_logFd);
}

DevFeedFetcher& DevServer::feeds()
{
    // Handlers on several session threads may ask at the same moment; the lock makes sure that one
    // fetcher is made. The reference stays good until the server is destroyed.
    std::lock_guard lock(m_feedsLock);
    if (!m_feeds)
        m_feeds = std::make_unique<DevFeedFetcher>(*this);
    return *m_feeds;
}

bool DevServer::start(uint16_t port, QString* error)
{
    if (!QDir().mkpath(m_dataDir) || !m_config.load(m_dataDir, error)) {
        // A message left by the configuration's load is kept; the text about the directory is
        // filled in only when there is none.
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot create the data directory %1").arg(m_dataDir);
        return false;
    }
    {
        // The log is open before any session can take the last descriptor.
        std::lock_guard lock(m_logLock);
        openLog();
    }
    if (!m_jobs->prepareFolders()) {
        if (error)
            *error = QStringLiteral("cannot create the job folders in %1").arg(m_dataDir);
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Allows the port to be bound again right after a restart, while old connections on it are
    // still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0) {
        // The message is made before the close, which could overwrite errno.
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // For port 0 the system picks the port, so the real number is read back from the socket.
    socklen_t alen = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &alen);
    m_port = ntohs(addr.sin_port);
    // Cleared before the thread starts; otherwise a server started again after a stop would leave
    // its accept loop at once.
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    m_reminders->start();
    log(QStringLiteral("listening on 127.0.0.1:%1, data in %2").arg(m_port).arg(m_dataDir));
    const int discovery = m_discoveryPortOverride.value_or(m_config.discoveryPort);
    // A port outside 0 to 65535, such as -1, turns the search answers off. The override, when set,
    // wins over the configuration.
    if (discovery >= 0 && discovery <= 65535) {
        m_discovery = std::make_unique<DevDiscovery>(*this);
        QString why;
        if (m_discovery->start(uint16_t(discovery), &why)) {
            log(QStringLiteral("answering searches on UDP 127.0.0.1:%1").arg(m_discovery->port()));
        } else {
            log(why);
            m_discovery.reset();
        }
    }
    return true;
}

void DevServer::stop()
{
    m_reminders->stop();
    m_discovery.reset();
    // Makes a second call, or one on a server that never listened, end here; the destructor calls
    // stop in any case.
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);  // wakes the accept loop at once
    // Once the accept thread is joined no new session can be added, so the list taken below is
    // complete.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    // The sessions are moved out so that they are joined without the session lock. A handler that
    // is just pushing an event needs that lock and could otherwise never finish.
    std::vector<std::unique_ptr<DevSession>> sessions;
    {
        std::lock_guard lock(m_sessionsLock);
        sessions.swap(m_sessions);
    }
    // All are dropped before the first join, so that their threads wind down side by side.
    for (auto& s : sessions)
        s->drop();
    sessions.clear();  // joins the session threads
}

void DevServer::acceptLoop()
{
    // A connection is taken only with the session's wake-up descriptor made beforehand, so that
    // running out of descriptors leaves connections waiting rather than refused. While descriptors
    // (or memory) are short the pending connection stays ready: the loop waits longer each time
    // instead of polling again at once. Closed sessions are reaped on every turn, which is what
    // gives descriptors back.
    int backOffMs = 0;
    int wakeFd = -1;
    const auto shortOf = [&](int err) {
        if (backOffMs == 0)
            log(QStringLiteral("cannot accept connections: %1; waiting for sessions to end")
                    .arg(QString::fromLocal8Bit(strerror(err))));
        // The waits run 10, 20, 40, 80, 160 and then 250 ms. A value above 0 also keeps the
        // shortage from being logged again until a connection is accepted.
        backOffMs = std::min(backOffMs > 0 ? backOffMs * 2 : 10, 250);
    };
    while (!m_stopping) {
        reapClosed();
        pushHeldChatMessages(*this);
        if (backOffMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(backOffMs));
        if (wakeFd < 0 && (wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
            shortOf(errno);
            continue;
        }
        pollfd p{m_listenFd, POLLIN, 0};
        // The timeout brings the loop round about ten times a second even when nobody connects, so
        // closed sessions are reaped and held chat messages are tried.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            // Only a lack of descriptors or memory calls for waiting; after other errors, such as
            // a peer that gave up before the accept, the loop just polls again.
            if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM)
                shortOf(err);
            continue;
        }
        if (backOffMs > 0) {
            log(QStringLiteral("accepting connections again"));
            backOffMs = 0;
        }
        // The session owns both descriptors from here on. The exchange leaves -1, so the next turn
        // makes a new eventfd and the close after the loop does not touch this one.
        startSession(fd, std::exchange(wakeFd, -1));
    }
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void DevServer::startSession(int fd, int wakeFd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unique_ptr<DevSession> session;
    {
        std::lock_guard lock(m_sessionsLock);
        // The session is in the list before its thread runs, so an event pushed by its very first
        // request can reach it.
        m_sessions.push_back(std::make_unique<DevSession>(*this, fd, wakeFd, m_nextSessionId++));
        DevSession* s = m_sessions.back().get();
        try {
            s->m_thread = std::thread([s] { s->run(); });
            return;
        } catch (const std::system_error& e) {
            // The session object lives on in the local pointer, so s stays valid for the log line
            // although the list entry is gone.
            session = std::move(m_sessions.back());
            m_sessions.pop_back();
            log(QStringLiteral("session %1: no thread for it (%2), connection refused")
                    .arg(s->id()).arg(QString::fromLocal8Bit(e.what())));
        }
    }
    // Destroyed outside the lock: closes the connection.
}

void DevServer::reapClosed()
{
    // Closed sessions are collected under the lock and destroyed at the end of the function. This
    // runs on the accept thread, so no session ever tries to join itself.
    std::vector<std::unique_ptr<DevSession>> closed;
    {
        std::lock_guard lock(m_sessionsLock);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (!(*it)->isOpen()) {
                closed.push_back(std::move(*it));
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Handlers take the store's lock before they push events (and so the session lock): the store
    // is told outside the session lock. Destroying the sessions joins their threads.
    for (const auto& s : closed)
        m_store->forgetSession(s->id());
}

void DevServer::registerHandler(uint16_t what, Handler handler)
{
    // A second registration replaces the first. The maps have no lock and session threads read
    // them, so handlers belong in place before connections are served.
    m_handlers[what] = std::move(handler);
}

void DevServer::registerHandler(uint16_t what, uint16_t funcNr, Handler handler)
{
    m_funcHandlers[{what, funcNr}] = std::move(handler);
}

DevServer::Handler DevServer::handlerFor(uint16_t what, uint16_t funcNr) const
{
    const auto it = m_funcHandlers.find({what, funcNr});
    // The handler is returned as a copy, so a hook that wraps it and registers itself in its place
    // does not end up calling itself.
    return it == m_funcHandlers.end() ? Handler() : it->second;
}

DevServer::Handler DevServer::handlerFor(uint16_t what) const
{
    const auto it = m_handlers.find(what);
    return it == m_handlers.end() ? Handler() : it->second;
}

namespace {

// Requests that only read: what a session found of the tree stays valid across them.
bool onlyReads(uint16_t what)
{
    switch (what) {
    case op::RecordNumbers:
    case op::ShowRecInfo:
    case op::ServerInfo:
    case op::UserName:
    case op::GroupName:
    case op::UserOptions:
    case op::ReadSysRecord:
        return true;
    // Requests not listed count as changes. That costs a session no more than a fresh lookup,
    // whereas a changing request listed above would leave others trusting outdated finds.
    default:
        return false;
    }
}

}  // namespace

void DevServer::dispatch(DevSession& session, TRequestPacket& request)
{
    const bool changes = !onlyReads(request.What());
    // Moved before and after the handler: from 1 it goes to 2 while the handler works and to 3
    // when it is done. A session that noted 1 looks again, and so does one that noted 2 and may
    // have seen a half-made change.
    if (changes)
        m_layoutGeneration.fetch_add(1, std::memory_order_acq_rel);
    dispatchTo(session, request);
    m_answered.fetch_add(1, std::memory_order_relaxed);
    if (changes)
        m_layoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void DevServer::dispatchTo(DevSession& session, TRequestPacket& request)
{
    // The hook comes first and may end the request here, before a handler has done anything.
    if (m_dropHook.intercept(*this, session, request))
        return;
    const auto fit = m_funcHandlers.find({request.What(), request.FuncNr()});
    if (fit != m_funcHandlers.end())
        return fit->second(session, request);
    const auto it = m_handlers.find(request.What());
    if (it == m_handlers.end()) {
        log(QStringLiteral("session %1: unknown request What %2 FuncNr %3, answered with failure")
                .arg(session.id()).arg(request.What()).arg(request.FuncNr()));
        // An unknown request still gets a reply, so that the client is not left waiting; the
        // session goes on.
        TRequestPacket reply;
        beginReply(session, request, reply);
        reply.setStatus(0xFFFF);
        session.sendReply(reply);
        return;
    }
    it->second(session, request);
}

int DevServer::pushEvent(const uint8_t* record, size_t len, int sessionId)
{
    int sent = 0;
    std::lock_guard lock(m_sessionsLock);
    // Queuing does not wait for a client, so holding the session lock through the loop is short,
    // and it keeps the sessions from being destroyed meanwhile. A session whose queue is full is
    // dropped and not counted.
    for (auto& s : m_sessions)
        if (s->isOpen() && (sessionId < 0 || s->id() == sessionId) && s->queueEvent(record, len))
            ++sent;
    return sent;
}

int DevServer::pushEventToUser(const uint8_t* record, size_t len, int32_t userId)
{
    int sent = 0;
    std::lock_guard lock(m_sessionsLock);
    for (auto& s : m_sessions)
        if (s->isOpen() && s->loggedOn && s->userId == userId && s->queueEvent(record, len))
            ++sent;
    return sent;
}

void DevServer::dropConnections()
{
    std::lock_guard lock(m_sessionsLock);
    // This only shuts the sockets down; the accept loop removes the sessions on a later turn.
    for (auto& s : m_sessions)
        s->drop();
}

int DevServer::openSessionCount()
{
    return int(openSessionIds().size());
}

int DevServer::loggedOnCount(int32_t userId)
{
    int n = 0;
    std::lock_guard lock(m_sessionsLock);
    for (auto& s : m_sessions)
        if (s->isOpen() && s->loggedOn && s->userId == userId)
            ++n;
    return n;
}

std::vector<int> DevServer::openSessionIds()
{
    std::vector<int> ids;
    std::lock_guard lock(m_sessionsLock);
    for (auto& s : m_sessions)
        if (s->isOpen())
            ids.push_back(s->id());
    return ids;
}

void DevServer::log(const QString& line)
{
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::lock_guard lock(m_logLock);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    // The new line goes behind those still waiting, so the file keeps their order.
    m_logPending += text;
    // Lines that cannot be written yet wait for the next one; only a log that can never be opened
    // (no room, no right) lets go of its oldest lines.
    if (m_logPending.size() > kMaxPendingLog)
        m_logPending.remove(0, m_logPending.size() - kMaxPendingLog);
    if (!openLog())
        return;
    while (!m_logPending.isEmpty()) {
        const ssize_t n = ::write(m_logFd, m_logPending.constData(), size_t(m_logPending.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // A write may take only part of the text. What was written is cut from the front, and
        // after a failure the rest waits for the next call.
        m_logPending.remove(0, qsizetype(n));
    }
}

bool DevServer::openLog()
{
    // The file stays open from the first line on: opened per line, it could not be opened while the
    // server is out of descriptors, which is when its lines matter most.
    if (m_logFd < 0) {
        const QByteArray path = QFile::encodeName(QDir(m_dataDir).filePath(QStringLiteral("server.log")));
        // A failed open leaves -1 and is tried again with the next line. The caller holds the log
        // lock, which guards the descriptor.
        m_logFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    return m_logFd >= 0;
}

void beginReply(DevSession& session, const TRequestPacket& request, TRequestPacket& reply)
{
    // Clearing has to come first, as it would wipe the fields set below.
    reply.clear();
    reply.setWhat(request.What());
    reply.setFuncNr(request.FuncNr());
    // Before the logon the reply carries nextUid, which starts at 1; afterwards it carries the
    // user's id.
    reply.setUID(session.loggedOn ? session.userId : session.nextUid);
}
