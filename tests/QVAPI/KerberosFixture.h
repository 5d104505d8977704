#pragma once
// Shared by the Kerberos and wrapping tests: a test realm with its key distribution centre, login data
// for a transport, and a probe request that tells how the server saw the session and its last frame.
#include "QVAPI/connection/GssapiClient.h"
#include "QVAPI/connection/TransportTcp.h"
#include "support/TestKdc.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cstring>

// Starts the realm's centre with the users anna and bernd (password "s3cret"), carla (a password with
// an umlaut) and the server's service "host/127.0.0.1", and points the client at it. Skips the test when the centre is not installed.
#define START_TEST_REALM(kdc)                                                                                       \
    do {                                                                                                            \
        const QString missing_ = TestKdc::missingPrograms();                                                        \
        if (!missing_.isEmpty())                                                                                    \
            GTEST_SKIP() << "needs a Heimdal key distribution centre (Debian package heimdal-kdc); missing: "        \
                         << missing_.toStdString();                                                                 \
        QString error_;                                                                                             \
        ASSERT_TRUE((kdc).start({{QStringLiteral("anna"), QStringLiteral("s3cret")},                                \
                                 {QStringLiteral("bernd"), QStringLiteral("s3cret")},                               \
                                 {QStringLiteral("carla"), QString::fromUtf8("p\xc3\xa4sswort")},                  \
                                 {QStringLiteral("host/127.0.0.1"), QString()}},                                    \
                                &error_))                                                                           \
            << error_.toStdString();                                                                                \
        kerberos::setKdcPort((kdc).port());                                                                         \
    } while (0)

// Gives the centre's port back when a test ends.
struct KdcPortScope
{
    ~KdcPortScope() { kerberos::setKdcPort(88); }
};

inline tag_SLLOGINFO kerberosLoginInfo(const char* user, const char* password, bool kerberos)
{
    tag_SLLOGINFO info;
    wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, user, std::strlen(user));
    wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, password,
                  std::strlen(password));
    info.setCUseKerberos(kerberos ? 1 : 0);
    return info;
}

// What the server tells about the session that sent the probe.
struct ProbeAnswer
{
    uint32_t rc = 0;
    bool kerberos = false;
    uint16_t frameOverhead = 0;
    uint16_t framePlainLength = 0;
    int32_t userId = 0;
};

constexpr uint16_t kProbeWhat = 250;

inline void installProbe(DevServer& server)
{
    server.registerHandler(kProbeWhat, [](DevSession& s, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(s, request, reply);
        wire::put32(reply.Data(), 0, s.kerberos ? 1 : 0);
        wire::put16(reply.Data(), 4, s.lastFrameOverhead);
        wire::put16(reply.Data(), 6, s.lastFramePlainLength);
        wire::put32(reply.Data(), 8, uint32_t(s.userId));
        s.sendReply(reply);
    });
}

inline ProbeAnswer probe(CTransportTcp& t)
{
    TRequestPacket packet;
    packet.setWhat(kProbeWhat);
    ProbeAnswer a;
    a.rc = t.Transmit(packet.bytes(), TRequestPacket::kSize, packet.bytes(), TRequestPacket::kSize);
    a.kerberos = wire::u32(packet.Data(), 0) != 0;
    a.frameOverhead = wire::u16(packet.Data(), 4);
    a.framePlainLength = wire::u16(packet.Data(), 6);
    a.userId = wire::i32(packet.Data(), 8);
    return a;
}
