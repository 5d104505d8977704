// Reading an archive request's data, the reply and the caller's rights.
#include "DevServer/ArchiveRequests.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/Archives.h"
#include "DevServer/ClientPaths.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace DevArchives;

namespace DevArchiveRequests {

// Data bytes the request brought: a plain request has 512, a long one `DataSize`.
size_t receivedData(const TRequestPacket& r)
{
    const size_t n = (r.Options() & PKT_OPT_LONG_REQUEST) ? r.DataSize() : TRequestPacket::kDataSize;
    return std::min(n, r.dataCapacity());
}

// The NUL-terminated text at data+offset, never read beyond the bytes received nor `limit` bytes.
QByteArray requestText(const TRequestPacket& r, size_t offset, size_t limit)
{
    const size_t end = std::min(receivedData(r), offset + limit);
    if (offset >= end)
        return {};
    const size_t n = wire::textLength(r.Data(), offset, end - offset);
    return QByteArray(reinterpret_cast<const char*>(r.Data()) + offset, qsizetype(n));
}

QByteArray requestBytes(const TRequestPacket& r, size_t offset, size_t len)
{
    const size_t end = std::min(receivedData(r), offset + len);
    if (offset >= end)
        return {};
    return QByteArray(reinterpret_cast<const char*>(r.Data()) + offset, qsizetype(end - offset));
}


// Sends the reply with the data: a long reply when it does not fit the 512 data bytes.
void sendWithData(DevSession& s, TRequestPacket& reply, const QByteArray& data)
{
    const size_t n = std::min<size_t>(size_t(data.size()), DevServer::kMaxRequestData);
    std::memcpy(reply.Data(), data.constData(), n);
    if (n > TRequestPacket::kDataSize) {
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(uint16_t(n));
    }
    s.sendReply(reply);
}

void logFor(DevSession& s, const QString& text)
{
    s.server().log(QStringLiteral("session %1: %2").arg(s.id()).arg(text));
}

// Answers a request of a session that is not logged on with a failure.
bool loggedOn(DevSession& s, const TRequestPacket& request)
{
    if (s.loggedOn)
        return true;
    logFor(s, QStringLiteral("What %1 FuncNr %2 before the login refused").arg(request.What()).arg(request.FuncNr()));
    Reply r(s, request);
    r.p.setStatus(kFailed);
    r.p.setPos(-1);
    s.sendReply(r.p);
    return false;
}

// The existing local file or folder a path names, in whichever spelling it arrived; relative paths
// start at the working directory.
std::optional<QString> resolve(DevSession& s, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    DevStore& store = s.server().store();
    for (const QString& text : clientPathReadings(bytes)) {
        const auto local = store.localPath(text, s.cwd);
        if (local && QFileInfo::exists(*local))
            return local;
    }
    return std::nullopt;
}

std::optional<QString> resolveFolder(DevSession& s, const QByteArray& bytes)
{
    auto local = resolve(s, bytes);
    if (local && !QFileInfo(*local).isDir())
        return std::nullopt;
    return local;
}

// Another user's personal folder is closed to a session.
// Whether the session holds the rights (0: reading) on the folder.
bool mayUse(DevSession& s, const QString& local, uint32_t needed)
{
    if (!DevArchiveRights::allows(s.server().store(), s.userId, local, needed)) {
        logFor(s, QStringLiteral("access to %1 refused").arg(s.server().store().serverPath(local)));
        return false;
    }
    return true;
}

// Folders that are never deleted: the share, the archive root, the user folders and a personal folder.
bool isProtected(DevStore& store, const QString& local)
{
    for (const QString& p : {store.sysPath(30), store.sysPath(31), store.sysPath(31) + QStringLiteral("user")}) {
        const auto l = store.localPath(p);
        if (l && samePath(*l, local))
            return true;
    }
    const auto owner = store.personalFolderOwner(local);
    if (owner) {
        const auto own = store.localPath(store.userFolder(*owner));
        if (own && samePath(*own, local))
            return true;
    }
    return false;
}

// The 430-byte record a request carries at data+0 (`length` bytes sent, the rest zero).
QByteArray requestRecord(const TRequestPacket& req, size_t length)
{
    QByteArray record = requestBytes(req, 0, std::min<size_t>(length, kRecordSize));
    record.append(kRecordSize - record.size(), '\0');
    return record;
}

}  // namespace DevArchiveRequests
