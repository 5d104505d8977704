#pragma once
// Stand-in for a remote call between two programs of the same machine: one request and its reply
// over TCP on 127.0.0.1, each carried as a frame of a 4-byte big-endian length and that many bytes.
// Both sides refuse a frame longer than their limit before they read it; the server takes one request
// per connection, answers it and closes.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QTcpServer;

namespace RequestLink {

constexpr int kHeaderSize = 4;

// The payload with its length in front; a null QByteArray for a payload larger than 4 GiB - 1.
QByteArray frame(const QByteArray& payload);

// Collects the bytes of one frame as they arrive. The buffer grows with the bytes received, never
// with the length the header announces.
class FrameReader
{
public:
    explicit FrameReader(qint64 maxPayload) : m_max(maxPayload) {}

    // Takes received bytes; false once the stream is broken (the header announces more than the
    // limit, or bytes follow the complete frame).
    bool append(const char* data, qint64 size);
    bool append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }
    bool failed() const { return m_failed; }
    bool complete() const { return m_complete; }
    // The payload of the complete frame; nothing before it is complete.
    std::optional<QByteArray> payload() const;

private:
    qint64 m_max;
    QByteArray m_buffer;
    qint64 m_expected = -1;
    bool m_complete = false;
    bool m_failed = false;
};

}  // namespace RequestLink

// Serves requests on 127.0.0.1: every complete request goes to the handler on the server's thread,
// one at a time, and the handler's result is the reply.
class LinkServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QByteArray& request)>;
    struct Limits
    {
        qint64 maxRequest = 64 * 1024 * 1024;
        int maxConnections = 8;  // further connections are closed at once
        int idleMs = 60 * 1000;  // a connection whose request is not complete by then is closed
    };

    LinkServer(Handler handler, Limits limits, QObject* parent = nullptr);
    ~LinkServer() override;

    // Listens on 127.0.0.1 (port 0 picks a free one); false with the reason when it cannot.
    bool listen(uint16_t port, QString* error = nullptr);
    uint16_t port() const;
    void close();

private:
    void accept();

    Handler m_handler;
    Limits m_limits;
    QTcpServer* m_server;
    int m_open = 0;
};

// The calling side; blocks the calling thread.
namespace LinkClient {

enum class Outcome {
    Answered,      // the reply is complete
    NotReachable,  // nobody accepted the connection
    Broken,        // the connection broke, the reply was malformed or too long, or it came too late
};

struct Timeouts
{
    int connectMs = 5000;
    int replyMs = 10 * 60 * 1000;
};

Outcome call(uint16_t port, const QByteArray& request, QByteArray& reply, qint64 maxReply, const Timeouts& timeouts);

}  // namespace LinkClient
