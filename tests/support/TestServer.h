#pragma once
// A development server on a free loopback port with a fresh data directory, for one test.
#include "DevServer/DevServer.h"

#include <QTemporaryDir>

#include <memory>

class TestServer
{
public:
    // `prepare` may fill the data directory (configuration, store) before the server starts, and
    // `configure` set the configuration (users, versions) before any of the server's threads read it.
    explicit TestServer(const std::function<void(const QString& dataDir)>& prepare = {},
                        const std::function<void(ServerConfig&)>& configure = {});
    ~TestServer();

    DevServer& server() { return *m_server; }
    uint16_t port() const { return m_server->port(); }
    QString dataDir() const { return m_dir.path(); }
    // Counts requests and drops a connection at a chosen one.
    DevDropHook& drops() { return m_server->dropHook(); }
    // Waits until `count` sessions are accepted; a connect-only client sends nothing to wait on.
    bool waitForSessions(int count, int timeoutMs = 5000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
};
