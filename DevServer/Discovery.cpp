/*
 * Runs a small UDP responder on the loopback address with one background thread. start() opens and
 * binds the socket, then launches the thread; run() receives datagrams, checks their size and
 * magic, and sends the sender one datagram built by answer() for each entry of the server's
 * configuration. stop() ends the thread before it closes the socket, and both start() and the
 * destructor go through it. m_fd doubles as the running mark: -1 means nothing is bound.
 */
#include "DevServer/Discovery.h"

#include "DevServer/DevServer.h"
#include "Platform/WireBytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kSignatureOffset = 0, kFlagsOffset = 4, kVersionOffset = 8, kVInternOffset = 12;
constexpr size_t kNameOffset = 14, kNameWidth = 31;

// The longest start of the UTF-8 text that fits the width without cutting a character.
QByteArray utf8Within(const QString& text, size_t width)
{
    QByteArray bytes = text.toUtf8();
    if (size_t(bytes.size()) <= width)
        return bytes;
    qsizetype cut = qsizetype(width);
    // bytes[cut] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
    // lies inside a character and moves back. Thirty ASCII letters and an é make 32 bytes: byte 31
    // is 0xA9, byte 30 is 0xC3, so 30 bytes are kept.
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

}  // namespace

DevDiscovery::DevDiscovery(DevServer& server) : m_server(server) {}

DevDiscovery::~DevDiscovery()
{
    stop();
}

QByteArray DevDiscovery::answer(const DevDiscoveryAnswer& entry)
{
    QByteArray datagram(qsizetype(kAnswerSize), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(datagram.data());
    wire::put32(bytes, kSignatureOffset, kMagic);
    wire::put32(bytes, kFlagsOffset, 0);
    wire::put32(bytes, kVersionOffset, uint32_t(entry.version));
    wire::put16(bytes, kVInternOffset, entry.vIntern);
    const QByteArray name = utf8Within(entry.name, kNameWidth);
    wire::putText(bytes, kNameOffset, kNameWidth, name.constData(), size_t(name.size()));
    return datagram;
}

bool DevDiscovery::start(uint16_t port, QString* error)
{
    stop();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The message takes errno before the close below, which could overwrite it.
        if (error)
            *error = QStringLiteral("cannot answer searches on UDP 127.0.0.1:%1: %2")
                         .arg(port)
                         .arg(QString::fromLocal8Bit(strerror(errno)));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // With port 0 the system has chosen the port, so the real number is read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void DevDiscovery::stop()
{
    if (m_fd < 0)
        return;
    // The thread checks this flag between polls, so an idle one ends within about 100 ms. Joining
    // before the close keeps run() from using a descriptor number that the system may already have
    // given to something else.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
    m_fd = -1;
    m_port = 0;
}

void DevDiscovery::run()
{
    uint8_t request[kRequestSize + 1];
    while (!m_stopping) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0)
            continue;
        // One byte more than a request is read, so that a longer datagram shows as one.
        if (size_t(got) != kRequestSize || wire::u32(request, 0) != kMagic) {
            m_server.log(QStringLiteral("discovery: a datagram of %1 bytes that is no search, ignored").arg(got));
            continue;
        }
        for (const DevDiscoveryAnswer& entry : m_server.config().discoveryAnswersOrOwn()) {
            const QByteArray datagram = answer(entry);
            ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    }
}
