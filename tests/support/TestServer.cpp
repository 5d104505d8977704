/*
 * Builds a development server over a temporary directory, running the test's hooks before the
 * start, and stops it before its members are destroyed.
 */
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TestServer::TestServer(const std::function<void(const QString& dataDir)>& prepare,
                       const std::function<void(ServerConfig&)>& configure)
{
    // An empty std::function throws when called, hence the check.
    if (prepare)
        prepare(m_dir.path());
    m_server = std::make_unique<DevServer>(m_dir.path());
    if (configure)
        configure(m_server->config());
    // Tests run side by side: each answers searches on a free port of its own (discoveryPort()).
    m_server->setDiscoveryPort(0);
    QString error;
    // ADD_FAILURE marks the test failed but does not end it, so its body still runs.
    if (!m_server->start(0, &error))
        ADD_FAILURE() << "development server did not start: " << error.toStdString();
}

TestServer::~TestServer()
{
    m_server->stop();
}

bool TestServer::waitForSessions(int count, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // More sessions than `count` also pass, and a zero timeout still checks once.
    while (m_server->openSessionCount() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
