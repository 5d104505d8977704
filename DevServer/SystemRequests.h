#pragma once
// What the handlers of users, server values and system records share: the reply, refusals and
// reading a request's texts.
#include "DevServer/DevServer.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace DevSystemRequests {

TRequestPacket startReply(DevSession& session, const TRequestPacket& request);
// Reply data; more than a plain packet holds travels as a long reply.
void setReplyData(TRequestPacket& reply, const QByteArray& data);
void refuse(DevSession& session, const TRequestPacket& request, const QString& why);
bool requireLogon(DevSession& session, const TRequestPacket& request);
// A NUL-terminated text in the request's data area from `offset`; nothing when it has no NUL there.
std::optional<QByteArray> dataText(const TRequestPacket& request, size_t offset);
// The text under a tag of a tagged-string area at `offset` of the bytes.
QByteArray tagText(QByteArray bytes, size_t offset, size_t size, uint8_t tag);
std::optional<QString> existingFolder(DevSession& session, const QByteArray& bytes);

}  // namespace DevSystemRequests
