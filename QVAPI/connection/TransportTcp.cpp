#include "QVAPI/connection/TransportTcp.h"

#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/connection/ConnectionSecurity.h"
#include "QVAPI/connection/GuiThreadRequests.h"
#include "QVAPI/foundation/HostResolver.h"

#include <QDebug>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

using namespace std::chrono_literals;

namespace {
constexpr uint32_t kThreadWaiting = 2;  // thread-state bit: waiting on the request queue
constexpr int kPollSliceMs = 100;       // how often a blocked receive looks for a close
}  // namespace

int CTransportTcp::nextReopenDelayMs(int delayMs)
{
    return std::min(delayMs * 2, std::max(delayMs, kMaxReopenDelayMs));
}

// ---------------------------------------------------------------------------------------------

CTransportBase::~CTransportBase()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

uint32_t CTransportBase::CheckStartupParams(const tag_CONNECTION_STARTUP* startup)
{
    if (startup->cbSize() != tag_CONNECTION_STARTUP::kSize)
        return QVERR_STARTUP_SIZE;
    if (startup->b[tag_CONNECTION_STARTUP::kServerNameOffset] == 0)
        return QVERR_BAD_PARAMETER;
    return QV_OK;
}

QByteArray CopyClearUserName(const QByteArray& loginName)
{
    const qsizetype slash = loginName.lastIndexOf('\\');
    if (slash >= 0)
        return loginName.mid(slash + 1);
    const qsizetype at = loginName.indexOf('@');
    return at >= 0 ? loginName.left(at) : loginName;
}

// ---------------------------------------------------------------------------------------------
// Plain framing

size_t CTcpSendReceive::SendBytes(CTransportTcp& t, const uint8_t* bytes, size_t len)
{
    size_t sent = 0;
    while (sent < len) {
        const ssize_t n = ::send(t.m_socket, bytes + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        sent += size_t(n);
    }
    return sent;
}

// Receives exactly `len` bytes. Gives up when the transport closes, the peer closes, or the request's
// deadline passes; the last case leaves 0x8000000A in the error and gives the socket up, because
// whatever the server still sends for this request would be taken for the next one's reply.
size_t CTcpSendReceive::ReceiveBytes(CTransportTcp& t, uint8_t* area, size_t len)
{
    size_t got = 0;
    while (got < len) {
        if (t.m_closing)
            return 0;
        // The socket's receive time-out is one slice, so a blocked receive comes back to look for a
        // close and at the deadline without a poll before every read.
        const ssize_t n = ::recv(t.m_socket, area + got, len - got, 0);
        if (n > 0) {
            got += size_t(n);
            if (got == len)
                break;
        } else if (n == 0) {
            return 0;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            qWarning("recv failed: %s", strerror(errno));
            return 0;
        }
        // Checked after every read: a server that sends a packet a few bytes at a time is held to
        // the deadline as well.
        if (std::chrono::steady_clock::now() >= t.m_deadline) {
            t.m_error = QVERR_NO_ANSWER;
            t.abandonSocket();
            return 0;
        }
    }
    return got;
}

bool CTcpSendReceive::_Transmit(CTransportTcp& t)
{
    const uint8_t* bytes = t.m_sendPtr;
    const uint32_t len = t.m_sendLength;
    t.m_sendPtr = nullptr;
    t.m_sendLength = 0;
    if (SendBytes(t, bytes, len) != len) {
        t.m_error = QVERR_CONNECTION_BROKEN;
        return false;
    }
    return true;
}

bool CTcpSendReceive::_Receive(CTransportTcp& t)
{
    uint8_t* area = t.m_receivePtr;
    const uint32_t capacity = t.m_receiveCapacity;
    for (;;) {
        if (!t.m_packetMode) {
            if (ReceiveBytes(t, area, t.m_receiveLength) != t.m_receiveLength) {
                if (t.m_error == 0)
                    t.m_error = QVERR_CONNECTION_BROKEN;
                return false;
            }
            return true;
        }
        if (capacity < TRequestPacket::kSize || ReceiveBytes(t, area, TRequestPacket::kHeaderSize) != TRequestPacket::kHeaderSize) {
            if (t.m_error == 0)
                t.m_error = QVERR_CONNECTION_BROKEN;
            return false;
        }
        size_t rest = TRequestPacket::kDataSize;
        uint8_t options = area[48];
        if (options & PKT_OPT_LONG_REPLY) {
            options &= uint8_t(~PKT_OPT_LONG_REPLY);
            area[48] = options;
            rest = wire::u16(area, 62);
            // A long reply larger than the area is refused: nothing is written beyond it and the
            // connection, now out of step, is given up.
            if (rest > capacity - TRequestPacket::kHeaderSize) {
                qWarning("reply of %zu data bytes does not fit the reply area, connection dropped", rest);
                t.m_error = QVERR_CONNECTION_BROKEN;
                return false;
            }
        }
        if (rest && ReceiveBytes(t, area + TRequestPacket::kHeaderSize, rest) != rest) {
            if (t.m_error == 0)
                t.m_error = QVERR_CONNECTION_BROKEN;
            return false;
        }
        t.m_receiveLength = uint32_t(TRequestPacket::kHeaderSize + rest);
        if (options & PKT_OPT_EVENT) {
            t.deliverEvent(area, t.m_receiveLength);
            continue;  // the caller gets the next packet
        }
        return true;
    }
}

bool CTcpSendReceive::_ReceiveNotification(CTransportTcp& t)
{
    t.startDeadline();
    uint8_t packet[TRequestPacket::kSize];
    if (ReceiveBytes(t, packet, sizeof packet) != sizeof packet)
        return false;
    if (packet[48] & PKT_OPT_EVENT)
        t.deliverEvent(packet, sizeof packet);
    return true;  // anything else (a reply nobody waits for any more) is dropped
}

// ---------------------------------------------------------------------------------------------

void SLFileDescr::setApiHandle(CApiHandle* h)
{
    m_ApiHandle = h;
    m_retainedHandle = h ? h->weak_from_this().lock() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CTransportTcp

CTransportTcp::CTransportTcp() : m_framing(std::make_unique<CTcpSendReceive>()) {}

CTransportTcp::~CTransportTcp()
{
    CloseConnection();
    if (m_adoptedSocket >= 0)
        ::close(m_adoptedSocket);
}

void CTransportTcp::adoptNextSocket(int fd)
{
    if (m_adoptedSocket >= 0)
        ::close(m_adoptedSocket);
    m_adoptedSocket = fd;
}

uint32_t CTransportTcp::cryptAlgorithm() const
{
    return m_security ? m_security->cryptAlgorithm : 0;
}

uint32_t CTransportTcp::OpenConnection(const tag_CONNECTION_STARTUP* startup)
{
    if (m_threadRunning)
        CloseConnection();
    m_startup = *startup;
    const uint32_t rc = _OpenConnection();
    if (m_socket >= 0) {
        m_closing = false;
        m_connected = true;
        m_threadRunning = true;
        m_thread = std::thread([this] {
            Run();
            m_threadRunning = false;
            std::lock_guard lk(m_region);
            m_cv.notify_all();
        });
    }
    return rc;
}

uint32_t CTransportTcp::_OpenConnection()
{
    if (const uint32_t rc = CheckStartupParams(&m_startup))
        return rc;
    m_serverAddress = 0;
    const size_t nameLen = wire::textLength(m_startup.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset,
                                            tag_CONNECTION_STARTUP::kServerNameWidth);
    const QByteArray rawName(reinterpret_cast<const char*>(m_startup.b.data()) + tag_CONNECTION_STARTUP::kServerNameOffset,
                             qsizetype(nameLen));
    m_serverName = HostResolver::fromMacRoman(rawName);
    m_port = m_startup.nPort();
    if (m_startup.lIP() != 0) {
        m_serverAddress = uint32_t(m_startup.lIP());
    } else {
        QString address, realm;
        if (!GetHostAndRealmByName(m_serverName, address, realm))
            return QVERR_CANNOT_CONNECT;
        in_addr a{};
        if (::inet_pton(AF_INET, address.toLatin1().constData(), &a) != 1)
            return QVERR_CANNOT_CONNECT;
        m_serverAddress = a.s_addr;
        m_kdcHost = address;
        m_realm = realm;
    }
    return ConnectServer();
}

uint32_t CTransportTcp::ConnectServer()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_adoptedSocket >= 0) {
        const int fd = std::exchange(m_adoptedSocket, -1);
        const timeval slice{0, kPollSliceMs * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
        m_socket = fd;
        return QV_OK;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QVERR_CANNOT_CONNECT;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(m_port));
    addr.sin_addr.s_addr = m_serverAddress;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, 5000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            rc = 0;
    }
    if (rc != 0) {
        ::close(fd);
        _CloseConnection();
        return QVERR_CANNOT_CONNECT;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval slice{0, kPollSliceMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    m_socket = fd;
    return QV_OK;
}

void CTransportTcp::_CloseConnection()
{
    m_callback = nullptr;
    if (m_socket >= 0) {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = -1;
    }
    m_error = 0;
}

uint32_t CTransportTcp::CloseConnection()
{
    m_connected = false;
    m_notification.set(nullptr);
    m_chatNotification.set(nullptr);
    {
        std::lock_guard lk(m_region);
        m_closing = true;
        m_cv.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    // A caller still inside a direct request leaves within one poll slice of seeing the close.
    std::lock_guard socket(m_socketUse);
    _CloseConnection();
    {
        // Open files retain their request handle, which retains this transport.
        std::lock_guard lk(m_registryLock);
        m_registry.clear();
    }
    return 0;
}

uint32_t CTransportTcp::RegisterNotification(IApiNotification* receiver)
{
    m_notification.set(receiver);
    return 0;
}

uint32_t CTransportTcp::RegisterChatNotification(IApiNotification* receiver)
{
    m_chatNotification.set(receiver);
    return 0;
}

std::shared_ptr<SLFileDescr> CTransportTcp::CreateFileDescriptor()
{
    std::lock_guard lk(m_registryLock);
    auto d = std::make_shared<SLFileDescr>();
    m_registry.push_back(d);
    return d;
}

void CTransportTcp::ReleaseFileDescriptor(const std::shared_ptr<SLFileDescr>& descr)
{
    if (!descr)
        return;
    std::lock_guard lk(m_registryLock);
    m_registry.erase(std::remove(m_registry.begin(), m_registry.end(), descr), m_registry.end());
}

size_t CTransportTcp::fileDescriptorCount()
{
    std::lock_guard lk(m_registryLock);
    return m_registry.size();
}

// Keeps the event for the connection thread, whichever thread received it.
void CTransportTcp::deliverEvent(const uint8_t* packet, size_t len)
{
    std::array<uint8_t, TRequestPacket::kSize> copy{};
    std::memcpy(copy.data(), packet, std::min(len, TRequestPacket::kSize));
    {
        std::lock_guard kept(m_eventLock);
        m_keptEvents.push_back(copy);
        m_eventsKept = true;
    }
    std::lock_guard lk(m_region);
    m_cv.notify_all();
}

// On the connection thread, outside any request and without a lock of the transport.
void CTransportTcp::deliverKeptEvents()
{
    while (!m_closing) {
        std::array<uint8_t, TRequestPacket::kSize> packet;
        {
            std::lock_guard kept(m_eventLock);
            if (m_keptEvents.empty()) {
                m_eventsKept = false;
                return;
            }
            packet = m_keptEvents.front();
            m_keptEvents.pop_front();
        }
        // Receivers read a 592-byte record from offset 64: hand them a zero-filled area of full size.
        uint8_t area[kEventAreaSize] = {};
        std::memcpy(area, packet.data(), packet.size());
        // The record count is a field of folder events only; in a chat event those bytes are text.
        if (wire::u32(area, TRequestPacket::kHeaderSize) == 43) {
            m_chatNotification.deliver(area + TRequestPacket::kHeaderSize);
            continue;
        }
        if (wire::u32(area, TRequestPacket::kHeaderSize + 264) > TServerEvent::kMaxRecords)
            wire::put32(area, TRequestPacket::kHeaderSize + 264, TServerEvent::kMaxRecords);
        m_notification.deliver(area);
    }
}

void CTransportTcp::startDeadline()
{
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
}

// Called by whoever uses the socket when a request ran out of time: nothing more is read from this
// socket, and the connection thread reopens the connection.
void CTransportTcp::abandonSocket()
{
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

// ---------------------------------------------------------------------------------------------
// The connection thread

void CTransportTcp::Run()
{
    for (;;) {
        if (m_eventsKept)
            deliverKeptEvents();
        Handover kind;
        {
            std::unique_lock lk(m_region);
            m_threadState |= kThreadWaiting;
            m_cv.wait_for(lk, 250ms, [this] {
                return m_pending != Handover::None || m_closing || m_brokenByCaller || m_eventsKept;
            });
            m_threadState &= ~kThreadWaiting;
            kind = m_pending;
            if (m_closing) {
                if (kind != Handover::None) {
                    m_pending = Handover::None;
                    m_postedError = QVERR_CONNECTION_BROKEN;
                    m_postedSerial = m_requestSerial;
                    m_cv.notify_all();
                }
                return;
            }
        }
        if (kind == Handover::None) {
            if (m_brokenByCaller.exchange(false)) {
                if (!HandleCloseEvent())
                    return;
                continue;
            }
            if (m_loginBusy)
                continue;
            bool closed = false;
            {
                std::unique_lock socket(m_socketUse, std::try_to_lock);
                if (!socket.owns_lock())
                    continue;  // a caller is using the socket right now
                int waiting = 0;
                pollfd p{m_socket, POLLIN, 0};
                if (::ioctl(m_socket, FIONREAD, &waiting) == 0 && waiting > 0)
                    closed = !m_framing->_ReceiveNotification(*this);
                else if (::poll(&p, 1, 0) == 1 && ::ioctl(m_socket, FIONREAD, &waiting) == 0 && waiting == 0)
                    closed = true;
            }
            if (closed && !HandleCloseEvent())
                return;
            continue;
        }
        if (!serveHandover())
            return;
    }
}

// Serves one hand-over and posts its result. False when the thread must end.
bool CTransportTcp::serveHandover()
{
    m_error = 0;
    startDeadline();
    if (m_callback) {
        m_callback->Execute();
        m_callback = nullptr;
    } else if (m_sendPtr) {
        if (m_sendLength != 0)
            m_framing->_Transmit(*this);
        if (m_receivePtr && m_receiveCapacity != 0 && m_error == 0)
            m_framing->_Receive(*this);
    } else if (m_receivePtr) {
        m_framing->_Receive(*this);
    }
    const uint32_t error = m_error;
    {
        std::lock_guard lk(m_region);
        m_pending = Handover::None;
        m_sendPtr = nullptr;
        m_receivePtr = nullptr;
        m_postedError = error;
        m_postedSerial = m_requestSerial;
        m_cv.notify_all();
    }
    if (error == QVERR_CONNECTION_BROKEN || error == QVERR_NO_ANSWER)
        return HandleCloseEvent();
    return true;
}

uint32_t CTransportTcp::handOver(Handover kind, const uint8_t* send, uint32_t sendLen, uint8_t* recv, uint32_t recvLen,
                                 bool packetMode, CTransportTcpExecCallback* callback, bool sliced, uint32_t* received)
{
    std::lock_guard serial(m_handoverLock);
    std::unique_lock lk(m_region);
    if (!m_connected || !m_threadRunning)
        return QVERR_NOT_CONNECTED;
    m_packetMode = packetMode;
    m_sendPtr = send;
    m_sendLength = sendLen;
    m_receivePtr = recv;
    m_receiveCapacity = recvLen;
    m_receiveLength = packetMode ? 0 : recvLen;
    m_callback = callback;
    m_pending = kind;
    const uint64_t mine = ++m_requestSerial;
    m_cv.notify_all();
    for (;;) {
        const bool posted = m_cv.wait_for(lk, sliced ? 5000ms : 1000ms, [&] {
            return m_postedSerial >= mine || !m_threadRunning;
        });
        if (m_postedSerial >= mine) {
            if (received)
                *received = m_receiveLength;  // still this caller's: the next hand-over waits for the lock
            return m_connected ? m_postedError : QVERR_CONNECTION_BROKEN;
        }
        if (posted || !m_threadRunning) {
            // The thread ended without taking the hand-over.
            m_pending = Handover::None;
            m_callback = nullptr;
            return QVERR_CONNECTION_BROKEN;
        }
        // Still busy with this request (a long receive): wait another slice.
    }
}

uint32_t CTransportTcp::Transmit(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyCapacity,
                                 uint32_t* received)
{
    if (received)
        *received = 0;
    if (!m_connected)
        return QVERR_NOT_CONNECTED;
    if (!request)
        return QVERR_BAD_PARAMETER;
    if (GuiThreadRequests::enabled() && requestLength >= 34) {
        const QByteArray what = QByteArray("request what=") + QByteArray::number(wire::u16(request, 30)) +
                                " function=" + QByteArray::number(wire::u16(request, 32));
        GuiThreadRequests::check(what.constData());
    }
    {
        // When the connection thread is idle the caller does the transfer itself: handing it over
        // would cost two thread switches per round trip.
        std::lock_guard serial(m_handoverLock);
        std::unique_lock socket(m_socketUse, std::try_to_lock);
        if (socket.owns_lock()) {
            if (!m_connected || !m_threadRunning || m_closing)
                return QVERR_NOT_CONNECTED;
            // The socket was given up and the connection thread has yet to reopen it.
            if (m_brokenByCaller)
                return QVERR_CONNECTION_BROKEN;
            return transmitDirect(request, requestLength, reply, replyCapacity, received);
        }
    }
    return handOver(Handover::Packet, request, requestLength, reply, replyCapacity, true, nullptr, true, received);
}

// Runs with the hand-over lock and the socket held. Events that arrive before the reply are kept for
// the connection thread; a broken or timed-out connection is handed to it to reopen.
uint32_t CTransportTcp::transmitDirect(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                       uint32_t replyCapacity, uint32_t* received)
{
    const uint32_t sent = SendData(request, requestLength, reply, replyCapacity, received);
    const uint32_t error = m_closing ? QVERR_CONNECTION_BROKEN : sent;
    if ((error == QVERR_CONNECTION_BROKEN || error == QVERR_NO_ANSWER) && !m_closing) {
        std::lock_guard lk(m_region);
        m_brokenByCaller = true;
        m_cv.notify_all();
    }
    return error;
}

uint32_t CTransportTcp::SendData(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyCapacity,
                                 uint32_t* received)
{
    if (received)
        *received = 0;
    if (!m_connected)
        return QVERR_NOT_CONNECTED;
    m_packetMode = true;
    m_error = 0;
    startDeadline();
    m_sendPtr = request;
    m_sendLength = requestLength;
    m_receivePtr = reply;
    m_receiveCapacity = replyCapacity;
    m_receiveLength = 0;
    if (request && !m_framing->_Transmit(*this)) {
        m_sendPtr = nullptr;
        m_receivePtr = nullptr;
        return m_error;
    }
    if (reply && replyCapacity != 0 && m_framing->_Receive(*this) && received)
        *received = m_receiveLength;
    m_sendPtr = nullptr;
    m_sendLength = 0;
    m_receivePtr = nullptr;
    m_receiveCapacity = 0;
    return m_error;
}

uint32_t CTransportTcp::ContextSwitch(CTransportTcpExecCallback* callback)
{
    if (!m_connected)
        return QVERR_NOT_CONNECTED;
    GuiThreadRequests::check("transfer on the connection thread");
    return handOver(Handover::Callback, nullptr, 0, nullptr, 0, true, callback, false);
}

bool CTransportTcp::_TransmitBuffer(const uint8_t* bytes, uint32_t len)
{
    if (m_socket < 0)
        return false;
    return handOver(Handover::Raw, bytes, len, nullptr, 0, false, nullptr, false) == 0;
}

bool CTransportTcp::_ReceiveBuffer(uint8_t* area, uint32_t len)
{
    if (m_socket < 0)
        return false;
    return handOver(Handover::Raw, nullptr, 0, area, len, false, nullptr, false) == 0;
}

uint32_t CTransportTcp::_SendData(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength)
{
    m_packetMode = false;
    m_error = 0;
    startDeadline();
    if (request) {
        m_sendPtr = request;
        m_sendLength = requestLength;
        if (!m_framing->_Transmit(*this))
            return QVERR_CONNECTION_BROKEN;
    }
    if (reply) {
        m_receivePtr = reply;
        m_receiveLength = replyLength;
        m_receiveCapacity = replyLength;
        const bool ok = m_framing->_Receive(*this);
        m_receivePtr = nullptr;
        if (!ok)
            return QVERR_CONNECTION_BROKEN;
    }
    return QV_OK;
}

bool CTransportTcp::_ReceiveMsg(uint8_t* area, uint32_t capacity, uint32_t* outLength, bool direct)
{
    uint8_t lenBytes[4];
    const bool gotLength = direct ? _SendData(nullptr, 0, lenBytes, 4) == 0 : _ReceiveBuffer(lenBytes, 4);
    if (!gotLength)
        return false;
    const uint32_t len = wire::u32(lenBytes, 0);
    *outLength = len;
    // A token larger than the buffer cannot be taken; the exchange fails without writing beyond it.
    if (len > capacity)
        return false;
    if (len == 0)
        return true;
    return direct ? _SendData(nullptr, 0, area, len) == 0 : _ReceiveBuffer(area, len);
}

// Reopening on the connection thread. False when the transport was closed and the thread must end.
bool CTransportTcp::HandleCloseEvent()
{
    deliverKeptEvents();  // they came before the break
    std::lock_guard socket(m_socketUse);
    if (!m_connected || m_closing)
        return false;
    m_connected = false;
    {
        // A hand-over queued while the connection went down fails now instead of waiting for the reopen.
        std::lock_guard lk(m_region);
        if (m_pending != Handover::None) {
            m_pending = Handover::None;
            m_callback = nullptr;
            m_postedError = QVERR_CONNECTION_BROKEN;
            m_postedSerial = m_requestSerial;
            m_cv.notify_all();
        }
    }

    uint8_t event[kEventAreaSize] = {};
    wire::put32(event, TRequestPacket::kHeaderSize, 20);
    m_notification.deliver(event);
    m_chatNotification.deliver(event + TRequestPacket::kHeaderSize);

    int delayMs = m_reopenDelayMs;
    for (;;) {
        _CloseConnection();
        {
            std::lock_guard lk(m_region);
            m_framing = std::make_unique<CTcpSendReceive>();
        }
        if (m_closing)
            return false;
        if (_OpenConnection() != QV_OK) {
            std::unique_lock lk(m_region);
            if (m_cv.wait_for(lk, std::chrono::milliseconds(delayMs), [this] { return m_closing.load(); }))
                return false;
            delayMs = nextReopenDelayMs(delayMs);
            continue;
        }
        if (m_startup.dwFlags() & STARTUP_CONNECT_ONLY)
            break;
        tag_SLLoginResponse reply;
        const uint32_t rc = _AuthenticateAgain(&m_loginData, &reply, true);
        if (rc == QVERR_CONNECTION_BROKEN) {
            std::unique_lock lk(m_region);
            if (m_cv.wait_for(lk, std::chrono::milliseconds(delayMs), [this] { return m_closing.load(); }))
                return false;
            delayMs = nextReopenDelayMs(delayMs);
            continue;
        }
        if (rc == QV_OK) {
            wire::put16(event, 68, reply.UpdateVIntern());
            wire::put16(event, 70, reply.ProofVIntern());
            wire::put16(event, 72, reply.ScutelVIntern());
            wire::put16(event, 74, reply.MobileVIntern());
        }
        wire::put32(event, TRequestPacket::kHeaderSize, 21);
        // The receivers may send requests as soon as they hear of event 21.
        m_connected = true;
        m_notification.deliver(event);
        break;
    }
    if (m_startup.dwFlags() & STARTUP_EVENT21_ON_REOPEN) {
        wire::put32(event, TRequestPacket::kHeaderSize, 21);
        m_connected = true;
        m_notification.deliver(event);
    }
    // A caller that saw this same break while the reopen waited for the socket needs no second reopen.
    m_brokenByCaller = false;
    m_connected = true;
    return true;
}
