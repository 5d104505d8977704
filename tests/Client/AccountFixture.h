#pragma once
// A development server with two users and the client's session object, which logs on to it through
// its own logon.
#include "Client/Account.h"
#include "Client/AccountEvents.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/Archives.h"
#include "DevServer/MailFixture.h"
#include "support/TestServer.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

struct SessionServer
{
    static constexpr int32_t kAnnaId = 0x1A2B;
    static constexpr int32_t kBerndId = 8;

    TestServer ts;
    CAccount account;

    explicit SessionServer(const std::function<void(ServerConfig&)>& configure = {},
                           const std::function<void(const QString&)>& prepare = {})
        : ts(prepare, [&configure](ServerConfig& config) {
              addUsers(config);
              if (configure)
                  configure(config);
          })
    {
        account.setServerPort(ts.port());
    }

    static void addUsers(ServerConfig& config)
    {
        DevUser anna;
        anna.id = kAnnaId;
        anna.login = QStringLiteral("anna");
        anna.displayName = QStringLiteral("Anna Berger");
        anna.password = QStringLiteral("s3cret");
        anna.mailAddress = QStringLiteral("anna@qorvel.example");
        anna.aliases = {QStringLiteral("a.berger@qorvel.example"), QStringLiteral("no-address")};
        anna.rights = 0x4;
        anna.options2 = 0x55;
        anna.phone = QStringLiteral("+49 30 1234");
        DevUser bernd;
        bernd.id = kBerndId;
        bernd.login = QStringLiteral("bernd");
        bernd.displayName = QStringLiteral("Bernd Kurz");
        bernd.password = QStringLiteral("s3cret");
        config.users = {anna, bernd};
    }

    bool logon(const QString& user = QStringLiteral("anna"), const QString& pass = QStringLiteral("s3cret"),
               std::optional<LogonMessage>* message = nullptr, bool* authFailed = nullptr)
    {
        std::optional<LogonMessage> quiet;
        return account.logon(QStringLiteral("127.0.0.1"), user, pass, message ? message : &quiet, authFailed);
    }

    DevStore& store() { return ts.server().store(); }
    // Waits until the event hub has sent every folder registration asked for. A test that cuts the
    // connection waits first: the hub sends from its own thread, and the cut could meet its request.
    bool registrationsSent()
    {
        return waitFor([this] { return account.events().registrationsSettled(); });
    }
    // Anna's personal folder with a sub-folder; the sub-folder's server path.
    QString makeFolder(const QString& name)
    {
        const QString root = store().userFolder(kAnnaId);
        EXPECT_TRUE(store().makeFolder(root));
        DevArchives::createArchive(store(), store().localPath(root).value_or(QString()), name);
        return root + name;
    }
    // A folder among the users' folders that is not anna's own (the server grants no rights there),
    // listed below the shared archive root's "Users"; its server path.
    QString makeForeignFolder(const QString& archiveRoot, const QString& name)
    {
        const QString users = archiveRoot + QStringLiteral("\\user");
        const QString localRoot = store().localPath(archiveRoot).value_or(QString());
        QDir().mkpath(store().localPath(users).value_or(QString()));
        QByteArray entry(DevArchives::kRecordSize, '\0');
        EXPECT_TRUE(DevArchives::setTagText(entry, 3, users.toLatin1()));
        EXPECT_TRUE(DevArchives::setTagText(entry, 4, QByteArrayLiteral("Users")));
        const int32_t n = store().writeRecord(localRoot, DevArchives::kArchiveType, -1, entry);
        EXPECT_GT(n, 0);
        entry.replace(DevArchives::kRecnoOffset, 4, QByteArray(reinterpret_cast<const char*>(&n), 4));
        store().writeRecord(localRoot, DevArchives::kArchiveType, n, entry);
        EXPECT_GT(DevArchives::createArchive(store(), store().localPath(users).value_or(QString()), name), 0);
        // Nobody but its owner holds a right in it.
        EXPECT_TRUE(DevArchiveRights::write(store().localPath(users + QLatin1Char('\\') + name).value_or(QString()), {{-1, 0}}));
        return users + QLatin1Char('\\') + name;
    }
    // Writes a file of the server's tree (below its share) on the server's disk.
    void putServerFile(const QString& relative, const QByteArray& bytes)
    {
        const QString local = ts.dataDir() + QStringLiteral("/root/") + relative;
        QDir().mkpath(QFileInfo(local).path());
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Stores a mail in the folder; its record number.
    int32_t addMail(const QString& folder, const QString& subject, bool viewed = false)
    {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        if (viewed)
            mail.record.setStatus(SR_STATUS_VIEWED);
        mail.subject = subject;
        mail.plainBody = QStringLiteral("Text of ") + subject;
        const auto stored = DevMailFixture::storeMail(store(), folder, mail);
        EXPECT_TRUE(stored.has_value());
        return stored ? stored->recno : -1;
    }
};
