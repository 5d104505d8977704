// The reply, refusals and a request's texts for the handlers of users, server values and system
// records.
#include "DevServer/SystemRequests.h"
#include "DevServer/ClientPaths.h"
#include "QVAPI/remote/SendRec.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kRefused = 0xFFFF;

}  // namespace

namespace DevSystemRequests {
TRequestPacket startReply(DevSession& session, const TRequestPacket& request)
{
    TRequestPacket reply(DevServer::kMaxRequestData);
    beginReply(session, request, reply);
    return reply;
}

// Reply data; more than a plain packet holds travels as a long reply.
void setReplyData(TRequestPacket& reply, const QByteArray& data)
{
    const size_t n = std::min<size_t>(size_t(data.size()), reply.dataCapacity());
    std::memcpy(reply.Data(), data.constData(), n);
    if (n > TRequestPacket::kDataSize) {
        reply.setOptions(uint8_t(reply.Options() | PKT_OPT_LONG_REPLY));
        reply.setDataSize(uint16_t(n));
    }
}

void refuse(DevSession& session, const TRequestPacket& request, const QString& why)
{
    session.server().log(QStringLiteral("session %1: What %2 FuncNr %3 refused: %4")
                             .arg(session.id()).arg(request.What()).arg(request.FuncNr()).arg(why));
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(kRefused);
    reply.setAnzahl(kRefused);
    session.sendReply(reply);
}

bool requireLogon(DevSession& session, const TRequestPacket& request)
{
    if (session.loggedOn)
        return true;
    refuse(session, request, QStringLiteral("not logged on"));
    return false;
}

// A NUL-terminated text in the request's data area from `offset`; nothing when it has no NUL there.
std::optional<QByteArray> dataText(const TRequestPacket& request, size_t offset)
{
    const size_t limit = (request.Options() & PKT_OPT_LONG_REQUEST) ? request.DataSize() : TRequestPacket::kDataSize;
    if (offset >= limit)
        return std::nullopt;
    const void* end = std::memchr(request.Data() + offset, 0, limit - offset);
    if (!end)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(request.Data()) + offset,
                      qsizetype(static_cast<const uint8_t*>(end) - (request.Data() + offset)));
}

// The text under a tag of a tagged-string area at `offset` of the bytes (the reader closes the
// area's end, so it works on a copy).
QByteArray tagText(QByteArray bytes, size_t offset, size_t size, uint8_t tag)
{
    if (offset + size > size_t(bytes.size()))
        return {};
    return QByteArray(_getstrbyid(reinterpret_cast<uint8_t*>(bytes.data()) + offset, size, tag));
}

std::optional<QString> existingFolder(DevSession& session, const QByteArray& bytes)
{
    const auto local = clientLocalPath(session.server().store(), bytes, session.cwd);
    if (local && QFileInfo(*local).isDir())
        return local;
    return std::nullopt;
}

}  // namespace DevSystemRequests
