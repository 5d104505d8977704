#pragma once
// Print jobs as the printer daemon leaves them (a job folder with page files and the job list), a
// development server with Anna's saved profile for the fax program to log on with, and a look at the
// fax jobs the server took over.
#include "Client/AccountFixture.h"
#include "DevServer/Jobs.h"
#include "Platform/KeyedArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/PrintCommand.h"
#include "QVAPI/remote/SendRec.h"
#include "Toolkit/ProfileHome.h"
#include "sendoraSpooler/JobListKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

// One printed command: its text and the page it stood on.
struct Printed
{
    const char* text;
    int32_t page = 0;
};

// A job folder "sendora-4711-…" holding "newTiff4711-<n>.pcx" pages and "4711.plist".
struct JobFolder
{
    QTemporaryDir root;
    QString folder;
    QString list;
    QStringList pages;

    explicit JobFolder(const QList<Printed>& commands, int pageCount = 2, const QString& title = QStringLiteral("Offer"))
    {
        folder = root.filePath(QStringLiteral("sendora-4711-a1b2c3"));
        QDir().mkpath(folder);
        QVariantList pictures;
        for (int i = 0; i < pageCount; ++i) {
            const QString page = folder + QStringLiteral("/newTiff4711-%1.pcx").arg(i);
            write(page, pageBytes(i));
            pages += page;
            pictures += page;
        }
        QVariantList archives;
        for (const Printed& c : commands)
            archives += PrintCommand(QString::fromUtf8(c.text), QRectF(72, 700, 120, 12), c.page).archivedData();
        list = folder + QStringLiteral("/4711.plist");
        write(list, PropertyList::write(QVariantMap{{sendora::kNumberOfCopies, 1},
                                                    {sendora::kTitle, title},
                                                    {sendora::kPictureList, pictures},
                                                    {sendora::kCommands, archives}}));
    }
    static QByteArray pageBytes(int i) { return QByteArray("PCX page ") + QByteArray::number(i) + QByteArray(200, 'p'); }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Whether the job list and every page are still there.
    bool kept() const
    {
        for (const QString& page : pages)
            if (!QFileInfo::exists(page))
                return false;
        return QFileInfo::exists(list);
    }
};

// A development server with Anna and Bernd, a fresh profile store whose last profile logs Anna on to
// it, and the fax jobs it took over.
struct FaxServer
{
    ProfileHome home;
    SessionServer s;

    explicit FaxServer(bool withProfile = true, const std::function<void(ServerConfig&)>& configure = {}) : s(configure)
    {
        if (withProfile)
            saveProfile("anna", "s3cret");
    }

    void saveProfile(const char* login, const char* password)
    {
        ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QString::fromLatin1(login),
                      QString::fromLatin1(password), 0, QDateTime(), true, 0, QString::number(s.ts.port()), false,
                      true, false, 0, 0, 0, 0, 0, QString());
        Settings::setLastServer(&p);
    }
    std::vector<DevReceivedJob> jobs() { return s.ts.server().receivedJobs(); }
    // A cover page file of the server with its description line.
    void putCover(const QString& name, const QString& description)
    {
        const QString local = s.store().localPath(s.store().sysPath(12) + name).value_or(QString());
        QDir().mkpath(QFileInfo(local).path());
        JobFolder::write(local, "@@; " + description.toLatin1() + "\r\nthe cover page itself\r\n");
    }
    // A fax form the server offers, at a position of its form records (from 0).
    void putForm(int32_t position, const QByteArray& name)
    {
        const QString records = s.store().sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\");
        ASSERT_TRUE(s.store().makeFolder(records));
        QByteArray record(qsizetype(DevStore::recordSize(30)), '\0');
        record.replace(2, name.size(), name);
        ASSERT_EQ(s.store().writeRecord(s.store().localPath(records).value_or(QString()), 30, position + 1, record),
                  position + 1);
    }
    // The page lines of a fax job of `count` pages, each after the printed lines of its page.
    QByteArray pageLines(const DevReceivedJob& job, int count, const QList<QByteArray>& printed = {})
    {
        QByteArray out;
        for (int n = 1; n <= count; ++n) {
            out += printed.value(n - 1);
            out += "@@APIGRAFIK " + (s.store().sysPath(-1) + job.name).toLatin1() + '.'
                   + QByteArray::number(n, 16).rightJustified(3, '0').toUpper() + ",DEL\r\n@@SEITENENDE\r\n";
        }
        return out;
    }
    // The page count of the copy the job filed in the sender's out-box; -1 when there is none.
    int32_t sentPageCount(const DevReceivedJob& job)
    {
        for (const DevDeliveredItem& item : job.delivered) {
            if (item.place != DevDeliveredItem::Place::OutBox)
                continue;
            const auto bytes = s.store().readRecord(s.store().localPath(item.archive).value_or(QString()), 34, item.recno);
            if (!bytes)
                return -1;
            TSendRec record;
            std::memcpy(record.bytes(), bytes->constData(), std::min<size_t>(TSendRec::kSize, size_t(bytes->size())));
            return int32_t(record.PageCount());
        }
        return -1;
    }
};
