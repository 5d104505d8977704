#pragma once
// The client's one TCP connection to the server: a connection thread of its own performs every send
// and receive, callers on any thread hand requests over and wait for the reply, pushed events go to
// registered receivers, and a lost connection is reopened and logged in again by itself.
//
// Requests. One request is in flight at a time. A caller whose request finds the connection thread
// idle sends and receives on its own thread; otherwise the connection thread does it for him. Every
// request has one deadline (the reply time-out) for its whole reply: when it passes, the caller gets
// 0x8000000A and the connection is broken and reopened, so that a reply that comes late, or the rest
// of a packet, never reaches the next caller.
//
// Events. Receivers are called on the connection thread only, one event at a time and in the order the
// events arrived, with no lock of the transport held and never from inside a request, so the thread
// that delivers holds no request handle's lock. An event that arrives while a caller waits for its
// reply is kept and delivered by the connection thread once that request is over. Receivers must not
// call the transport synchronously nor wait for a request handle's lock: they copy what they need and
// hand it on. Registering another receiver, or none, waits for a delivery in flight.
#include "Platform/IntrusivePtr.h"
#include "QVAPI/connection/ApiNotification.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CTransportTcp;
class CConnectionSecurity;
class CApiHandle;

// Base of every transport: the reference count, the socket and the server name.
class CTransportBase
{
public:
    CTransportBase() = default;
    virtual ~CTransportBase();
    CTransportBase(const CTransportBase&) = delete;
    CTransportBase& operator=(const CTransportBase&) = delete;

    int32_t AddRef() { return ++m_refCount; }
    int32_t Release()
    {
        const int32_t n = --m_refCount;
        if (n == 0)
            delete this;
        return n;
    }
    static uint32_t CheckStartupParams(const tag_CONNECTION_STARTUP* startup);

protected:
    std::atomic<int32_t> m_refCount{1};
    int m_socket = -1;
    int m_adoptedSocket = -1;
    QString m_serverName;
};

// Work run on the connection thread (stream reads).
class CTransportTcpExecCallback
{
public:
    virtual ~CTransportTcpExecCallback() = default;
    virtual void Execute() = 0;
};

// The packet framing in force; replaced as a whole (plain after a reopen, wrapping after a login
// that chose crypt algorithm 16).
class CTcpSendReceive
{
public:
    virtual ~CTcpSendReceive() = default;
    virtual bool _Transmit(CTransportTcp& t);
    virtual bool _Receive(CTransportTcp& t);
    virtual bool _ReceiveNotification(CTransportTcp& t);

    static size_t SendBytes(CTransportTcp& t, const uint8_t* bytes, size_t len);
    static size_t ReceiveBytes(CTransportTcp& t, uint8_t* area, size_t len);
};

// One open server file or directory search, or a local file.
class SLFileDescr
{
public:
    static constexpr int32_t kBufferSize = 1968;

    int32_t fileDescr() const { return m_FileDescr; }
    void setFileDescr(int32_t fd) { m_FileDescr = fd; }
    // The request handle the file was opened on; null for a local file. A handle owned by a shared
    // pointer is retained, so a file still open at logoff stays safe to call (its calls then fail).
    CApiHandle* apiHandle() const { return m_ApiHandle; }
    void setApiHandle(CApiHandle* h);
    uint8_t* buffer() { return m_Buffer; }
    int32_t bufferSize() const { return m_BufferSize; }
    void setBufferSize(int32_t n) { m_BufferSize = n; }
    int32_t bytesInBuffer() const { return m_BytesInBuffer; }
    void setBytesInBuffer(int32_t n) { m_BytesInBuffer = n; }
    // Set when a flush fails or the server does not take all of it; the close then reports failure.
    bool writeFailed() const { return m_WriteFailed; }
    void setWriteFailed() { m_WriteFailed = true; }

private:
    int32_t m_FileDescr = -1;
    CApiHandle* m_ApiHandle = nullptr;
    std::shared_ptr<CApiHandle> m_retainedHandle;
    uint8_t m_Buffer[kBufferSize] = {};
    int32_t m_BufferSize = kBufferSize;
    int32_t m_BytesInBuffer = 0;
    bool m_WriteFailed = false;
};

class CTransportTcp : public CTransportBase
{
public:
    // Bytes an event record is read from: receivers read 592 bytes from packet offset 64.
    static constexpr size_t kEventAreaSize = 2624;

    CTransportTcp();
    ~CTransportTcp() override;

    uint32_t OpenConnection(const tag_CONNECTION_STARTUP* startup);
    uint32_t CloseConnection();

    // A request through the connection thread. `replyCapacity` is the whole reply area: a reply that
    // does not fit is never written beyond it.
    // `received` (optional) gets the bytes the reply brought: header and data as they came.
    uint32_t Transmit(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyCapacity,
                      uint32_t* received = nullptr);
    // Send and receive on the calling thread, for work that already runs on the connection thread.
    uint32_t SendData(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyCapacity,
                      uint32_t* received = nullptr);
    uint32_t ContextSwitch(CTransportTcpExecCallback* callback);

    // Both wait for a delivery in flight to the receiver they replace.
    uint32_t RegisterNotification(IApiNotification* receiver);
    uint32_t RegisterChatNotification(IApiNotification* receiver);

    std::shared_ptr<SLFileDescr> CreateFileDescriptor();
    void ReleaseFileDescriptor(const std::shared_ptr<SLFileDescr>& descr);
    size_t fileDescriptorCount();

    // The login on an open transport, from the caller's thread.
    uint32_t Authenticate(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply);

    bool isConnected() const { return m_connected; }
    const tag_CONNECTION_STARTUP& startupRecord() const { return m_startup; }
    const QString& realm() const { return m_realm; }
    const QString& kdcHost() const { return m_kdcHost; }
    uint32_t cryptAlgorithm() const;

    // How long a request may wait for its whole reply before it is given up (the caller then gets
    // 0x8000000A and the connection is reopened). Tests shorten it.
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
    // First pause between two reopen attempts; it doubles up to kMaxReopenDelayMs (a longer first
    // pause stays as it is).
    void setReopenDelayMs(int ms) { m_reopenDelayMs = ms; }
    // The pauses stay short: a server that is back is found again within seconds, while a loopback
    // or local-network connect attempt to one that is still away costs next to nothing.
    static constexpr int kMaxReopenDelayMs = 2000;
    static int nextReopenDelayMs(int delayMs);
    // Asks for sealing in an NTLM login's negotiate message. Logins keep the plain flags, which cannot
    // wrap packets; tests of the sealing ask for it.
    void setNtlmSealRequest(bool seal) { m_ntlmSeal = seal; }
    // The next connection is this connected stream socket (the transport takes it over) instead of a
    // new one to the server: the fuzz targets feed a socket pair without using a loopback port.
    void adoptNextSocket(int fd);

private:
    friend class CTcpSendReceive;
    friend class CTcpSendReceiveCrypt;
    friend class CConnectionBaseCrypt;
    friend class CTransportLogin;

    enum class Handover { None, Packet, Raw, Callback, Stop };

    uint32_t _OpenConnection();
    uint32_t ConnectServer();
    void _CloseConnection();
    void Run();
    bool HandleCloseEvent();
    void deliverEvent(const uint8_t* packet, size_t len);
    void deliverKeptEvents();
    void startDeadline();
    void abandonSocket();
    bool serveHandover();
    uint32_t handOver(Handover kind, const uint8_t* send, uint32_t sendLen, uint8_t* recv, uint32_t recvLen,
                      bool packetMode, CTransportTcpExecCallback* callback, bool sliced, uint32_t* received = nullptr);
    bool waitReadable(int timeoutMs);
    uint32_t transmitDirect(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyCapacity,
                            uint32_t* received);

    // Raw transfers for the login.
    bool _TransmitBuffer(const uint8_t* bytes, uint32_t len);
    bool _ReceiveBuffer(uint8_t* area, uint32_t len);
    bool _ReceiveMsg(uint8_t* area, uint32_t capacity, uint32_t* outLength, bool direct);
    uint32_t _SendData(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength);
    uint32_t _AuthenticateAgain(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply, bool direct);
    uint32_t runLogin(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply, bool direct);

    // The hand-over fields, guarded by the critical region (m_region) for callers on other threads.
    std::unique_ptr<CConnectionSecurity> m_security;
    uint32_t m_sendLength = 0;
    uint32_t m_receiveLength = 0;  // after a receive: the bytes received
    uint32_t m_receiveCapacity = 0;
    uint32_t m_error = 0;
    const uint8_t* m_sendPtr = nullptr;
    uint8_t* m_receivePtr = nullptr;
    CTransportTcpExecCallback* m_callback = nullptr;
    bool m_packetMode = false;
    std::atomic<bool> m_loginBusy{false};
    uint32_t m_serverAddress = 0;  // IPv4, network byte order
    int32_t m_port = 0;
    QString m_kdcHost;
    QString m_realm;
    std::mutex m_region;
    std::mutex m_registryLock;
    std::vector<std::shared_ptr<SLFileDescr>> m_registry;
    NotificationSlot m_notification;
    NotificationSlot m_chatNotification;
    // Events received inside a request, for the connection thread to deliver.
    std::mutex m_eventLock;
    std::deque<std::array<uint8_t, TRequestPacket::kSize>> m_keptEvents;
    std::atomic<bool> m_eventsKept{false};
    std::chrono::steady_clock::time_point m_deadline;
    tag_CONNECTION_STARTUP m_startup;
    std::unique_ptr<CTcpSendReceive> m_framing;
    std::thread m_thread;
    std::atomic<bool> m_connected{false};
    std::atomic<uint32_t> m_threadState{0};
    tag_SLLOGINFO m_loginData;

    // The request and reply "queues": one hand-over at a time, numbered so that a late answer never
    // reaches another caller.
    std::mutex m_handoverLock;  // serialises callers
    // Whoever reads or writes the socket outside a hand-over holds this: the idle connection thread
    // polling for events, a caller sending its request itself, the reopen.
    std::mutex m_socketUse;
    std::atomic<bool> m_brokenByCaller{false};
    std::condition_variable m_cv;
    Handover m_pending = Handover::None;
    uint64_t m_postedSerial = 0;
    uint64_t m_requestSerial = 0;
    uint32_t m_postedError = 0;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_threadRunning{false};
    int m_replyTimeoutMs = 60000;
    int m_reopenDelayMs = 1000;
    bool m_ntlmSeal = false;
};

// Copies the part of a login name that the server is told: after the last backslash, or up to the
// first "@", or the whole name.
QByteArray CopyClearUserName(const QByteArray& loginName);
