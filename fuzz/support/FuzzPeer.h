#pragma once
// A scripted server for the client's transport: the other end of a socket pair that a connect-only
// transport takes as its connection. The target writes what the "server" says on the server's end and
// ends it; the client then reads those bytes through its own framing, exactly as from a real server.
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

    // Opens the transport (connect-only) on one end of a fresh socket pair and keeps the other.
    bool connect(CTransportTcp& transport);
    // Writes as much of the bytes as the socket takes without waiting, then ends the server's sending.
    void say(const uint8_t* data, size_t size);

private:
    int m_fd = -1;
};
