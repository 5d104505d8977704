#include "Client/ServerBroadcastItem.h"

#include "Platform/WireBytes.h"

#include <algorithm>

namespace ServerBroadcast {

QByteArray makeRequest(uint32_t clientVIntern)
{
    QByteArray request(qsizetype(kRequestSize), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(request.data());
    wire::put32(bytes, kMagicOffset, kMagic);
    wire::put32(bytes, kVInternOffset, clientVIntern);
    wire::put32(bytes, kVInternAgainOffset, clientVIntern);
    return request;
}

}  // namespace ServerBroadcast

bool tag_UdpServerResponse::parse(const uint8_t* data, size_t size, tag_UdpServerResponse& out)
{
    if (!data || size < kSize)
        return false;
    out.signature = wire::u32(data, kSignatureOffset);
    out.flags = wire::u32(data, kFlagsOffset);
    out.version = wire::i32(data, kVersionOffset);
    out.vIntern = wire::u16(data, kVInternOffset);
    const size_t length = wire::textLength(data, kServerNameOffset, kServerNameWidth);
    out.serverName = QByteArray(reinterpret_cast<const char*>(data + kServerNameOffset), qsizetype(length));
    return true;
}

CServerBroadcastItem::CServerBroadcastItem(const tag_UdpServerResponse& answer)
    : mSignature(int32_t(answer.signature)),
      mFlags(int32_t(answer.flags)),
      mVersion(answer.version),
      mVIntern(int16_t(answer.vIntern)),
      mServerName(QString::fromUtf8(answer.serverName))
{
}

// ---- CServerBroadcastEntries -----------------------------------------------------------------------

bool CServerBroadcastEntries::sameServer(const CServerBroadcastItem& a, const CServerBroadcastItem& b)
{
    return a.serverName().compare(b.serverName(), Qt::CaseInsensitive) == 0;
}

bool CServerBroadcastEntries::containsText(const CServerBroadcastItem& item, const QString& text)
{
    return item.serverName().contains(text, Qt::CaseInsensitive);
}

bool CServerBroadcastEntries::addItem(const CServerBroadcastItem& item)
{
    for (const CServerBroadcastItem& listed : m_items)
        if (sameServer(listed, item))
            return false;
    m_items.append(item);
    std::stable_sort(m_items.begin(), m_items.end(), [](const CServerBroadcastItem& a, const CServerBroadcastItem& b) {
        return a.serverName().compare(b.serverName(), Qt::CaseInsensitive) < 0;
    });
    return true;
}

QList<CServerBroadcastItem> CServerBroadcastEntries::matching(const QList<CServerBroadcastItem>& items,
                                                              const QString& text)
{
    if (text.isEmpty())
        return items;
    QList<CServerBroadcastItem> found;
    for (const CServerBroadcastItem& item : items)
        if (containsText(item, text))
            found.append(item);
    return found;
}

bool CServerBroadcastEntries::addAnswer(const uint8_t* data, size_t size)
{
    tag_UdpServerResponse answer;
    if (!tag_UdpServerResponse::parse(data, size, answer))
        return false;
    const CServerBroadcastItem item(answer);
    return item.isRecentEnough() && addItem(item);
}
