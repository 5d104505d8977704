#pragma once
// A development server with the two standard users and an API account that logs on to it through
// its own logon (transport, NTLM login, version checks, system paths).
#include "QVAPI/ApiAccount.h"
#include "SessionFixture.h"

#include <functional>

struct AccountSession
{
    TestServer ts;
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();

    explicit AccountSession(const std::function<void(ServerConfig&)>& configure = {},
                            const std::function<void(const QString&)>& prepare = {})
        : ts(prepare)
    {
        if (ts.server().config().users.isEmpty())
            LoggedOnSession::addStandardUsers(ts.server());
        if (configure)
            configure(ts.server().config());
        account->setServerPort(ts.port());
    }
    ~AccountSession() { account->logoff(); }

    uint32_t logon(const QString& user = QStringLiteral("anna"), const QString& pass = QStringLiteral("s3cret"),
                   bool kerberos = true)
    {
        return account->logon(QStringLiteral("127.0.0.1"), user, pass, kerberos);
    }
    DevServer& server() { return ts.server(); }
    DevStore& store() { return ts.server().store(); }
    CApiHandle* handle() { return account->getApiHandle().get(); }
};
