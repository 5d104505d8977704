#include "Platform/RequestLink.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <limits>

namespace RequestLink {

QByteArray frame(const QByteArray& payload)
{
    if (quint64(payload.size()) > std::numeric_limits<quint32>::max())
        return QByteArray();
    QByteArray out(kHeaderSize, '\0');
    qToBigEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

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
        if (m_expected > m_max) {
            m_failed = true;
            return false;
        }
    }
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

}  // namespace RequestLink

LinkServer::LinkServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LinkServer::accept);
}

LinkServer::~LinkServer() = default;

bool LinkServer::listen(uint16_t port, QString* error)
{
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

uint16_t LinkServer::port() const
{
    return m_server->serverPort();
}

void LinkServer::close()
{
    m_server->close();
}

void LinkServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_open >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        auto reader = std::make_shared<RequestLink::FrameReader>(m_limits.maxRequest);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start(m_limits.idleMs);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader, idle] {
            if (reader->complete())
                return;  // the request is being answered; anything more breaks the stream anyway
            if (!reader->append(socket->readAll())) {
                socket->abort();
                return;
            }
            if (!reader->complete())
                return;
            idle->stop();
            const QByteArray reply = RequestLink::frame(m_handler(*reader->payload()));
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }
}

namespace LinkClient {

Outcome call(uint16_t port, const QByteArray& request, QByteArray& reply, qint64 maxReply, const Timeouts& timeouts)
{
    const QByteArray framed = RequestLink::frame(request);
    if (framed.isNull())
        return Outcome::Broken;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeouts.connectMs))
        return Outcome::NotReachable;

    const QDeadlineTimer deadline(timeouts.replyMs);
    socket.write(framed);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))) || deadline.hasExpired())
            return Outcome::Broken;

    RequestLink::FrameReader reader(maxReply);
    while (!reader.complete()) {
        if (socket.bytesAvailable() == 0
            && (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))))
            return Outcome::Broken;
        if (!reader.append(socket.readAll()))
            return Outcome::Broken;
    }
    reply = *reader.payload();
    return Outcome::Answered;
}

}  // namespace LinkClient
