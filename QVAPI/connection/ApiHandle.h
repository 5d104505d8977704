#pragma once
// The per-session request context every remote call works on: the request and reply packets with
// their extensions, the recursive lock held for a whole call, the connection, the version numbers the
// server reported and the cached server information. It is also the first receiver of server events.
#include "Platform/IntrusivePtr.h"
#include "QVAPI/connection/ApiNotification.h"
#include "QVAPI/connection/ConnectionOwner.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/connection/TransportTcp.h"

#include <QString>

#include <memory>
#include <mutex>

class CApiAccount;

class CApiHandle : public IApiNotification, public IConnectionOwner, public std::enable_shared_from_this<CApiHandle>
{
public:
    static constexpr size_t kExtraBufSize = 8192;
    static constexpr size_t kDataAreaSize = TRequestPacket::kDataSize + kExtraBufSize;  // 8704

    CApiHandle();
    ~CApiHandle() override;

    CTransportTcp* getConnection() const override { return m_pConnection.get(); }
    void setConnection(CTransportTcp* connection);

    std::recursive_mutex& getLock() { return m_Lock; }
    void lock() { m_Lock.lock(); }
    void unlock() { m_Lock.unlock(); }

    IApiNotification* notification() const { return m_Notification.receiver(); }
    // Waits for a delivery in flight to the receiver it replaces.
    void setNotification(IApiNotification* receiver) { m_Notification.set(receiver); }
    bool notificationProc(const uint8_t* packet) override;

    // The request frame. The request persists between calls: a fill writes only the fields it names.
    TRequestPacket& req() { return m_ReqPacket; }
    TRequestPacket& rev() { return m_RevPacket; }
    const TRequestPacket& rev() const { return m_RevPacket; }
    // `What`, `FuncNr`, `Options` = 0.
    void basicFill(uint16_t what, uint16_t funcNr);
    // `Options` 0, `UID` echo, `What`, `FuncNr`, and `Status`, `Flags`, `ExtFlags`, `GID`, `Anzahl`,
    // `Pos`, `Offset` = 0 (`Pos` as given).
    void fullFill(uint16_t what, uint16_t funcNr, int32_t pos = 0);
    void echoUID() { m_ReqPacket.setUID(m_RevPacket.UID()); }
    // Sends the request (576 bytes, or 64 + `DataSize` for a long request) and receives the reply
    // into the reply packet. Returns the connection's code; 0x80000006 without a connection.
    uint32_t transmit();
    // Data bytes the last reply brought (512 for a plain reply, `DataSize` for a long one); 0 after a
    // failed exchange.
    size_t replyDataLength() const { return m_revDataLength; }
    // Records how many bytes the last reply brought (header included), from whichever path received it.
    void noteReplyReceived(uint32_t received);
    // Marks the request long with `dataSize` data bytes (up to 8704).
    bool setLongRequest(size_t dataSize);

    uint16_t m_UpdateVIntern = 0;
    uint16_t m_ProofVIntern = 0;
    uint16_t m_ScutelVIntern = 0;
    uint16_t m_MobileVIntern = 0;
    TFWInfoRec dctlInfoRec;
    bool fIpx = false;

private:
    TRequestPacket m_ReqPacket{kDataAreaSize};
    TRequestPacket m_RevPacket{kDataAreaSize};
    IntrusivePtr<CTransportTcp> m_pConnection;
    size_t m_revDataLength = 0;
    std::recursive_mutex m_Lock;
    NotificationSlot m_Notification;
};

using CApiHandlePtr = std::shared_ptr<CApiHandle>;

// Reads a server file as a stream on the connection thread.
class CTransportTcpExecRead : public CTransportTcpExecCallback
{
public:
    CTransportTcpExecRead(CApiHandle* handle, uint8_t* destination, int32_t remaining, std::shared_ptr<SLFileDescr> file)
        : m_handle(handle), m_dest(destination), m_remaining(remaining), m_file(std::move(file))
    {
    }
    void Execute() override;
    uint32_t resultCode() const { return m_result; }
    int32_t total() const { return m_total; }

private:
    bool takeChunk(uint32_t n);

    CApiHandle* m_handle;
    uint8_t* m_dest;
    int32_t m_remaining;
    uint32_t m_result = 0;
    int32_t m_total = 0;
    std::shared_ptr<SLFileDescr> m_file;
};

// A property opened on the server: its handle there and the request handle it was opened on, which is
// retained when a shared pointer owns it, so that a descriptor still open at logoff stays safe to call.
struct PropertyDescriptor
{
    uint32_t serverHandle = 0;
    CApiHandle* apiHandle = nullptr;
    std::shared_ptr<CApiHandle> retainedHandle = apiHandle ? apiHandle->weak_from_this().lock() : nullptr;
};

// Reads a property as a stream on the connection thread; in string mode chunks end with a NUL.
class CTransportTcpExecProperty : public CTransportTcpExecCallback
{
public:
    CTransportTcpExecProperty(CApiHandle* handle, uint8_t* destination, int32_t remaining, const PropertyDescriptor* property,
                              uint32_t propertyNumber, bool stringMode)
        : m_handle(handle), m_dest(destination), m_remaining(remaining), m_property(property),
          m_propertyNumber(propertyNumber), m_stringMode(stringMode)
    {
    }
    void Execute() override;
    uint32_t resultCode() const { return m_result; }
    int32_t total() const { return m_total; }

private:
    uint32_t takeChunk(bool dropTerminator);

    CApiHandle* m_handle;
    uint8_t* m_dest;
    int32_t m_remaining;
    uint32_t m_result = 0;
    int32_t m_total = 0;
    const PropertyDescriptor* m_property;
    uint32_t m_propertyNumber;
    bool m_stringMode;
};

// Process-wide entry points of the remote API.
int32_t SLGetApiVersion();
uint16_t SLGetUpdateVIntern(const CApiHandle* handle);
uint32_t SLGetLastError();
