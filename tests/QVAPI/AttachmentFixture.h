#pragma once
// Anna's in-box on a development server with mail items written through the server's store, and the
// helpers the attachment tests share: local source files, the item's files on the server's disk, and
// a hook that drops the connection at a chosen request.
#include "AccountFixture.h"
#include "DevServer/DevServer.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>

struct AttachSession : AccountSession
{
    QTemporaryDir dir;
    std::shared_ptr<CApiArchive> archive;

    AttachSession()
    {
        EXPECT_EQ(logon(), 0u);
        EXPECT_TRUE(store().makeFolder(inbox()));
        archive = account->copyArchiveFromID(inbox());
        EXPECT_NE(archive, nullptr);
    }
    QString inbox() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in"); }
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    DevStoredMail put(const QList<DevMailAttachment>& attachments)
    {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Unterlagen");
        mail.attachments = attachments;
        QString error;
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store(), inbox(), mail, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored.value_or(DevStoredMail());
    }
    // The stored item through the archive, and a fresh attachment list of it.
    std::shared_ptr<CApiMessageItem> open(const DevStoredMail& stored)
    {
        return archive->newItemFromID(QVariant(stored.recno), 34);
    }
    CApiAttachmentsPtr listOf(const std::shared_ptr<CApiMessageItem>& item)
    {
        return std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(item), account);
    }

    // A local file with the bytes; its path.
    QString localFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // The item's side file on the server's disk ("$00", "$01", "Y01", ...), or "<missing>".
    QByteArray sideFile(const DevStoredMail& stored, const QString& extension)
    {
        QFile f(local(stored.item + QLatin1Char('.') + extension));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every file of the item on the server's disk by its extension (as spelt there, upper case).
    std::map<QString, QByteArray> filesOf(const DevStoredMail& stored)
    {
        std::map<QString, QByteArray> out;
        const QFileInfo stem(local(stored.item));
        for (const QFileInfo& f : QDir(stem.path()).entryInfoList(QDir::Files)) {
            if (!f.fileName().startsWith(stem.fileName() + QLatin1Char('.'), Qt::CaseInsensitive))
                continue;
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                out[f.fileName().mid(stem.fileName().size() + 1).toUpper()] = file.readAll();
        }
        return out;
    }
};

inline DevMailAttachment attachment(const QString& name, const QByteArray& bytes, const QString& description = {},
                                    uint16_t flags = 0, uint32_t fileTime = 0)
{
    DevMailAttachment a;
    a.fileName = name;
    a.bytes = bytes;
    a.description = description;
    a.flags = flags;
    a.fileTime = fileTime;
    return a;
}

// What the hooked calls of (what, funcNr) meet.
enum class HookAction {
    Drop,    // every connection is dropped; the request is not carried out
    Refuse,  // answered with the failure value; the connection stays
};

// Lets the server carry out the requests of (what, funcNr) except the n-th and the `times` - 1 after
// it, which meet the action.
inline void hookRequest(DevServer& server, uint16_t what, uint16_t funcNr, int n, HookAction action, int times = 1,
                        int32_t failure = 0)
{
    const DevServer::Handler original = server.handlerFor(what, funcNr);
    ASSERT_TRUE(bool(original));
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.registerHandler(what, funcNr, [&server, original, calls, n, action, times, failure](DevSession& s, TRequestPacket& r) {
        const int call = ++*calls;
        if (call < n || call >= n + times)
            return original(s, r);
        if (action == HookAction::Drop) {
            server.dropConnections();
            return;
        }
        TRequestPacket reply;
        beginReply(s, r, reply);
        reply.setFfs72(failure);
        s.sendReply(reply);
    });
}
