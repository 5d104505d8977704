#pragma once
// The search for servers on the local network: the request datagram the client sends, the answer a
// server gives, read byte by byte within its length, one accepted answer and the list of them. It
// stands apart from the search and its dialog so that answers can be read (and fuzzed) without them.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ServerBroadcast {

inline constexpr uint32_t kMagic = 0xDEAFFEED;
inline constexpr uint16_t kPort = 7564;
inline constexpr size_t kRequestSize = 143;
inline constexpr size_t kMagicOffset = 0, kVInternOffset = 4, kVInternAgainOffset = 8;
// Servers of this internal version or older are not offered.
inline constexpr int16_t kNewestRefusedVIntern = 2610;

// The 143-byte request: the magic, the client's internal version twice, zeros.
QByteArray makeRequest(uint32_t clientVIntern);

}  // namespace ServerBroadcast

// A server's answer (45 bytes, little-endian).
struct tag_UdpServerResponse
{
    static constexpr size_t kSize = 45;
    static constexpr size_t kSignatureOffset = 0, kFlagsOffset = 4, kVersionOffset = 8, kVInternOffset = 12;
    static constexpr size_t kServerNameOffset = 14, kServerNameWidth = 31;

    uint32_t signature = 0;
    uint32_t flags = 0;
    int32_t version = 0;
    uint16_t vIntern = 0;
    // The name's bytes: up to the first zero byte within its field, or the whole field.
    QByteArray serverName;

    // False, leaving `out` alone, when fewer than 45 bytes came; bytes beyond the 45 are not read.
    static bool parse(const uint8_t* data, size_t size, tag_UdpServerResponse& out);
};

// One answer as the search keeps it.
class CServerBroadcastItem
{
public:
    CServerBroadcastItem() = default;
    // The answer's fields; the name decoded as UTF-8.
    explicit CServerBroadcastItem(const tag_UdpServerResponse& answer);

    int32_t signature() const { return mSignature; }
    void setSignature(int32_t value) { mSignature = value; }
    int32_t flags() const { return mFlags; }
    void setFlags(int32_t value) { mFlags = value; }
    int32_t version() const { return mVersion; }
    void setVersion(int32_t value) { mVersion = value; }
    int16_t vIntern() const { return mVIntern; }
    void setVIntern(int16_t value) { mVIntern = value; }
    QString serverName() const { return mServerName; }

    // Whether the server is new enough to be offered.
    bool isRecentEnough() const { return mVIntern > ServerBroadcast::kNewestRefusedVIntern; }

private:
    int32_t mSignature = 0;
    int32_t mFlags = 0;
    int32_t mVersion = 0;
    int16_t mVIntern = 0;
    QString mServerName;
};

// The accepted answers of one search, in order of their names (without regard to case).
class CServerBroadcastEntries
{
public:
    // False, changing nothing, when a server of that name is listed already.
    bool addItem(const CServerBroadcastItem& item);
    // A datagram as it came: added when it is a whole answer of a server that is new enough and not
    // listed yet. Answers whether the list changed.
    bool addAnswer(const uint8_t* data, size_t size);
    const QList<CServerBroadcastItem>& all() const { return m_items; }
    // The entries whose names contain the text, in order; every entry for an empty text.
    QList<CServerBroadcastItem> matching(const QString& text) const { return matching(m_items, text); }
    static QList<CServerBroadcastItem> matching(const QList<CServerBroadcastItem>& items, const QString& text);

    // Equal names without regard to case.
    static bool sameServer(const CServerBroadcastItem& a, const CServerBroadcastItem& b);
    // The name contains the text, without regard to case.
    static bool containsText(const CServerBroadcastItem& item, const QString& text);

private:
    QList<CServerBroadcastItem> m_items;
};

Q_DECLARE_METATYPE(CServerBroadcastItem)
