#pragma once
// A development server in a temporary folder with one user, and a client logged on to it: made once
// per fuzzing process, so that each input costs only the requests it causes. Targets put their input
// into the server's files (or answer requests with it) and let the client read it with its own calls.
#include "DevServer/DevServer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/connection/TransportTcp.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FuzzSession
{
public:
    static constexpr int32_t kUserId = 7;

    // `configure` runs before the server starts (configuration, handlers).
    explicit FuzzSession(const std::function<void(DevServer&)>& configure = {});
    ~FuzzSession();

    DevServer& server() { return *m_server; }
    DevStore& store() { return m_server->store(); }
    uint16_t port() const { return m_server->port(); }

    // An account logged on through its own logon (made on first use; logged on again when needed).
    const std::shared_ptr<CApiAccount>& account();
    CApiHandle* handle() { return account()->getApiHandle().get(); }

    // The user's folder "fuzz\" on the server (made), as a server path ending in a backslash.
    QString folder();
    // The server file's place on the server's disk.
    QString onServer(const QString& serverPath) const;
    // Writes a file on the server's disk as a whole, making its folder.
    static bool put(const QString& localFile, const QByteArray& bytes);

    // A start-up record for this server.
    tag_CONNECTION_STARTUP startup(uint32_t flags) const;
    // The login data of the user.
    static tag_SLLOGINFO loginData();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::shared_ptr<CApiAccount> m_account;
    QString m_folder;
};

// The libFuzzer options that keep the targets' own talk (warnings of the code under test, the
// server's log) off the terminal; crash reports still show.
void fuzzQuiet();
