#pragma once
// Stand-in for a remote call between two programs of the same machine: one request and its reply
// over a local socket, each carried as a frame of a 4-byte big-endian length
// and that many bytes. Both ends learn the other's credentials from the kernel and decide whether to
// go on: the server greets every connection with a one-byte frame (ready, busy or denied) before it
// reads anything, so that a caller learns of a full or refused slot before it sends its request.
// Both sides refuse a frame longer than their limit before they read it; the server takes one request
// per connection, answers it and closes.
//
// A link name that begins with a slash is the path of a socket file; any other name is one in the
// abstract namespace, which has no owner: whoever binds a name there first holds it.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLocalServer;

namespace RequestLink {

constexpr int kHeaderSize = 4;

// The greeting's one byte.
constexpr char kReady = 'R';
constexpr char kBusy = 'B';
constexpr char kDenied = 'D';

inline bool isPath(const QString& linkName) { return linkName.startsWith(u'/'); }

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

// Who is at the other end of a connected local socket, as the kernel saw it when the connection was
// made (for a listener: when it began to listen).
struct PeerCredentials
{
    int64_t pid = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
};
std::optional<PeerCredentials> peerCredentials(qintptr socketDescriptor);

using PeerFilter = std::function<bool(const PeerCredentials&)>;

}  // namespace RequestLink

// Serves requests on a local socket: every complete request goes to the handler on the server's
// thread, one at a time, and the handler's result is the reply.
class LinkServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QByteArray& request)>;
    struct Limits
    {
        qint64 maxRequest = 64 * 1024 * 1024;
        int connectionsPerPeer = 4;  // open connections of one user; more are greeted busy and closed
        int idleMs = 5000;           // a connection whose request makes no progress for so long is closed
    };

    // Peers that `allowed` refuses (everybody when it is empty) are greeted denied and closed.
    LinkServer(Handler handler, Limits limits, RequestLink::PeerFilter allowed = {}, QObject* parent = nullptr);
    ~LinkServer() override;

    // Listens on the name (a socket file, or an abstract name); false with the reason when it cannot
    // (the name is taken, say).
    bool listen(const QString& name, QString* error = nullptr);
    QString name() const;
    void close();

private:
    void accept();

    Handler m_handler;
    Limits m_limits;
    RequestLink::PeerFilter m_allowed;
    QLocalServer* m_server;
    QHash<uint32_t, int> m_open;  // open connections by the peer's user id
};

// The calling side; blocks the calling thread.
namespace LinkClient {

enum class Outcome {
    Answered,      // the reply is complete
    NotReachable,  // nobody listens on the name
    WrongPeer,     // the listener is not who the caller accepts: nothing was sent
    Busy,          // the server has no free slot for the caller now: nothing was sent
    Denied,        // the server does not serve the caller: nothing was sent
    Broken,        // the connection broke, the reply was malformed or too long, or it came too late
};

struct Timeouts
{
    int connectMs = 5000;
    int replyMs = 10 * 60 * 1000;  // from the connection to the complete reply, the greeting included
};

// Sends the request only to a listener that `server` accepts (any listener when it is empty).
Outcome call(const QString& name, const QByteArray& request, QByteArray& reply, qint64 maxReply,
             const Timeouts& timeouts, const RequestLink::PeerFilter& server = {});

}  // namespace LinkClient
