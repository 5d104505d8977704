#include "support/TestServer.h"

#include <gtest/gtest.h>

TestServer::TestServer(const std::function<void(const QString& dataDir)>& prepare)
{
    if (prepare)
        prepare(m_dir.path());
    m_server = std::make_unique<DevServer>(m_dir.path());
    QString error;
    if (!m_server->start(0, &error))
        ADD_FAILURE() << "development server did not start: " << error.toStdString();
}

TestServer::~TestServer()
{
    m_server->stop();
}
