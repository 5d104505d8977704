#pragma once
// Answers the client's search for servers on the local network: a UDP socket on 127.0.0.1 that takes
// the 143-byte request (magic 0xDEAFFEED first) and sends back one 45-byte answer per configured
// entry (ServerConfig::discoveryAnswersOrOwn). Anything else is logged and ignored.
#include "DevServer/ServerConfig.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

class DevServer;

class DevDiscovery
{
public:
    static constexpr size_t kRequestSize = 143;
    static constexpr size_t kAnswerSize = 45;
    static constexpr uint32_t kMagic = 0xDEAFFEED;

    explicit DevDiscovery(DevServer& server);
    ~DevDiscovery();
    DevDiscovery(const DevDiscovery&) = delete;
    DevDiscovery& operator=(const DevDiscovery&) = delete;

    // Binds 127.0.0.1:port (0 picks a free one) and answers on a thread of its own.
    bool start(uint16_t port, QString* error);
    void stop();
    // The bound port; 0 when not answering.
    uint16_t port() const { return m_port; }

    // The answer datagram: signature (the magic), flags 0, version, internal version, and the name as
    // UTF-8 in 31 bytes (cut at a whole character, zero-filled).
    static QByteArray answer(const DevDiscoveryAnswer& entry);

private:
    void run();

    DevServer& m_server;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
