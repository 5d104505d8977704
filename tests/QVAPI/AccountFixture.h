#pragma once
// A development server with the two standard users and an API account that logs on to it through
// its own logon (transport, NTLM login, version checks, system paths).
#include "QVAPI/account/ApiAccount.h"
#include "SessionFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// Logged on as anna with her in-box made; names of files in it on the server and on the server's
// disk, and a private local folder.
struct InboxSession : AccountSession
{
    QTemporaryDir dir;

    InboxSession()
    {
        EXPECT_EQ(logon(), 0u);
        EXPECT_TRUE(store().makeFolder(folder()));
    }
    QString folder() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in\\"); }
    QString path(const QString& name) { return folder() + name; }
    // The server file's place on the development server's disk.
    QString onServer(const QString& name) { return store().localPath(path(name)).value_or(QString()); }
    QString tmp(const QString& name) const { return dir.filePath(name); }
};

// A file on the local disk, written whole (its folder made) and read whole.
inline void put(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(bytes);
}

inline QByteArray get(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
