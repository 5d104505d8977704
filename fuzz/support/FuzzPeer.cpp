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
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener);
        return false;
    }
    tag_CONNECTION_STARTUP startup;
    startup.setCbSize(tag_CONNECTION_STARTUP::kSize);
    const char host[] = "127.0.0.1";
    wire::putText(startup.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset, 199, host, sizeof host - 1);
    startup.setLIP(int32_t(htonl(INADDR_LOOPBACK)));
    startup.setNPort(ntohs(addr.sin_port));
    startup.setLConnectTimeout(10);
    startup.setDwFlags(STARTUP_CONNECT_ONLY);
    transport.setReopenDelayMs(60000);
    transport.setReplyTimeoutMs(100);
    const bool opened = transport.OpenConnection(&startup) == 0;
    if (opened)
        m_fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return opened && m_fd >= 0;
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
