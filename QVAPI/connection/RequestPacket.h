#pragma once
// The records exchanged with the server and handed between the layers of a session: the 576-byte
// request and reply packet, the connection start-up record, the login data, the login reply and the
// server information record. All are packed and little-endian; fields are accessed at their offsets.
#include "Platform/WireBytes.h"

#include <array>
#include <cstdint>
#include <vector>

// Result codes of the connection layer.
enum : uint32_t {
    QV_OK = 0,
    QVERR_STARTUP_SIZE = 0x80000001,
    QVERR_BAD_PARAMETER = 0x80000004,
    QVERR_NO_MEMORY = 0x80000005,
    QVERR_NOT_CONNECTED = 0x80000006,
    QVERR_CANNOT_CONNECT = 0x80000007,
    QVERR_CONNECTION_BROKEN = 0x80000009,
    QVERR_NO_ANSWER = 0x8000000A,
    QVERR_INVALID_USER = 0x80000010,
    QVERR_AUTH_FAILED = 0x80000012,
    QVERR_SERVER_TOO_OLD = 0x80000016,
    QVERR_CLIENT_TOO_OLD = 0x80000017,
};

// Packet `Options` bits.
enum : uint8_t {
    PKT_OPT_MARKER = 0x01,
    PKT_OPT_EVENT = 0x02,
    PKT_OPT_STREAM_READ = 0x04,
    PKT_OPT_MORE = 0x08,
    PKT_OPT_LAST = 0x20,
    PKT_OPT_LONG_REQUEST = 0x40,
    PKT_OPT_LONG_REPLY = 0x80,
};

// A request, reply or event packet: the 64-byte header and a data area. A plain packet has 512 data
// bytes (576 in all); a request handle's packet has an extension behind it for long requests and replies.
class TRequestPacket
{
public:
    static constexpr size_t kSize = 576;
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kDataSize = 512;
    static constexpr size_t kWrapOffset = 30;  // bytes from here on travel wrapped

    explicit TRequestPacket(size_t dataCapacity = kDataSize) : m_bytes(kHeaderSize + dataCapacity, 0) {}

    uint8_t* bytes() { return m_bytes.data(); }
    const uint8_t* bytes() const { return m_bytes.data(); }
    uint8_t* Data() { return m_bytes.data() + kHeaderSize; }
    const uint8_t* Data() const { return m_bytes.data() + kHeaderSize; }
    size_t dataCapacity() const { return m_bytes.size() - kHeaderSize; }
    void clear() { std::fill(m_bytes.begin(), m_bytes.end(), 0); }

    uint16_t What() const { return wire::u16(bytes(), 30); }
    void setWhat(uint16_t v) { wire::put16(bytes(), 30, v); }
    uint16_t FuncNr() const { return wire::u16(bytes(), 32); }
    void setFuncNr(uint16_t v) { wire::put16(bytes(), 32, v); }
    uint16_t Status() const { return wire::u16(bytes(), 34); }
    void setStatus(uint16_t v) { wire::put16(bytes(), 34, v); }
    int32_t Flags() const { return wire::i32(bytes(), 36); }
    void setFlags(int32_t v) { wire::put32(bytes(), 36, uint32_t(v)); }
    int32_t ExtFlags() const { return wire::i32(bytes(), 40); }
    void setExtFlags(int32_t v) { wire::put32(bytes(), 40, uint32_t(v)); }
    int32_t GID() const { return wire::i32(bytes(), 44); }
    void setGID(int32_t v) { wire::put32(bytes(), 44, uint32_t(v)); }
    uint8_t Options() const { return bytes()[48]; }
    void setOptions(uint8_t v) { bytes()[48] = v; }
    int32_t UID() const { return wire::i32(bytes(), 49); }
    void setUID(int32_t v) { wire::put32(bytes(), 49, uint32_t(v)); }
    uint16_t Anzahl() const { return wire::u16(bytes(), 53); }
    void setAnzahl(uint16_t v) { wire::put16(bytes(), 53, v); }
    int32_t Pos() const { return wire::i32(bytes(), 55); }
    void setPos(int32_t v) { wire::put32(bytes(), 55, uint32_t(v)); }
    uint16_t Offset() const { return wire::u16(bytes(), 59); }
    void setOffset(uint16_t v) { wire::put16(bytes(), 59, v); }
    uint8_t Reserve1() const { return bytes()[61]; }
    void setReserve1(uint8_t v) { bytes()[61] = v; }
    uint16_t DataSize() const { return wire::u16(bytes(), 62); }
    void setDataSize(uint16_t v) { wire::put16(bytes(), 62, v); }

    // The file-operation view of the data area.
    int32_t ffsHandle() const { return wire::i32(bytes(), 64); }
    void setFfsHandle(int32_t v) { wire::put32(bytes(), 64, uint32_t(v)); }
    int32_t ffs68() const { return wire::i32(bytes(), 68); }  // oflag, size or offs
    void setFfs68(int32_t v) { wire::put32(bytes(), 68, uint32_t(v)); }
    int32_t ffs72() const { return wire::i32(bytes(), 72); }  // shflag, retval or origin
    void setFfs72(int32_t v) { wire::put32(bytes(), 72, uint32_t(v)); }
    int32_t ffsPmode() const { return wire::i32(bytes(), 76); }
    void setFfsPmode(int32_t v) { wire::put32(bytes(), 76, uint32_t(v)); }
    static constexpr size_t kFfsBufOffset = 80;
    static constexpr size_t kFfsBufSize = 490;

    // Bytes this packet occupies on the wire when sent as a request (plain framing).
    size_t requestWireLength() const
    {
        return (Options() & PKT_OPT_LONG_REQUEST) ? kHeaderSize + DataSize() : kSize;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Connection start-up record (881 bytes).
struct tag_CONNECTION_STARTUP
{
    static constexpr size_t kSize = 881;
    std::array<uint8_t, kSize> b{};

    uint32_t dwKey() const { return wire::u32(b.data(), 0); }
    uint16_t cbSize() const { return wire::u16(b.data(), 4); }
    void setCbSize(uint16_t v) { wire::put16(b.data(), 4, v); }
    uint32_t dwFlags() const { return wire::u32(b.data(), 6); }
    void setDwFlags(uint32_t v) { wire::put32(b.data(), 6, v); }
    int32_t lIP() const { return wire::i32(b.data(), 10); }
    void setLIP(int32_t v) { wire::put32(b.data(), 10, uint32_t(v)); }
    int32_t lConnectTimeout() const { return wire::i32(b.data(), 14); }
    void setLConnectTimeout(int32_t v) { wire::put32(b.data(), 14, uint32_t(v)); }
    uint8_t nAdapter() const { return b[18]; }
    uint16_t nPort() const { return wire::u16(b.data(), 19); }
    void setNPort(uint16_t v) { wire::put16(b.data(), 19, v); }
    static constexpr size_t kIPOffset = 21, kIPWidth = 200;
    static constexpr size_t kServerNameOffset = 221, kServerNameWidth = 200;
    static constexpr size_t kUserNameOffset = 421, kUserNameWidth = 80;
    static constexpr size_t kPasswordOffset = 501, kPasswordWidth = 80;
    static constexpr size_t kReserveOffset = 581, kReserveWidth = 300;
};

enum : uint32_t {
    STARTUP_CONNECT_ONLY = 0x01,
    STARTUP_LOGON = 0x02,
    STARTUP_EVENT21_ON_REOPEN = 0x10,
};

// Login data (201 bytes).
struct tag_SLLOGINFO
{
    static constexpr size_t kSize = 201;
    static constexpr size_t kUserOffset = 0, kUserWidth = 100;
    static constexpr size_t kPasswordOffset = 100, kPasswordWidth = 100;
    static constexpr size_t kUseKerberosOffset = 200;
    std::array<uint8_t, kSize> b{};

    uint8_t cUseKerberos() const { return b[kUseKerberosOffset]; }
    void setCUseKerberos(uint8_t v) { b[kUseKerberosOffset] = v; }
};

// Login reply (512 bytes): the data area of the reply to the login request.
struct tag_SLLoginResponse
{
    static constexpr size_t kSize = 512;
    static constexpr size_t kErrorStringOffset = 0, kErrorStringWidth = 40;
    static constexpr size_t kTextOffset = 44, kTextWidth = 400;
    std::array<uint8_t, kSize> b{};

    uint16_t UpdateVIntern() const { return wire::u16(b.data(), 40); }
    void setUpdateVIntern(uint16_t v) { wire::put16(b.data(), 40, v); }
    uint16_t ProofVIntern() const { return wire::u16(b.data(), 42); }
    void setProofVIntern(uint16_t v) { wire::put16(b.data(), 42, v); }
    uint32_t Flags() const { return wire::u32(b.data(), 444); }
    void setFlags(uint32_t v) { wire::put32(b.data(), 444, v); }
    uint16_t ScutelVIntern() const { return wire::u16(b.data(), 448); }
    void setScutelVIntern(uint16_t v) { wire::put16(b.data(), 448, v); }
    uint32_t CryptFlags() const { return wire::u32(b.data(), 450); }
    uint32_t ResponseCode() const { return wire::u32(b.data(), 454); }
    uint16_t MobileVIntern() const { return wire::u16(b.data(), 462); }
    void setMobileVIntern(uint16_t v) { wire::put16(b.data(), 462, v); }
};

// Server information record (218 bytes): the data area of the reply to `What` 80.
struct TFWInfoRec
{
    static constexpr size_t kSize = 218;
    static constexpr size_t kServerNameOffset = 18, kServerNameWidth = 31;
    static constexpr size_t kUsernameOffset = 57, kUsernameWidth = 48;
    std::array<uint8_t, kSize> b{};

    int8_t Rev() const { return int8_t(b[0]); }
    uint8_t Min() const { return b[1]; }
    uint8_t Maj() const { return b[2]; }
    int32_t Version() const { return wire::i32(b.data(), 0); }
    void setVersion(int32_t v) { wire::put32(b.data(), 0, uint32_t(v)); }
    uint16_t VIntern() const { return wire::u16(b.data(), 4); }
    void setVIntern(uint16_t v) { wire::put16(b.data(), 4, v); }
    int32_t Status() const { return wire::i32(b.data(), 6); }
    void setStatus(int32_t v) { wire::put32(b.data(), 6, uint32_t(v)); }
    uint16_t Lines() const { return wire::u16(b.data(), 10); }
    void setLines(uint16_t v) { wire::put16(b.data(), 10, v); }
    uint16_t Users() const { return wire::u16(b.data(), 12); }
    void setUsers(uint16_t v) { wire::put16(b.data(), 12, v); }
    int32_t Tx() const { return wire::i32(b.data(), 49); }
    int32_t Rx() const { return wire::i32(b.data(), 53); }
    uint16_t xxRights() const { return wire::u16(b.data(), 105); }
    uint16_t UserCount() const { return wire::u16(b.data(), 107); }
    void setUserCount(uint16_t v) { wire::put16(b.data(), 107, v); }
};

// Server notification record: what an event packet carries from packet offset 64. Receivers get a
// zero-filled copy of the full 592-byte layout; at most 60 record numbers fit in the 512 data bytes.
struct TServerEvent
{
    static constexpr size_t kSize = 592;
    static constexpr size_t kFolderOffset = 4, kFolderWidth = 260;
    static constexpr size_t kCountOffset = 264, kUnreadOffset = 268, kRecordsOffset = 272;
    static constexpr uint32_t kMaxRecords = 60;
    std::array<uint8_t, kSize> b{};

    int32_t code() const { return wire::i32(b.data(), 0); }
    uint32_t recordCount() const { return wire::u32(b.data(), kCountOffset); }
    uint32_t unreadCount() const { return wire::u32(b.data(), kUnreadOffset); }
    // Record number `i`; 0 beyond the numbers an event's data area can carry.
    uint32_t record(uint32_t i) const { return i < kMaxRecords ? wire::u32(b.data(), kRecordsOffset + 4 * size_t(i)) : 0; }

    // Copies an event's data area (512 bytes), clamping the record count to what it can hold.
    static TServerEvent fromPacketData(const uint8_t* data512)
    {
        TServerEvent e;
        std::memcpy(e.b.data(), data512, TRequestPacket::kDataSize);
        if (e.recordCount() > kMaxRecords)
            wire::put32(e.b.data(), kCountOffset, kMaxRecords);
        return e;
    }
};
