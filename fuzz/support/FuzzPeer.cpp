#include "FuzzPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

FuzzPeer::~FuzzPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FuzzPeer::connect(CTransportTcp& transport)
{
    // A socket pair rather than a loopback connection: a connection per input would leave every
    // local port in TIME_WAIT within a minute, for this and every other program.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    transport.adoptNextSocket(ends[0]);
    m_fd = ends[1];
    tag_CONNECTION_STARTUP startup;
    startup.setCbSize(tag_CONNECTION_STARTUP::kSize);
    const char host[] = "127.0.0.1";
    wire::putText(startup.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset, 199, host, sizeof host - 1);
    startup.setLIP(int32_t(htonl(INADDR_LOOPBACK)));
    // A reopen after a broken connection finds nobody on the discard port and gives up at once.
    startup.setNPort(9);
    startup.setLConnectTimeout(10);
    startup.setDwFlags(STARTUP_CONNECT_ONLY);
    transport.setReopenDelayMs(60000);
    transport.setReplyTimeoutMs(100);
    return transport.OpenConnection(&startup) == 0;
}

void FuzzPeer::say(const uint8_t* data, size_t size)
{
    if (m_fd < 0)
        return;
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::shutdown(m_fd, SHUT_WR);
}
