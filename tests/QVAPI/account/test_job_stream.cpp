// Job files end to end against the development server: random and time-based names created
// exclusively, command lines, body and the job's property file written, the hand-over by renaming
// and the server taking the job over; jobs whose writes failed or whose path does not fit are never
// handed over; names that collide are tried again.
#include "AccountFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <random>

namespace {

constexpr uint32_t kFixedTime = 0x66A0B2C3;

// A stream whose clock stands still, so that its names are known in advance.
class FixedClockJobStream : public CApiJobStream
{
public:
    FixedClockJobStream(std::shared_ptr<CApiAccount> account, uint32_t flags, uint32_t time)
        : CApiJobStream(std::move(account), flags), m_time(time)
    {
    }

protected:
    uint32_t currentTime() const override { return m_time; }

private:
    uint32_t m_time;
};

struct JobSession : AccountSession
{
    JobSession() { EXPECT_EQ(logon(), 0u); }

    QString apiPath() { return store().apiPath(); }
    QString apiLocal() const { return ts.dataDir() + QStringLiteral("/root/API"); }
    QString nmrLocal() const { return ts.dataDir() + QStringLiteral("/root/SYSTEM/NMR"); }
    QStringList apiFiles() const { return QDir(apiLocal()).entryList(QDir::Files, QDir::Name); }

    // A file put into the store directly (a job waiting to be taken, a stale file).
    static void put(const QString& local, const QByteArray& bytes)
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray get(const QString& local)
    {
        QFile f(local);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Makes the server refuse or cut every write of file data.
    void refuseWrites(bool shortWrite)
    {
        server().registerHandler(199, 4, [shortWrite](DevSession& session, TRequestPacket& request) {
            TRequestPacket reply;
            beginReply(session, request, reply);
            reply.setFfs72(shortWrite ? request.ffs68() - 1 : -1);
            session.sendReply(reply);
        });
    }

    // Makes the server name another API folder.
    void answerApiPath(const QByteArray& path)
    {
        server().registerHandler(23, [path](DevSession& session, TRequestPacket& request) {
            TRequestPacket reply;
            beginReply(session, request, reply);
            wire::putText(reply.Data(), 0, TRequestPacket::kDataSize, path.constData(), size_t(path.size()));
            session.sendReply(reply);
        });
    }

    int32_t userId() { return account->user()->userID(); }
};

// The names QVBuildRandomName gives from a fresh state, for a user at a fixed time.
QStringList nextRandomNames(int count, uint32_t userId, uint32_t time)
{
    const uint64_t saved = JobStreamDetail::lastRandomValue();
    JobStreamDetail::setLastRandomValue(0);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        char buffer[16];
        names.append(QString::fromLatin1(QVBuildRandomName(buffer, sizeof buffer, "JOB", userId, time)));
    }
    JobStreamDetail::setLastRandomValue(saved);
    return names;
}

QByteArray randomBytes(int n)
{
    std::mt19937 gen(5);
    QByteArray out(n, '\0');
    for (char& c : out)
        c = char(gen());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

TEST(JobStreamNames, RandomNamesFromUserTimeAndTheLastValue)
{
    const struct
    {
        uint64_t lastBefore;
        uint32_t userId;
        uint32_t time;
        const char* name;
        uint64_t lastAfter;
    } cases[] = {
        {0, 1, 0, "00001000.JOB", uint64_t(1) << 32},
        {0, 7, 0x7FFF, "00007VVV.JOB", (uint64_t(7) << 32) | 0x7FFF},
        // Only 25 bits of the user id and 15 bits of the time reach the name.
        {0, 0x3FFFFFF, 0xFFFF8000, "VVVVV000.JOB", (uint64_t(0x3FFFFFF) << 32) | 0xFFFF8000},
        // The same user in the same second: the counted-up value gives characters 1 to 5.
        {(uint64_t(7) << 32) | 100, 7, 100, "00035034.JOB", (uint64_t(7) << 32) | 101},
        {uint64_t(8) << 32, 7, 5, "00001005.JOB", (uint64_t(8) << 32) | 1},
    };
    const uint64_t saved = JobStreamDetail::lastRandomValue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobStreamDetail::setLastRandomValue(c.lastBefore);
        char buffer[13];
        EXPECT_STREQ(QVBuildRandomName(buffer, sizeof buffer, "JOB", c.userId, c.time), c.name);
        EXPECT_EQ(JobStreamDetail::lastRandomValue(), c.lastAfter);
    }
    // A buffer without room for the terminator is left alone, and the value is not used up.
    JobStreamDetail::setLastRandomValue(0);
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(QVBuildRandomName(small, sizeof small, "JOB", 1, 0), nullptr);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(JobStreamDetail::lastRandomValue(), 0u);
    JobStreamDetail::setLastRandomValue(saved);
}

// ---------------------------------------------------------------------------------------------
// A job from creation to the hand-over

TEST(JobStream, RandomJobWithPropertyFileIsHandedOverAndTakenByTheServer)
{
    JobSession s;
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job);
    QString property;
    EXPECT_EQ(job->openProperty(property), nullptr);  // no name yet
    EXPECT_TRUE(property.isEmpty());

    ASSERT_TRUE(job->open());
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(s.apiPath())
                                                                         + QStringLiteral("([0-9A-V]{8})\\.JOB")));
    const QRegularExpressionMatch match = pattern.match(job->fileName());
    ASSERT_TRUE(match.hasMatch()) << job->fileName().toStdString();
    const QString stem = match.captured(1);
    EXPECT_EQ(s.apiFiles(), QStringList{stem + QStringLiteral(".JOB")});
    EXPECT_FALSE(job->open());  // already open: the file stays open
    EXPECT_TRUE(job->isOpen());

    // A stale property file of that name is replaced.
    JobSession::put(s.apiLocal() + QLatin1Char('/') + stem + QStringLiteral(".0tx"), "stale, no property file");
    PropertyDescriptor* props = job->openProperty(property);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(property, s.apiPath() + stem + QStringLiteral(".0tx"));
    const QByteArray service("SMTP");
    EXPECT_EQ(SLWriteProperty(props, 242, PROPTYPE_STRING, service.constData(), uint32_t(service.size()), nullptr, 0),
              service.size());
    EXPECT_TRUE(SLCloseProperty(props, 0));

    const QByteArray body = randomBytes(5000);  // more than one write buffer
    EXPECT_EQ(job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@COMMENTFILE %1\r\n").arg(property)), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@SUBJECT Grüße €\r\n")), 0);       // Windows Latin 1
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@FROM Jürgen €\r\n")), 0);      // DOS Latin 1
    EXPECT_EQ(job->printOem(true, "@@UTF8COMMANDS 1\r\n"), 0);
    EXPECT_EQ(job->print(true, QStringLiteral("@@TO Zoë\r\n")), 0);
    EXPECT_EQ(job->writeData(body.constData(), uint32_t(body.size())), 0);
    EXPECT_EQ(job->write(QStringLiteral("\r\n@@NewAttachment x\r\n")), 0);
    EXPECT_EQ(job->finalizeJob(), 0);
    EXPECT_FALSE(s.account->adminRename());  // the API folder is not the user's own

    QByteArray expected = "@@DATAFORMAT eMail\r\n@@COMMENTFILE " + property.toLatin1() + "\r\n";
    expected += "@@SUBJECT Gr\xFC\xDF" "e \x80\r\n";
    expected += "@@FROM J\x81rgen \x7F\r\n";
    expected += "@@UTF8COMMANDS 1\r\n@@TO Zo\xC3\xAB\r\n";
    expected += body + "\r\n@@NewAttachment x\r\n";

    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    const DevReceivedJob& r = received[0];
    EXPECT_EQ(r.name, stem);
    EXPECT_EQ(r.serverPath, s.apiPath() + stem);
    EXPECT_EQ(r.userId, s.userId());
    EXPECT_EQ(r.content, expected);
    EXPECT_EQ(JobSession::get(r.folder + QLatin1Char('/') + stem), expected);
    ASSERT_GE(r.commands.size(), 6);
    EXPECT_EQ(r.commands.front(), QByteArray("@@DATAFORMAT eMail"));
    EXPECT_EQ(r.commands.back(), QByteArray("@@NewAttachment x"));
    EXPECT_EQ(r.sideFiles, QStringList{stem + QStringLiteral(".0tx")});
    const auto properties = DevPropertyFile::load(r.folder + QLatin1Char('/') + stem + QStringLiteral(".0tx"));
    ASSERT_TRUE(properties.has_value());
    ASSERT_EQ(properties->count(242), 1u);
    EXPECT_EQ(properties->at(242).bytes, service);
    EXPECT_TRUE(s.apiFiles().isEmpty());  // nothing of the job is left waiting
}

TEST(JobStream, SystemFolderJobIsHandedOverWithTheExtensionNmr)
{
    JobSession s;
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_SYSTEM_NMR);
    ASSERT_TRUE(job->open());
    const QString folder = s.store().sysPath(14);
    ASSERT_TRUE(job->fileName().startsWith(folder));
    const QString stem = job->fileName().mid(folder.size()).chopped(4);
    EXPECT_EQ(job->write(QStringLiteral("@@DATAFORMAT FAX\r\n")), 0);
    EXPECT_EQ(job->finalizeJob(), 0);
    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, stem + QStringLiteral(".nmr"));
    EXPECT_EQ(received[0].content, QByteArray("@@DATAFORMAT FAX\r\n"));
    EXPECT_TRUE(QDir(s.nmrLocal()).entryList(QDir::Files).isEmpty());
}

TEST(JobStream, TimeBasedNamesCountUpPastTakenNumbers)
{
    const QString first = QStringLiteral("%1").arg(kFixedTime, 8, 16, QLatin1Char('0')).toUpper();
    const QString second = QStringLiteral("%1").arg(kFixedTime + 1, 8, 16, QLatin1Char('0')).toUpper();
    const struct
    {
        const char* what;
        QString blocker;  // a file in the API folder that takes the first number
        bool blocksBuiltName;  // a name built without creating the file only looks at the digits
    } cases[] = {
        {"a job waiting under its final name", first, true},
        {"the digits with their dot", first + QLatin1Char('.'), true},
        {"an unfinished job", first + QStringLiteral(".JOB"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSession s;
        JobSession::put(s.apiLocal() + QLatin1Char('/') + c.blocker, "taken");
        for (const bool build : {false, true}) {
            FixedClockJobStream job(s.account, JOBSTREAM_TIME, kFixedTime);
            QString name;
            if (build)
                job.buildFileName(name);
            else
                ASSERT_TRUE(job.open());
            const bool passed = !build || c.blocksBuiltName;
            EXPECT_EQ(job.fileName(), s.apiPath() + (passed ? second : first) + QStringLiteral(".JOB"));
            EXPECT_EQ(job.getNumber(), passed ? kFixedTime + 1 : kFixedTime);
            job.close();
            QFile::remove(s.apiLocal() + QLatin1Char('/') + second + QStringLiteral(".JOB"));
        }
        EXPECT_EQ(JobSession::get(s.apiLocal() + QLatin1Char('/') + c.blocker), "taken");
    }

    // A free number the server will not create: the stream gives up, keeping the name it tried.
    JobSession s;
    s.server().registerHandler(199, 1, [](DevSession& session, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        reply.setFfs72(0);  // the server's refusal of an open
        session.sendReply(reply);
    });
    FixedClockJobStream job(s.account, JOBSTREAM_TIME, kFixedTime);
    EXPECT_FALSE(job.open());
    EXPECT_EQ(job.getNumber(), CApiJobStream::kBadNumber);
    EXPECT_EQ(job.fileName(), s.apiPath() + first + QStringLiteral(".JOB"));
    EXPECT_TRUE(s.apiFiles().isEmpty());
}

TEST(JobStream, CollidingRandomNamesAreTriedAgain)
{
    const struct
    {
        const char* what;
        bool waiting;  // a handed-over job waiting under the final name; else an unfinished job file
        int blocked;   // names taken, in the order they would be built
        bool opens;
    } cases[] = {
        {"a waiting job", true, 1, true},
        {"an unfinished job file", false, 1, true},
        {"every attempt by waiting jobs", true, CApiJobStream::kRandomAttempts, false},
        {"every attempt by unfinished job files", false, CApiJobStream::kRandomAttempts, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSession s;
        const QStringList names = nextRandomNames(c.blocked + 1, uint32_t(s.userId()), kFixedTime);
        for (int i = 0; i < c.blocked; ++i)
            JobSession::put(s.apiLocal() + QLatin1Char('/') + (c.waiting ? names[i].chopped(4) : names[i]), "taken");
        const QStringList before = s.apiFiles();
        const uint64_t saved = JobStreamDetail::lastRandomValue();
        JobStreamDetail::setLastRandomValue(0);
        FixedClockJobStream job(s.account, JOBSTREAM_RANDOM, kFixedTime);
        const bool opened = job.open();
        JobStreamDetail::setLastRandomValue(std::max(saved, JobStreamDetail::lastRandomValue()));
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(job.fileName(), s.apiPath() + names[c.blocked]);
            EXPECT_EQ(JobSession::get(s.apiLocal() + QLatin1Char('/') + names[0].chopped(c.waiting ? 4 : 0)), "taken");
        } else {
            EXPECT_FALSE(job.isOpen());
            EXPECT_EQ(s.apiFiles(), before);  // no job file was made
            // The last name whose creation was tried stays; a name refused for a waiting job was
            // never tried.
            EXPECT_EQ(job.fileName(), c.waiting ? QString() : s.apiPath() + names[c.blocked - 1]);
            if (!c.waiting) {
                EXPECT_FALSE(job.open());  // the kept name, once more
                EXPECT_EQ(s.apiFiles(), before);
            }
        }
    }
}

TEST(JobStream, TwoRandomJobsInOneSecondGetDifferentNames)
{
    JobSession s;
    FixedClockJobStream a(s.account, JOBSTREAM_RANDOM, kFixedTime);
    FixedClockJobStream b(s.account, JOBSTREAM_RANDOM, kFixedTime);
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_NE(a.fileName(), b.fileName());
    EXPECT_EQ(a.finalizeJob(), 0);
    EXPECT_EQ(b.finalizeJob(), 0);
    EXPECT_EQ(s.server().receivedJobs().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Jobs that are never handed over

TEST(JobStream, JobWhoseWriteOrFlushFailedIsNeverHandedOver)
{
    const struct
    {
        const char* what;
        int bytes;
        bool shortWrite;
        int32_t writeResult;  // the flush within writeData fails only for more than one buffer
    } cases[] = {
        {"refused at the close's flush", 100, false, 0},
        {"cut at the close's flush", 100, true, 0},
        {"refused within the write", 5000, false, 1},
        {"cut within the write", 5000, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSession s;
        std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
        ASSERT_TRUE(job->open());
        s.refuseWrites(c.shortWrite);
        const QByteArray data = randomBytes(c.bytes);
        EXPECT_EQ(job->writeData(data.constData(), uint32_t(data.size())), c.writeResult);
        EXPECT_EQ(job->finalizeJob(), 1);
        EXPECT_NE(job->errorCondition(), 0);
        EXPECT_EQ(job->finalizeJob(), 1);  // and stays refused
        EXPECT_TRUE(s.server().receivedJobs().empty());
        const QString name = job->fileName().mid(s.apiPath().size());
        EXPECT_EQ(s.apiFiles(), QStringList{name});  // left as an unfinished job
        EXPECT_TRUE(name.endsWith(QLatin1String(".JOB")));
    }
}

TEST(JobStream, ReleasedOrUnrenamableJobStaysUnfinished)
{
    JobSession s;
    QString name;
    {
        std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
        ASSERT_TRUE(job->open());
        EXPECT_EQ(job->write(QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
        name = job->fileName().mid(s.apiPath().size());
    }
    EXPECT_EQ(JobSession::get(s.apiLocal() + QLatin1Char('/') + name), "@@DATAFORMAT eMail\r\n");

    // The final name appears before the hand-over: the server refuses the rename.
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    const QString stem = job->fileName().mid(s.apiPath().size()).chopped(4);
    JobSession::put(s.apiLocal() + QLatin1Char('/') + stem, "another job");
    EXPECT_EQ(job->finalizeJob(), 1);
    EXPECT_TRUE(s.server().receivedJobs().empty());
    EXPECT_EQ(JobSession::get(s.apiLocal() + QLatin1Char('/') + stem), "another job");
}

TEST(JobStream, PathsThatDoNotFitAreRefused)
{
    const struct
    {
        int folderBytes;  // the folder with its closing backslash
        bool opens;
        bool handedOver;
    } cases[] = {
        {139, true, true},    // a job path of 151 bytes
        {140, true, false},   // 152 bytes: the rename record has no room for it
        {259, true, false},
        {260, false, false},  // the folder itself is too long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderBytes);
        JobSession s;
        QString folder = s.apiPath();
        for (int part = 0; folder.size() < c.folderBytes - 1; ++part) {
            const int room = c.folderBytes - 1 - int(folder.size());
            int n = std::min(room, 40);
            if (room - n == 1)
                --n;  // no empty component before the closing backslash
            folder += QString(n, QLatin1Char('a' + part));
            if (folder.size() < c.folderBytes - 1)
                folder += QLatin1Char('\\');
        }
        folder += QLatin1Char('\\');
        ASSERT_EQ(folder.size(), c.folderBytes);
        ASSERT_TRUE(s.store().makeFolder(folder));
        s.answerApiPath(folder.toLatin1());
        std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
        ASSERT_EQ(job->open(), c.opens);
        if (!c.opens)
            continue;
        EXPECT_EQ(job->fileName().size(), c.folderBytes + 12);
        EXPECT_EQ(job->write(QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
        EXPECT_EQ(job->finalizeJob(), c.handedOver ? 0 : 1);
        // The server takes over only what comes to its own API folder; here the rename shows.
        const auto local = s.store().localPath(job->fileName());
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(QFile::exists(*local), !c.handedOver);
        EXPECT_EQ(QFile::exists(local->chopped(4)), c.handedOver);
    }
}

// ---------------------------------------------------------------------------------------------
// Copying files into a job

TEST(JobStream, AppendFileCopiesServerAndLocalFilesWhole)
{
    JobSession s;
    QTemporaryDir dir;
    const QByteArray big = randomBytes(4500);  // more than two read blocks
    JobSession::put(dir.filePath(QStringLiteral("empty.txt")), {});
    JobSession::put(dir.filePath(QStringLiteral("local.bin")), "local bytes");
    ASSERT_TRUE(s.store().makeFolder(s.store().shareRoot() + QStringLiteral("Files\\")));
    JobSession::put(s.ts.dataDir() + QStringLiteral("/root/Files/page.bin"), big);

    const struct
    {
        QString path;
        bool ok;
        QByteArray adds;
    } cases[] = {
        {dir.filePath(QStringLiteral("empty.txt")), true, {}},
        {dir.filePath(QStringLiteral("missing.txt")), false, {}},
        {dir.filePath(QStringLiteral("local.bin")), true, "local bytes"},
        {s.store().shareRoot() + QStringLiteral("Files\\page.bin"), true, big},
        {s.store().shareRoot() + QStringLiteral("Files\\missing.bin"), false, {}},
    };
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    QByteArray expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(job->appendFile(c.path), c.ok);
        expected += c.adds;
    }
    EXPECT_EQ(job->finalizeJob(), 0);
    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].content, expected);
}

TEST(JobStream, AppendFileWhoseReadsBreakOffMarksTheJob)
{
    const struct
    {
        const char* what;
        int firstRead;  // bytes the server's first read gives; every later read gives none
    } cases[] = {
        {"after some bytes", 400},
        {"before any byte", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSession s;
        ASSERT_TRUE(s.store().makeFolder(s.store().shareRoot() + QStringLiteral("Files\\")));
        JobSession::put(s.ts.dataDir() + QStringLiteral("/root/Files/page.bin"), randomBytes(4500));
        std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
        ASSERT_TRUE(job->open());
        ASSERT_EQ(job->write(QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
        std::atomic<int> reads{0};
        s.server().registerHandler(199, 3, [&](DevSession& session, TRequestPacket& r) {
            TRequestPacket reply(DevServer::kMaxRequestData);
            beginReply(session, r, reply);
            const int32_t n = reads++ == 0 ? c.firstRead : 0;
            std::memset(reply.Data() + 16, 'z', size_t(n));
            reply.setFfs72(n);
            session.sendReply(reply);
        });
        EXPECT_FALSE(job->appendFile(s.store().shareRoot() + QStringLiteral("Files\\page.bin")));
        EXPECT_NE(job->errorCondition(), 0);
        EXPECT_EQ(job->finalizeJob(), 1);
        EXPECT_TRUE(s.server().receivedJobs().empty());
    }
}

TEST(JobStream, BuildFileNameStoresANameWithoutCreatingIt)
{
    JobSession s;
    FixedClockJobStream job(s.account, JOBSTREAM_TIME, kFixedTime);
    QString name;
    EXPECT_EQ(job.buildFileName(name), 0);
    const QString expected = s.apiPath() + QStringLiteral("%1.JOB").arg(kFixedTime, 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(name, expected);
    EXPECT_TRUE(s.apiFiles().isEmpty());
    EXPECT_EQ(job.buildFileName(name), 0);  // a stored name is kept
    EXPECT_EQ(name, expected);
    // The stored name is created by open, and only once.
    ASSERT_TRUE(job.open());
    EXPECT_EQ(job.fileName(), expected);
    EXPECT_FALSE(job.openFile(QString()));  // it exists now: an exclusive creation fails
}

// ---------------------------------------------------------------------------------------------
// The server's side of the hand-over

TEST(JobStreamServer, OnlyAJobRenamedToItsFinalNameIsTakenOver)
{
    JobSession s;
    ASSERT_TRUE(s.store().makeFolder(s.store().shareRoot() + QStringLiteral("Files\\")));
    const QString api = s.apiPath();
    const QString nmr = s.store().sysPath(14);
    const QString files = s.store().shareRoot() + QStringLiteral("Files\\");
    const struct
    {
        QString from;
        QString to;
        QString takenAs;  // the received folder's name; empty: renamed only
    } cases[] = {
        {api + QStringLiteral("A1.JOB"), api + QStringLiteral("A1"), QStringLiteral("A1")},
        {api + QStringLiteral("A2.JOB"), api + QStringLiteral("A3"), {}},
        {api + QStringLiteral("A4.txt"), api + QStringLiteral("A4"), {}},
        {files + QStringLiteral("A5.JOB"), files + QStringLiteral("A5"), {}},
        {nmr + QStringLiteral("A6.JOB"), nmr + QStringLiteral("A6.nmr"), QStringLiteral("A6.nmr")},
        {nmr + QStringLiteral("A7.JOB"), nmr + QStringLiteral("A7"), {}},
        // The same name once more, after the first was taken: it keeps its own folder.
        {api + QStringLiteral("a1.job"), api + QStringLiteral("a1"), QStringLiteral("a1~2")},
    };
    size_t taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        const auto from = s.store().localPath(c.from);
        const auto to = s.store().localPath(c.to);
        ASSERT_TRUE(from && to);
        JobSession::put(*from, "@@DATAFORMAT eMail\r\nbody\r\n");
        TRenRec names;
        ASSERT_TRUE(names.setOldName(c.from.toLatin1()));
        ASSERT_TRUE(names.setNewName(c.to.toLatin1()));
        ASSERT_TRUE(SLRenameFile(s.handle(), &names));
        const std::vector<DevReceivedJob> received = s.server().receivedJobs();
        if (c.takenAs.isEmpty()) {
            EXPECT_EQ(received.size(), taken);
            EXPECT_TRUE(QFile::exists(*to));
            continue;
        }
        ASSERT_EQ(received.size(), ++taken);
        EXPECT_FALSE(QFile::exists(*to));
        EXPECT_EQ(QFileInfo(received.back().folder).fileName(), c.takenAs);
        EXPECT_EQ(received.back().commands, QList<QByteArray>{"@@DATAFORMAT eMail"});
    }
}
