/*
 * Brings up a server, logs a transport on to it and hands the open connection to a request handle,
 * so a test can issue calls at once. The constructor adds users only if the server has none, then
 * connects, authenticates and attaches the handle, in that order. The destructor goes the other
 * way, and the user list is also available to fixtures that log on by other means.
 */
#pragma once
// A development server with two users and a client logged on as the first one over the real login,
// with a request handle on the connection: the starting point of every remote-call test.
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/connection/TransportTcp.h"
#include "TransportFixtures.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cstring>

struct LoggedOnSession
{
    static constexpr int32_t kAnnaId = 7;
    static constexpr int32_t kBerndId = 8;

    // Declared first and so destroyed last: the server outlives the transport and the handle that
    // talk to it.
    TestServer ts;
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    CApiHandle handle;

    explicit LoggedOnSession(const char* login = "anna", const std::function<void(const QString&)>& prepare = {})
        : ts(prepare)
    {
        if (ts.server().config().users.isEmpty())
            addStandardUsers(ts.server());
        logOn(login);
    }
    ~LoggedOnSession()
    {
        // Detached before the close, so the handle does not keep pointing at a closed connection.
        handle.setConnection(nullptr);
        transport->CloseConnection();
    }

    static void addStandardUsers(DevServer& server)
    {
        const struct
        {
            int32_t id;
            const char* login;
            const char* name;
        } users[] = {{kAnnaId, "anna", "Anna Berger"}, {kBerndId, "bernd", "Bernd Kurz"}};
        for (const auto& u : users) {
            DevUser user;
            user.id = u.id;
            user.login = QString::fromLatin1(u.login);
            user.displayName = QString::fromLatin1(u.name);
            user.password = QStringLiteral("s3cret");
            server.config().users.append(user);
        }
    }

    void logOn(const char* login)
    {
        const auto startup = startupFor(ts.port(), STARTUP_LOGON);
        // A failed assertion leaves logOn but not the constructor, so the handle then stays
        // without a connection.
        ASSERT_EQ(transport->OpenConnection(&startup), 0u);
        tag_SLLOGINFO info;
        wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, login, std::strlen(login));
        const char password[] = "s3cret";
        wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, password,
                      sizeof password - 1);
        tag_SLLoginResponse reply;
        ASSERT_EQ(transport->Authenticate(&info, &reply), 0u);
        handle.setConnection(transport.get());
    }
};
