// Round trips per second of minimal requests (server information, one 576-byte packet each way):
// through the client library's transport against the development server; as raw 576-byte ping-pong on
// loopback against the same server; and as the same ping-pong against a plain echo peer on loopback
// (a thread that reads 576 bytes and writes them back), the floor of any round trip on this machine.
// Both ratios are reported: the library against the raw socket to the same server (the library's own
// cost), and against the echo peer (the library and the server together).
//
//   bench_roundtrip [seconds in all for each side, default 5]
#include "BenchStats.h"
#include "DevServer/DevServer.h"
#include "QVAPI/connection/TransportTcp.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double rate(double seconds, const std::function<bool()>& roundTrip)
{
    for (int i = 0; i < 200; ++i)  // warm-up
        if (!roundTrip())
            return 0;
    long n = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (int i = 0; i < 100; ++i)
            if (!roundTrip())
                return 0;
        n += 100;
    }
    return double(n) / std::chrono::duration<double>(Clock::now() - start).count();
}

bool sendAll(int fd, const uint8_t* p, size_t len)
{
    while (len) {
        const ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool recvAll(int fd, uint8_t* p, size_t len)
{
    while (len) {
        const ssize_t n = ::recv(fd, p, len, 0);
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

// A plain echo peer on loopback: one connection, 576 bytes read and written back until it closes.
class EchoPeer
{
public:
    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            uint8_t packet[TRequestPacket::kSize];
            while (recvAll(fd, packet, sizeof packet) && sendAll(fd, packet, sizeof packet)) {
            }
            ::close(fd);
        });
        return true;
    }
    ~EchoPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    uint16_t port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int rounds = 5;
    QTemporaryDir dir;
    DevServer server(dir.path());
    server.setDiscoveryPort(-1);
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return 1;
    }
    EchoPeer echo;
    if (!echo.start()) {
        std::fprintf(stderr, "cannot start the echo peer\n");
        return 1;
    }

    TRequestPacket request;
    request.setWhat(80);

    // Raw: one socket, write 576 bytes, read 576 bytes; to the echo peer and to the server.
    uint8_t raw[TRequestPacket::kSize];
    const int echoFd = connectTo(echo.port());
    const auto echoTrip = [&] { return sendAll(echoFd, request.bytes(), TRequestPacket::kSize) && recvAll(echoFd, raw, sizeof raw); };
    const int fd = connectTo(server.port());
    const auto rawTrip = [&] { return sendAll(fd, request.bytes(), TRequestPacket::kSize) && recvAll(fd, raw, sizeof raw); };

    // Through the library: the transport with its connection thread.
    auto transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    tag_CONNECTION_STARTUP startup;
    startup.setCbSize(tag_CONNECTION_STARTUP::kSize);
    const char host[] = "127.0.0.1";
    wire::putText(startup.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset, 199, host, sizeof host - 1);
    startup.setNPort(server.port());
    startup.setLConnectTimeout(10);
    startup.setDwFlags(STARTUP_CONNECT_ONLY);
    if (transport->OpenConnection(&startup) != QV_OK) {
        std::fprintf(stderr, "the transport cannot connect\n");
        return 1;
    }
    TRequestPacket reply;
    const auto libTrip = [&] {
        return transport->Transmit(request.bytes(), TRequestPacket::kSize, reply.bytes(), TRequestPacket::kSize) == QV_OK;
    };

    // Alternating rounds, so that a busy machine weighs on all alike; the medians are compared.
    std::vector<double> echoRates, rawRates, libRates;
    for (int round = 0; round < rounds; ++round) {
        echoRates.push_back(rate(seconds / rounds, echoTrip));
        rawRates.push_back(rate(seconds / rounds, rawTrip));
        libRates.push_back(rate(seconds / rounds, libTrip));
    }
    ::close(echoFd);
    ::close(fd);
    transport->CloseConnection();
    server.stop();
    const double echoRate = bench::spread(echoRates).median;
    const double rawRate = bench::spread(rawRates).median;
    const double libRate = bench::spread(libRates).median;

    std::printf("round trips per second, min / median / max of %d rounds of %.1f s\n", rounds, seconds / rounds);
    std::printf("echo peer, raw 576-byte ping-pong:          %s\n", bench::spreadText(echoRates, "%8.0f").c_str());
    std::printf("development server, raw ping-pong:          %s\n", bench::spreadText(rawRates, "%8.0f").c_str());
    std::printf("development server, client library Transmit: %s\n", bench::spreadText(libRates, "%8.0f").c_str());
    std::printf("library / raw to the same server (medians): %6.1f %%\n", rawRate > 0 ? 100.0 * libRate / rawRate : 0.0);
    std::printf("library / echo peer (medians):              %6.1f %%\n", echoRate > 0 ? 100.0 * libRate / echoRate : 0.0);
    std::printf("raw to the server / echo peer (medians):    %6.1f %%\n", echoRate > 0 ? 100.0 * rawRate / echoRate : 0.0);
    bench::summary("round trips: library to the server", "report", bench::number(rawRate) + "/s raw", bench::spread(libRates), "/s",
                   rawRate > 0 ? bench::number(100.0 * libRate / rawRate) + " % of raw" : "-", "-");
    bench::summary("round trips: library to echo peer", "report", bench::number(echoRate) + "/s echo", bench::spread(libRates), "/s",
                   echoRate > 0 ? bench::number(100.0 * libRate / echoRate) + " % of echo" : "-", "-");
    bench::printPeakMemory();
    return 0;
}
