// The virtual fax printer in a real print system: a cupsd of the test's own (private configuration,
// port, local socket, spool and state folders; no sharing) with the backend installed by `cmake
// --install` and the fax queue added by the installed script with the distribution's authenticating
// policy; a document that can never become a fax is cancelled with its cause in the log and leaves
// the queue working; a PDF printed with lp reaches the printer daemon, the fax program and the
// development server as a fax job; another user who prints in this user's name is refused, while that
// user's own printing reaches that user's daemon. Needs root (cupsd, another user) and Debian's
// cups-daemon and cups-client.
#include "PrintRoad.h"
#include "SendoraFixture.h"
#include "sendoraSpooler/PdfFixture.h"
#include "support/InstallTree.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";
const char* const kLp = "/usr/bin/lp";
const char* const kLpstat = "/usr/bin/lpstat";
const char* const kCupsHelpers = "/usr/lib/cups/daemon";
// The distribution's stock scheduler configuration, whose policies the test's scheduler takes over.
const char* const kStockConfiguration = "/usr/share/cups/cupsd.conf.default";
const QString kQueue = QStringLiteral("PelquinFax");

// One policy of a scheduler configuration, "<Policy name>" to "</Policy>"; empty when it has none.
QByteArray policyOf(const QByteArray& configuration, const QByteArray& name)
{
    const qsizetype from = configuration.indexOf("<Policy " + name + ">");
    const qsizetype to = configuration.indexOf("</Policy>", from);
    return from < 0 || to < 0 ? QByteArray() : configuration.mid(from, to + 9 - from) + "\n";
}

// How a client program is run against the scheduler.
struct AsUser
{
    uid_t uid = 0;          // root when 0
    bool overTcp = false;   // else through the local socket
};

// A cupsd with everything of its own below a temporary folder, listening on 127.0.0.1 and on a local
// socket in a folder every user can reach.
class PrivateCups
{
public:
    // `environment` reaches every backend the scheduler runs.
    explicit PrivateCups(const QList<QPair<QString, QString>>& environment) : m_environment(environment) {}
    ~PrivateCups()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(3000);
        }
    }

    uint16_t port() const { return m_port; }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString localSocket() const { return m_public.path() + QStringLiteral("/cups.sock"); }
    // A folder for documents that every user may read.
    QString publicPath(const QString& name) const { return m_public.path() + u'/' + name; }

    // Writes the configuration, installs the backend and starts the scheduler; waits a few seconds
    // at most for it to listen.
    bool start()
    {
        m_port = freeLoopbackPort();
        if (!m_public.give(0, 0755))
            return false;
        // The authenticating policy exactly as the distribution ships it.
        QFile stock(QString::fromLatin1(kStockConfiguration));
        const QByteArray authenticated = stock.open(QIODevice::ReadOnly) ? policyOf(stock.readAll(), "authenticated") : QByteArray();
        if (authenticated.isEmpty()) {
            ADD_FAILURE() << kStockConfiguration << " has no policy \"authenticated\"";
            return false;
        }
        for (const char* folder : {"etc", "spool/tmp", "cache", "state", "log", "bin"})
            if (!QDir().mkpath(path(QString::fromLatin1(folder))))
                return false;
        QString files;
        QTextStream f(&files);
        f << "ServerRoot " << path(QStringLiteral("etc")) << "\n"
          << "RequestRoot " << path(QStringLiteral("spool")) << "\n"
          << "TempDir " << path(QStringLiteral("spool/tmp")) << "\n"
          << "CacheDir " << path(QStringLiteral("cache")) << "\n"
          << "StateDir " << path(QStringLiteral("state")) << "\n"
          << "ServerBin " << path(QStringLiteral("bin")) << "\n"
          << "AccessLog " << path(QStringLiteral("log/access_log")) << "\n"
          << "ErrorLog " << path(QStringLiteral("log/error_log")) << "\n"
          << "PageLog " << path(QStringLiteral("log/page_log")) << "\n"
          << "Printcap " << path(QStringLiteral("state/printcap")) << "\n"
          << "FileDevice No\n";
        for (const auto& [name, value] : m_environment)
            f << "SetEnv " << name << " " << value << "\n";
        f.flush();
        // Administration from this machine only, without authentication (the default policy); the
        // fax queue gets the stock authenticating policy. Nothing is announced on the network.
        const QByteArray conf = QStringLiteral(
                                    "Listen 127.0.0.1:%1\n"
                                    "Listen %2\n"
                                    "Browsing Off\n"
                                    "BrowseLocalProtocols none\n"
                                    "DefaultEncryption Never\n"
                                    "DefaultAuthType Basic\n"
                                    "WebInterface No\n"
                                    "LogLevel info\n"
                                    "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                    .arg(m_port)
                                    .arg(localSocket())
                                    .toUtf8()
                                + authenticated;
        if (!write(QStringLiteral("etc/cupsd.conf"), conf) || !write(QStringLiteral("etc/cups-files.conf"), files.toUtf8()))
            return false;
        // The scheduler runs its helpers from its own folder. Its backends are the print system's
        // backend folder of an install of this build, as `cmake --install` lays it out (the
        // installed mode makes the scheduler run the backend as root).
        const InstallTree::Run installed = InstallTree::installBuild(path(QStringLiteral("install")), QStringLiteral("/usr"),
                                                                     QStringLiteral("backend"));
        if (installed.status != 0) {
            ADD_FAILURE() << installed.output.toStdString();
            return false;
        }
        if (!QFile::link(QString::fromLatin1(kCupsHelpers), path(QStringLiteral("bin/daemon")))
            || !QFile::link(path(QStringLiteral("install/usr/lib/cups/backend")), path(QStringLiteral("bin/backend")))
            || !QFileInfo(path(QStringLiteral("bin/backend/pelquinSendora"))).isExecutable())
            return false;
        m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
        m_cupsd.start(QString::fromLatin1(kCupsd), {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("etc/cupsd.conf")),
                                                  QStringLiteral("-s"), path(QStringLiteral("etc/cups-files.conf"))});
        return m_port != 0 && m_cupsd.waitForStarted(5000) && acceptsConnections(m_port, 5000)
               && waitFor([&] { return QFileInfo::exists(localSocket()); }, 5000);
    }

    // Runs a client program against this scheduler; its exit status, -1 when it did not end within a
    // few seconds.
    int run(const char* program, QStringList arguments, QByteArray* output = nullptr, AsUser as = {})
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a terminal of its own a client never waits for a password typed there.
        const uid_t uid = as.uid;
        client.setChildProcessModifier([uid] {
            ::setsid();
            if (uid != 0
                && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
                ::_exit(99);
        });
        if (uid != 0)
            env.insert(QStringLiteral("HOME"), m_public.path());
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(m_public.path());
        arguments.prepend(as.overTcp ? server() : localSocket());
        arguments.prepend(QStringLiteral("-h"));
        client.start(QString::fromLatin1(program), arguments);
        const bool ended = client.waitForStarted(5000) && client.waitForFinished(10000);
        if (output)
            *output = client.readAll();
        if (!ended) {
            client.kill();
            client.waitForFinished(3000);
            return -1;
        }
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    }

    // The end of the scheduler's log, for failure messages.
    std::string logTail() const
    {
        QFile log(path(QStringLiteral("log/error_log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000).toStdString() : std::string("(no log)");
    }

private:
    bool write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    FolderForUser m_public;
    QList<QPair<QString, QString>> m_environment;
    QProcess m_cupsd;
    uint16_t m_port = 0;
};

// The job number of lp's "request id is <queue>-<number> (1 file(s))".
QByteArray jobNumber(const QByteArray& lpSaid)
{
    const qsizetype at = lpSaid.indexOf("request id is ");
    const qsizetype dash = lpSaid.indexOf('-', at);
    const qsizetype end = lpSaid.indexOf(' ', dash);
    return at < 0 || dash < 0 || end < 0 ? QByteArray() : lpSaid.mid(dash + 1, end - dash - 1);
}

}  // namespace

TEST(RealCups, APdfPrintedWithLpBecomesAFaxJobOnTheServer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "this test starts a cupsd of its own, which needs root; run it as root to check the virtual fax "
                        "printer in a real print system";
    for (const char* tool : {kCupsd, kLpadmin, kLp, kLpstat, kCupsHelpers, kStockConfiguration})
        if (!QFileInfo::exists(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is missing: install Debian's cups-daemon and cups-client (tools/common.sh)";

    FaxServer server;
    const FaxProgramsEnded ended;
    SpoolerProcess spooler;
    ASSERT_TRUE(spooler.start());
    PrivateCups cups({{QStringLiteral("SENDORA_DAEMON_NAME"), spooler.name},
                      {QStringLiteral("SENDORA_CONNECT_TRIES"), QStringLiteral("20")},
                      {QStringLiteral("SENDORA_CONNECT_DELAY_MS"), QStringLiteral("250")}});
    ASSERT_TRUE(cups.start()) << cups.logTail();

    // The queue as the installed script adds it.
    QProcess add;
    add.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment addEnv = QProcessEnvironment::systemEnvironment();
    addEnv.insert(QStringLiteral("CUPS_SERVER"), cups.localSocket());
    add.setProcessEnvironment(addEnv);
    add.start(QStringLiteral("/bin/sh"), {qorvelSourceDir() + QStringLiteral("/resources/addFaxPrinter.sh")});
    ASSERT_TRUE(add.waitForFinished(20000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAll().constData() << cups.logTail();
    QByteArray said;

    // A document that is no PDF: the job is cancelled with the cause in the log, and the queue stays
    // enabled for the next job.
    const QString notPdf = cups.publicPath(QStringLiteral("notes.txt"));
    JobFolder::write(notPdf, "Just some notes, no PDF at all.\n");
    ASSERT_TRUE(QFile::setPermissions(notPdf, QFileDevice::Permissions(0x6644)));
    ASSERT_EQ(cups.run(kLp, {QStringLiteral("-d"), kQueue, QStringLiteral("-t"), QStringLiteral("Notes"), notPdf}, &said), 0)
        << said.constData() << cups.logTail();
    ASSERT_TRUE(waitFor([&] { return QByteArray::fromStdString(cups.logTail()).contains("cannot take the document"); }, 15000))
        << cups.logTail();
    EXPECT_TRUE(QByteArray::fromStdString(cups.logTail()).contains("not a readable PDF document")) << cups.logTail();
    ASSERT_EQ(cups.run(kLpstat, {QStringLiteral("-p"), kQueue}, &said), 0) << said.constData();
    EXPECT_TRUE(said.contains("enabled")) << said.constData();
    EXPECT_FALSE(said.contains("disabled")) << said.constData();

    // Another user prints a numbered fax in this user's name, through the local socket and over the
    // network: the print system refuses both, and nothing reaches this user's daemon.
    const uid_t attacker = OtherUser::nobody();
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const QString victim = QString::fromLocal8Bit(me->pw_name);
    const QString injected = cups.publicPath(QStringLiteral("injected.pdf"));
    JobFolder::write(injected, makePdf({{{QPointF(72, 72), QStringLiteral("@@NUMMER 0900666666")}}}));
    ASSERT_TRUE(QFile::setPermissions(injected, QFileDevice::Permissions(0x6644)));
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "over the network" : "through the local socket");
        const int status = cups.run(kLp, {QStringLiteral("-U"), victim, QStringLiteral("-d"), kQueue, QStringLiteral("-t"),
                                          QStringLiteral("Injected"), injected},
                                    &said, {attacker, overTcp});
        EXPECT_NE(status, 0) << said.constData();
        EXPECT_TRUE(said.contains("Unauthorized") || said.contains("Forbidden")) << said.constData();
        EXPECT_FALSE(said.contains("request id is")) << said.constData();
    }

    // That user's own printing goes to that user's own daemon (here it answers for a document that
    // is no PDF): a daemon of the same name, a copy of the program that user can reach, with a
    // runtime folder of that user's.
    ProgramCopy program;
    ASSERT_TRUE(program.make(qorvelBinDir() + QStringLiteral("/sendoraSpooler"), spooler.name));
    FolderForUser theirRuntime;
    FolderForUser theirJobs;
    ASSERT_TRUE(theirRuntime.give(attacker, 0700));
    ASSERT_TRUE(theirJobs.give(attacker, 0700));
    QProcess theirs;
    theirs.setChildProcessModifier([attacker] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(attacker, attacker, attacker) != 0
            || ::setresuid(attacker, attacker, attacker) != 0)
            ::_exit(99);
    });
    QProcessEnvironment theirEnv = QProcessEnvironment::systemEnvironment();
    theirEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirRuntime.path());
    theirs.setProcessEnvironment(theirEnv);
    theirs.setProcessChannelMode(QProcess::MergedChannels);
    theirs.start(program.path, {QStringLiteral("--job-folder"), theirJobs.path()});
    ASSERT_TRUE(theirs.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(sendora::linkPath(theirRuntime.path(), theirs.processId())); }, 10000));
    ASSERT_EQ(cups.run(kLp, {QStringLiteral("-d"), kQueue, QStringLiteral("-t"), QStringLiteral("Mine"), notPdf}, &said,
                       {attacker, false}),
              0)
        << said.constData() << cups.logTail();
    const QByteArray theirJob = jobNumber(said);
    ASSERT_FALSE(theirJob.isEmpty()) << said.constData();
    QByteArray theirLog;
    EXPECT_TRUE(waitFor(
        [&] {
            theirLog += theirs.readAll();
            return theirLog.contains("is no readable PDF document");
        },
        15000))
        << theirLog.constData() << cups.logTail();
    EXPECT_TRUE(waitFor(
        [&] {
            const QList<QByteArray> lines = QByteArray::fromStdString(cups.logTail()).split('\n');
            return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
                return line.contains("[Job " + theirJob + "] ") && line.contains("cannot take the document");
            });
        },
        15000))
        << cups.logTail();
    theirs.terminate();
    theirs.waitForFinished(3000);

    const QString document = cups.publicPath(QStringLiteral("offer.pdf"));
    JobFolder::write(document, makePdf({{{QPointF(72, 72), QStringLiteral("@@NUMMER 0123")}},
                                        {{QPointF(72, 72), QStringLiteral("The second page")}}}));
    ASSERT_EQ(cups.run(kLp, {QStringLiteral("-d"), kQueue, QStringLiteral("-t"), QStringLiteral("Offer"), document}, &said), 0)
        << said.constData() << cups.logTail();

    ASSERT_TRUE(waitFor([&] { return !server.jobs().empty(); }, 15000)) << cups.logTail();
    const auto jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].failed) << jobs[0].failure.toStdString();
    EXPECT_EQ(jobs[0].content, server.pageLines(jobs[0], 2, {"@@NUMMER 0123\r\n"}));
    EXPECT_EQ(server.sentPageCount(jobs[0]), 2);
    EXPECT_TRUE(waitFor([&] { return spooler.jobFolders().isEmpty(); }, 5000));
}
