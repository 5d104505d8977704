// What every benchmark with a web view sets up: the process before its application object, and
// anna's session on the benchmark's development server.
#pragma once

#include "BenchServer.h"
#include "Client/Account.h"
#include "Client/WebViews/WebSchemes.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace bench {

// Made before the application object: offscreen, the web process unsandboxed when run as root (it
// refuses to start otherwise), settings in a folder of the run's own, the program's URL schemes.
struct WebProcess
{
    QTemporaryDir home;

    WebProcess()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        RegisterWebSchemes();
    }
};

// Logs anna on to the benchmark's server; says why on stderr when it cannot.
inline bool logon(CAccount& account, Server& server)
{
    account.setServerPort(server.server.port());
    std::optional<LogonMessage> message;
    if (account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message))
        return true;
    std::fprintf(stderr, "cannot log on\n");
    return false;
}

}  // namespace bench
