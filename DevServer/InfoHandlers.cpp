// Server information (`What` 80).
#include "DevServer/DevServer.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/Handlers.h"
#include "QVAPI/foundation/ServerStrings.h"

namespace {

// Builds one fixed-size record from the server's configuration and sends its bytes as the reply;
// the request is used only to begin that reply.
void answerServerInfo(DevSession& session, TRequestPacket& request)
{
    const ServerConfig& cfg = session.server().config();
    TFWInfoRec info;
    // The version goes in with its lowest part first: revision, minor and major in bytes 0 to 2.
    info.b[0] = uint8_t(cfg.versionRevision);
    info.b[1] = cfg.versionMinor;
    info.b[2] = cfg.versionMajor;
    info.setVIntern(cfg.vIntern);
    // Both counters take the number of configured users, not of users logged in.
    info.setUsers(uint16_t(cfg.users.size()));
    info.setUserCount(uint16_t(cfg.users.size()));
    // The server keeps its name as a server text: code page 850 with the euro sign as 0x7F.
    const QByteArray name = StringCustom::cStringUsingDOSLatinEncoding(cfg.name);
    // The limit handed over is one byte less than the width of the field.
    wire::putText(info.b.data(), TFWInfoRec::kServerNameOffset, TFWInfoRec::kServerNameWidth - 1, name.constData(),
                  size_t(name.size()));

    TRequestPacket reply;
    beginReply(session, request, reply);
    std::memcpy(reply.Data(), info.b.data(), TFWInfoRec::kSize);
    session.sendReply(reply);
}

}  // namespace

void installInfoHandlers(DevServer& server)
{
    server.registerHandler(op::ServerInfo, answerServerInfo);
}
