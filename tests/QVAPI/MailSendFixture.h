/*
 * Puts a live client account and the server behind it in one object, so that a test can act on one
 * side and check on the other. Construction gives the configured users their addresses, logs on
 * and makes the mail folders. Mails are composed through the account, and their outcome is read
 * from the server's job list, its record store and the property and side files on disk. Readers
 * that find nothing return a marker text or an empty value instead of failing, so the test's own
 * comparison reports the loss. The free functions work with further accounts and with address
 * lists.
 */
#pragma once
// Anna logged on to a development server on which Anna and Bernd have mail addresses, with helpers to
// compose mail items (lists, bodies, local attachment files) and to look at the jobs the server took
// over and at the items of the users' folders.
#include "AccountFixture.h"
#include "DevServer/DevServer.h"
#include "DevServer/Jobs.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiMailItems.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/SendOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// Must agree with what the session's constructor builds from the login: "anna" plus "@qorvel.test"
// gives this text.
inline const QString kAnnaMail = QStringLiteral("anna@qorvel.test");
inline const QString kBerndMail = QStringLiteral("bernd@qorvel.test");

struct MailSendSession : AccountSession
{
    QTemporaryDir dir;

    // The lambda runs inside the base constructor, after the standard users were added and before
    // the logon below, so the server already knows the addresses when the client connects. An
    // address added later could be missed by anything the client reads at logon.
    MailSendSession()
        : AccountSession([](ServerConfig& config) {
              for (DevUser& user : config.users)
                  user.mailAddress = user.login + QStringLiteral("@qorvel.test");
          })
    {
        EXPECT_EQ(logon(), 0u);
        for (int32_t user : {LoggedOnSession::kAnnaId, LoggedOnSession::kBerndId})
            for (const char* folder : {"in", "out", "system\\drafts"})
                EXPECT_TRUE(store().makeFolder(userFolder(user) + QString::fromLatin1(folder)));
    }

    QString userFolder(int32_t user) { return store().userFolder(user); }
    QString folderOf(int32_t user, const char* name) { return userFolder(user) + QString::fromLatin1(name); }
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    std::shared_ptr<CApiMailItem> newMail(const QString& subject)
    {
        auto item = std::make_shared<CApiMailItem>(nullptr, account);
        item->setSubject(subject);
        return item;
    }
    std::shared_ptr<CApiAddresses> newList() { return std::make_shared<CApiAddresses>(account); }
    static void setPlain(CApiMailItem& item, const QString& text)
    {
        // Nothing is written back to the item, so the setters take effect only because
        // copyBodyText hands out the item's own body object. setHtml relies on the same.
        const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
        body->setPlainText(text);
        body->setTextType(TEXTTYPE_PLAIN);
    }
    static void setHtml(CApiMailItem& item, const QString& plain, const QString& html)
    {
        const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
        body->setPlainText(plain);
        body->setHtmlText(html);
        // The character set is given twice, once for the HTML stream and once for the body that
        // holds it.
        body->htmlStream()->setCharset(QStringLiteral("utf-8"));
        body->setCharset(QStringLiteral("utf-8"));
        body->setTextType(TEXTTYPE_HTML);
    }
    CApiAttachmentsPtr attachmentsOf(const std::shared_ptr<CApiMailItem>& item)
    {
        // Made at the first call and reused afterwards, so repeated calls add to one list. The
        // item owns the list while the list holds the item weakly, which avoids an ownership
        // cycle; the caller must keep the item alive. optionsOf works the same way.
        if (!item->attachments())
            item->setAttachments(std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(item), account));
        return item->attachments();
    }
    std::shared_ptr<CApiMessageOptions> optionsOf(const std::shared_ptr<CApiMailItem>& item)
    {
        if (!item->options())
            item->setOptions(std::make_shared<CApiMessageOptions>(std::weak_ptr<CApiObject>(item), account));
        return item->options();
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

    std::vector<DevReceivedJob> jobs() { return server().receivedJobs(); }
    // A file that went along with a job, by its extension ("0tx", "$00", "$01", ...).
    static QByteArray jobFile(const DevReceivedJob& job, const QString& extension)
    {
        // Cuts the job name at its first dot, since the accompanying files share only the part
        // before it: a job "a1.b" with extension "$00" is looked up as "a1.$00".
        const QString stem = job.name.section(QLatin1Char('.'), 0, 0);
        QFile f(job.folder + QLatin1Char('/') + stem + QLatin1Char('.') + extension);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static DevPropertyMap jobProperties(const DevReceivedJob& job)
    {
        const QString stem = job.name.section(QLatin1Char('.'), 0, 0);
        // An unreadable or absent property file gives an empty map, in which property() then
        // answers "<absent>" for any number.
        return DevPropertyFile::load(job.folder + QLatin1Char('/') + stem + QStringLiteral(".0tx")).value_or(DevPropertyMap());
    }
    static QByteArray property(const DevPropertyMap& map, uint32_t number)
    {
        const auto it = map.find(number);
        // The marker keeps a property that is not there apart from one that is there with no
        // bytes.
        return it == map.end() ? QByteArray("<absent>") : it->second.bytes;
    }
    // The job's own names as its command lines give them: the job file and its property file.
    QByteArray jobPath(const DevReceivedJob& job, const char* extension)
    {
        // Takes the whole job name, not the stem that jobFile cuts out, and puts the server's API
        // path in front.
        return (store().apiPath() + job.name + QLatin1Char('.') + QLatin1String(extension)).toLatin1();
    }

    // A stored item's record and its property file.
    TSendRec storedRecord(const QString& archive, int32_t recno)
    {
        TSendRec r;
        // Copies no more than the smaller of the two sizes. A short record leaves the tail of r as
        // constructed, and a missing one leaves r untouched, so a test sees default fields rather
        // than an error.
        if (const auto bytes = store().readRecord(local(archive), 34, recno))
            std::memcpy(r.bytes(), bytes->constData(), std::min<size_t>(TSendRec::kSize, size_t(bytes->size())));
        return r;
    }
    DevPropertyMap itemProperties(const QString& item)
    {
        return DevPropertyFile::load(DevPropertyFile::forLocalPath(local(item))).value_or(DevPropertyMap());
    }
    QByteArray itemFile(const QString& item, const QString& extension)
    {
        QFile f(local(item + QLatin1Char('.') + extension));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The number of records of an archive.
    int32_t recordCount(const QString& archive) { return int32_t(store().recordNumbers(local(archive), 34).size()); }
};

inline std::vector<std::pair<QString, QString>> linesOf(const std::shared_ptr<CApiAddresses>& list)
{
    std::vector<std::pair<QString, QString>> out;
    if (list)
        for (const CApiAddressElement& e : list->arrAddresses())
            if (e.address)
                out.emplace_back(e.address->displayName(), e.address->emailAddress());
    return out;
}

// A second session on the same server.
inline std::shared_ptr<CApiAccount> logOnAs(MailSendSession& s, const char* login)
{
    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(s.ts.port());
    // A failed logon is reported but the account is still returned. The session's destructor logs
    // off its own account, not this one, so ending the second logon is up to the caller.
    EXPECT_EQ(account->logon(QStringLiteral("127.0.0.1"), QString::fromLatin1(login), QStringLiteral("s3cret"), true), 0u);
    return account;
}

// The items of an archive as a user reads them, newest last.
inline std::vector<std::shared_ptr<CApiMailItem>> mailsOf(const std::shared_ptr<CApiAccount>& account, const QString& folder)
{
    std::vector<std::shared_ptr<CApiMailItem>> out;
    const std::shared_ptr<CApiArchive> archive = account->copyArchiveFromID(folder);
    if (!archive)
        return out;
    CApiMailItems items(account, archive);
    // Items of another kind fail the cast and are skipped, so the result may hold fewer entries
    // than getCount() reports. An archive that cannot be opened gives an empty list.
    for (uint32_t i = 0; i < items.getCount(); ++i)
        if (auto item = std::dynamic_pointer_cast<CApiMailItem>(items.copyItemAtIndex(i)))
            out.push_back(item);
    return out;
}
