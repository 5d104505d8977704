// The development server's reading of requests: the input is what a client sends on a new
// connection (requests, the login and its token exchange, more requests), answered by the server's
// own handlers. The connection ends with the input.
#include "FuzzSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(session.port());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    // Send everything while reading what comes back, then wait for the server to end the session.
    size_t sent = 0;
    bool writing = true;
    char sink[65536];
    for (;;) {
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        // A server that hangs on the input never answers: libFuzzer's time-out reports it.
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            std::abort();
        if (p.revents & POLLIN) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        if (writing && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += size_t(n);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                break;
            if (sent >= size) {
                ::shutdown(fd, SHUT_WR);
                writing = false;
            }
        }
        if (p.revents & (POLLERR | POLLHUP) && !(p.revents & POLLIN))
            break;
    }
    ::close(fd);
    return 0;
}
