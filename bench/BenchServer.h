// The development server of a benchmark: in this process, on a loopback port, with the user anna.
#pragma once

#include "DevServer/DevServer.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QTemporaryDir>

#include <cstdio>

namespace bench {

inline constexpr int32_t kUserId = 2;

struct Server
{
    QTemporaryDir dir;
    DevServer server{dir.path()};

    // Starts the server with its user; says why on stderr when it cannot.
    bool start(const QString& displayName = {})
    {
        server.setDiscoveryPort(-1);
        DevUser user;
        user.id = kUserId;
        user.login = QStringLiteral("anna");
        user.displayName = displayName;
        user.password = QStringLiteral("s3cret");
        server.config().users.append(user);
        QString error;
        if (server.start(0, &error))
            return true;
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return false;
    }
};

// The floor the drivers measure against: `count` minimal round trips (server information, one
// 576-byte packet each way) through a logged-on handle; false when one fails.
inline bool minimalRoundTrips(CApiHandle* handle, long count)
{
    TFWInfoRec info;
    for (long i = 0; i < count; ++i) {
        SLGetServerInfo(handle, &info, TFWInfoRec::kSize);
        if (info.VIntern() == 0)
            return false;
    }
    return true;
}

}  // namespace bench
