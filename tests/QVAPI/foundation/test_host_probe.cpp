// The reachability probe: name resolution plus a connect attempt within a time limit, on loopback.
#include "QVAPI/foundation/HostResolver.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that listens (`listening`) or one that was just freed and refuses.
struct LoopbackPort
{
    int fd = -1;
    uint16_t port = 0;
    explicit LoopbackPort(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        if (listening) {
            EXPECT_EQ(::listen(fd, 4), 0);
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

TEST(HostProbe, ReachableOnlyWhenTheNameResolvesAndTheConnectionOpens)
{
    LoopbackPort open(true);
    LoopbackPort closed(false);
    const struct
    {
        const char* host;
        uint16_t port;
        bool reachable;
    } cases[] = {
        {"127.0.0.1", open.port, true},
        {"localhost", open.port, true},
        {"127.0.0.1", closed.port, false},
        {"", open.port, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(HostAcceptsConnections(QString::fromLatin1(k.host), k.port, 2000), k.reachable) << k.host << ":" << k.port;
}
