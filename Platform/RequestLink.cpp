/*
 * Carries one request and one reply per connection over a local socket, each as a frame with its
 * length in front. The server asks the kernel who connected, sends a one-byte greeting frame and,
 * if that was kReady, gathers the request in a FrameReader, runs the handler and closes after the
 * reply. The client blocks through the matching steps: connect, check the server's credentials,
 * read the greeting, send, read the reply. m_open counts the accepted connections of each user id,
 * from the greeting until the socket disconnects, to hold the limit per peer.
 */
#include "Platform/RequestLink.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <limits>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace RequestLink {

QByteArray frame(const QByteArray& payload)
{
    // The length has to fit 32 bits. A payload too large gives a null array, which callers can
    // tell from the frame of an empty payload, since that still has its header.
    if (quint64(payload.size()) > std::numeric_limits<quint32>::max())
        return QByteArray();
    QByteArray out(kHeaderSize, '\0');
    qToBigEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

// Takes the stream in pieces of whatever size. m_buffer first gathers the header and is then
// cleared and used again for the payload; a negative m_expected means that the header is not
// complete yet. A failure is final: later calls return false as well.
bool FrameReader::append(const char* data, qint64 size)
{
    if (m_failed)
        return false;
    if (size <= 0)
        return true;
    if (m_complete) {
        m_failed = true;
        return false;
    }
    if (m_expected < 0) {
        const qint64 headerPart = std::min<qint64>(size, kHeaderSize - m_buffer.size());
        m_buffer.append(data, headerPart);
        data += headerPart;
        size -= headerPart;
        if (m_buffer.size() < kHeaderSize)
            return true;
        m_expected = qFromBigEndian<quint32>(m_buffer.constData());
        m_buffer.clear();
        // Checked before any payload is stored, so a huge announced length cannot make the buffer
        // grow.
        if (m_expected > m_max) {
            m_failed = true;
            return false;
        }
    }
    // Bytes beyond the announced length break the stream: with 10 expected and 8 held, 3 more fail
    // because only 2 are left. An announced length of 0 passes with size 0 and completes the frame
    // below.
    if (size > m_expected - m_buffer.size()) {
        m_failed = true;
        return false;
    }
    m_buffer.append(data, size);
    m_complete = m_buffer.size() == m_expected;
    return true;
}

std::optional<QByteArray> FrameReader::payload() const
{
    if (!m_complete || m_failed)
        return std::nullopt;
    return m_buffer;
}

std::optional<PeerCredentials> peerCredentials(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

namespace {

// Bytes that the kernel holds for the socket and the socket object has not read yet.
int unreadBytes(qintptr socketDescriptor)
{
    int count = 0;
    // A failed query counts as 0 bytes, so the idle timer then sees no progress and ends the
    // connection.
    return socketDescriptor >= 0 && ::ioctl(int(socketDescriptor), FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace

}  // namespace RequestLink

LinkServer::LinkServer(Handler handler, Limits limits, RequestLink::PeerFilter allowed, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler)),
      m_limits(limits),
      m_allowed(std::move(allowed)),
      m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &LinkServer::accept);
}

LinkServer::~LinkServer() = default;

bool LinkServer::listen(const QString& name, QString* error)
{
    // A socket file is bound in place, so that a name that is taken stays taken; who may reach it is
    // the folder's matter.
    m_server->setSocketOptions(RequestLink::isPath(name) ? QLocalServer::NoOptions : QLocalServer::AbstractNamespaceOption);
    if (m_server->listen(name))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

QString LinkServer::name() const
{
    return m_server->isListening() ? m_server->serverName() : QString();
}

void LinkServer::close()
{
    m_server->close();
}

void LinkServer::accept()
{
    using namespace RequestLink;
    // One newConnection signal may stand for several waiting clients, so the queue is emptied each
    // time.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        const std::optional<PeerCredentials> peer = peerCredentials(socket->socketDescriptor());
        char greeting = kReady;
        // A peer whose credentials cannot be read is denied, whether or not a filter is set. The
        // count is looked at only for allowed peers: with a limit of 2 and two connections open,
        // the third is told kBusy.
        if (!peer || (m_allowed && !m_allowed(*peer)))
            greeting = kDenied;
        else if (m_open.value(peer->uid) >= m_limits.connectionsPerPeer)
            greeting = kBusy;
        if (greeting != kReady) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(frame(QByteArray(1, greeting)));
            socket->disconnectFromServer();
            // The greeting may have gone out at once, leaving the socket unconnected already; a
            // second deleteLater does no harm.
            if (socket->state() == QLocalSocket::UnconnectedState)
                socket->deleteLater();
            continue;
        }

        const uint32_t uid = peer->uid;
        ++m_open[uid];
        // Shared by the timer and readyRead lambdas, which outlive this loop pass.
        auto reader = std::make_shared<FrameReader>(m_limits.maxRequest);
        // Ends a connection that makes no progress: a request that stalls, or a reply nobody reads.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(m_limits.idleMs);
        connect(idle, &QTimer::timeout, socket, [socket, idle, reader] {
            // Bytes that came while the handler served another request are progress too.
            if (!reader->complete() && unreadBytes(socket->socketDescriptor()) > 0) {
                idle->start();
                return;
            }
            socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, uid] {
            // A user id with no connection left is removed, so the map does not grow with every
            // user ever seen.
            if (--m_open[uid] <= 0)
                m_open.remove(uid);
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, idle] {
            if (reader->complete())
                return;  // the request is being answered; anything more breaks the stream anyway
            if (!reader->append(socket->readAll())) {
                socket->abort();
                return;
            }
            // Each piece that arrives restarts the idle time, and the last one starts the time
            // allowed for the reply to be taken.
            idle->start();
            if (!reader->complete())
                return;
            // The handler runs inside this slot, so the other connections on this thread wait
            // until it returns.
            const QByteArray reply = frame(m_handler(*reader->payload()));
            socket->write(reply);
            // The socket closes only after the reply's pending bytes are written, whereas abort
            // would drop them.
            socket->disconnectFromServer();
        });
        socket->write(frame(QByteArray(1, kReady)));
        idle->start();
    }
}

namespace LinkClient {

namespace {

// Waits for at least `count` bytes; false when they do not come before the deadline.
bool waitForBytes(QLocalSocket& socket, qint64 count, const QDeadlineTimer& deadline)
{
    // The deadline is shared by successive waits, so each gets only the time left. At least 1 ms
    // is passed, since a negative value would make waitForReadyRead wait without limit.
    while (socket.bytesAvailable() < count)
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
    return true;
}

}  // namespace

Outcome call(const QString& name, const QByteArray& request, QByteArray& reply, qint64 maxReply,
             const Timeouts& timeouts, const RequestLink::PeerFilter& server)
{
    using namespace RequestLink;
    // Framed before connecting, so that a request too large to frame never reaches the server.
    const QByteArray framed = frame(request);
    if (framed.isNull())
        return Outcome::Broken;
    QLocalSocket socket;
    if (!isPath(name))
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeouts.connectMs))
        return Outcome::NotReachable;
    const std::optional<PeerCredentials> peer = peerCredentials(socket.socketDescriptor());
    if (!peer || (server && !server(*peer))) {
        socket.abort();
        return Outcome::WrongPeer;
    }

    // The greeting first: nothing of the request goes to a server that will not read it.
    const QDeadlineTimer deadline(timeouts.replyMs);
    // replyMs covers greeting, request and reply together: of 5000 ms, a greeting that takes 2000
    // leaves 3000 for the rest. Connecting has its own limit.
    if (!waitForBytes(socket, kHeaderSize + 1, deadline))
        return Outcome::Broken;
    // Exactly one payload byte is accepted, which makes at(0) below valid. An announced length of
    // 2 exceeds the reader's maximum, and with a length of 0 the extra byte read is one too many.
    FrameReader greeting(1);
    if (!greeting.append(socket.read(kHeaderSize + 1)) || !greeting.complete())
        return Outcome::Broken;
    switch (greeting.payload()->at(0)) {
    case kReady:
        break;
    case kBusy:
        return Outcome::Busy;
    case kDenied:
        return Outcome::Denied;
    default:
        return Outcome::Broken;
    }

    socket.write(framed);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))) || deadline.hasExpired())
            return Outcome::Broken;

    FrameReader reader(maxReply);
    while (!reader.complete()) {
        // Bytes already buffered are used first, because waitForReadyRead waits for new ones and
        // could time out with the whole reply at hand.
        if (socket.bytesAvailable() == 0 && !waitForBytes(socket, 1, deadline))
            return Outcome::Broken;
        if (!reader.append(socket.readAll()))
            return Outcome::Broken;
    }
    // reply is set only here, so every other outcome leaves the caller's array as it was.
    reply = *reader.payload();
    return Outcome::Answered;
}

}  // namespace LinkClient
