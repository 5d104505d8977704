// Round trips per second of minimal requests (server information, one 576-byte packet each way):
// through the client library's transport, and as raw 576-byte ping-pong on loopback against the same
// development server, which is the floor the library is measured against.
//
//   bench_roundtrip [seconds in all for each side, default 5]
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

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    QTemporaryDir dir;
    DevServer server(dir.path());
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return 1;
    }

    TRequestPacket request;
    request.setWhat(80);

    // Raw: one socket, write 576 bytes, read 576 bytes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        return 1;
    }
    uint8_t raw[TRequestPacket::kSize];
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

    // Alternating rounds, so that a busy machine weighs on both alike; the medians are compared.
    std::vector<double> rawRates, libRates;
    for (int round = 0; round < 5; ++round) {
        rawRates.push_back(rate(seconds / 5, rawTrip));
        libRates.push_back(rate(seconds / 5, libTrip));
    }
    ::close(fd);
    transport->CloseConnection();
    server.stop();
    std::sort(rawRates.begin(), rawRates.end());
    std::sort(libRates.begin(), libRates.end());
    const double rawRate = rawRates[2];
    const double libRate = libRates[2];

    std::printf("raw 576-byte ping-pong:   %10.0f round trips/s\n", rawRate);
    std::printf("client library Transmit:  %10.0f round trips/s\n", libRate);
    std::printf("library / raw:            %10.1f %%\n", rawRate > 0 ? 100.0 * libRate / rawRate : 0.0);
    return 0;
}
