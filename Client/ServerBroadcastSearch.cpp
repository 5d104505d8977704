#include "Client/ServerBroadcastSearch.h"

#include "QVAPI/account/ApiAccount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <system_error>

// ---- CServerBroadcastSearch ----------------------------------------------------------------------

namespace {

// How often the thread looks for the end mark while it waits for an answer.
constexpr int kEndMarkPollMs = 100;
// Room for an answer and then some: a longer datagram is cut here, and read as its first 45 bytes.
constexpr size_t kReceiveBuffer = 256;

class Socket
{
public:
    Socket() : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

bool setBroadcast(int fd, bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

}  // namespace

CServerBroadcastSearch::Options::Options()
    : address(QStringLiteral("255.255.255.255")),
      port(ServerBroadcast::kPort),
      clientVIntern(CApiAccount::getClientVIntern())
{
}

CServerBroadcastSearch::CServerBroadcastSearch(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
    try {
        m_thread.start([this] { BCThread(); });
    } catch (const std::system_error& e) {
        qWarning("Server search: no thread for it (%s)", e.what());
        m_threadrunning = false;
        QMetaObject::invokeMethod(this, &CServerBroadcastSearch::finished, Qt::QueuedConnection);
    }
}

CServerBroadcastSearch::~CServerBroadcastSearch()
{
    // The thread makes no server call and looks for the mark at least every 0.1 s.
    shutDown();
    m_thread.join();
}

bool CServerBroadcastSearch::waitForEnd(int ms) const
{
    return m_thread.waitForEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

void CServerBroadcastSearch::shutDown()
{
    mEndflag = true;
}

QList<CServerBroadcastItem> CServerBroadcastSearch::allServerEntries() const
{
    std::lock_guard lock(m_lock);
    return m_entries.all();
}

void CServerBroadcastSearch::handOver()
{
    const QList<CServerBroadcastItem> copy = allServerEntries();
    // Queued calls to this object are dropped when it goes; it goes only after the thread ended.
    QMetaObject::invokeMethod(this, [this, copy] { Q_EMIT entriesChanged(copy); }, Qt::QueuedConnection);
}

void CServerBroadcastSearch::BCThread()
{
    using Clock = std::chrono::steady_clock;
    const auto end = [this] {
        m_threadrunning = false;
        QMetaObject::invokeMethod(this, &CServerBroadcastSearch::finished, Qt::QueuedConnection);
    };

    Socket socket;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_options.port);
    const QByteArray request = ServerBroadcast::makeRequest(m_options.clientVIntern);
    if (socket.fd < 0 || !setBroadcast(socket.fd, true)
        || ::bind(socket.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::inet_pton(AF_INET, m_options.address.toLatin1().constData(), &server.sin_addr) != 1
        || ::sendto(socket.fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&server),
                    sizeof server) != request.size()) {
        qWarning("Server search: cannot send to %s:%u (%s)", qPrintable(m_options.address), unsigned(m_options.port),
                 strerror(errno));
        end();
        return;
    }
    setBroadcast(socket.fd, false);

    auto silenceEnds = Clock::now() + std::chrono::milliseconds(kSilenceMs);
    uint8_t buffer[kReceiveBuffer];
    while (!mEndflag) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(silenceEnds - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{socket.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, kEndMarkPollMs)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (mEndflag)
            break;
        silenceEnds = Clock::now() + std::chrono::milliseconds(kSilenceMs);
        bool added = false;
        {
            std::lock_guard lock(m_lock);
            added = m_entries.addAnswer(buffer, size_t(got));
        }
        if (added)
            handOver();
    }
    end();
}
