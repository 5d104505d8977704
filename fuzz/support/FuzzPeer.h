#pragma once
// A scripted server for the client's transport: a loopback listener that a connect-only transport
// opens its connection to. The target writes what the "server" says on the server's end and closes
// it; the client then reads those bytes through its own framing, exactly as from a real server.
#include "QVAPI/connection/TransportTcp.h"

#include <cstddef>
#include <cstdint>

class FuzzPeer
{
public:
    FuzzPeer() = default;
    ~FuzzPeer();
    FuzzPeer(const FuzzPeer&) = delete;
    FuzzPeer& operator=(const FuzzPeer&) = delete;

    // Opens the transport (connect-only) to a fresh listener and keeps the server's end. The listener
    // is closed at once, so that a reopen after a broken connection finds nobody and gives up fast.
    bool connect(CTransportTcp& transport);
    // Writes as much of the bytes as the socket takes without waiting, then ends the server's sending.
    void say(const uint8_t* data, size_t size);

private:
    int m_fd = -1;
};
