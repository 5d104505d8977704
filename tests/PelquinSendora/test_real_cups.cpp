// The virtual fax printer in a real print system: a cupsd of the test's own (private configuration,
// port, spool and state folders; no sharing) with the backend installed by `cmake --install` and a
// fax queue added by lpadmin; a document that can never become a fax is cancelled with its cause in
// the log and leaves the queue working, and a PDF printed with lp reaches the printer daemon, the fax
// program and the development server as a fax job. Needs root (cupsd) and Debian's cups-daemon and
// cups-client.
#include "PrintRoad.h"
#include "SendoraFixture.h"
#include "sendoraSpooler/PdfFixture.h"
#include "support/InstallTree.h"

#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";
const char* const kLp = "/usr/bin/lp";
const char* const kLpstat = "/usr/bin/lpstat";
const char* const kCupsHelpers = "/usr/lib/cups/daemon";
const QString kQueue = QStringLiteral("PelquinFax");

// A cupsd with everything of its own below a temporary folder, listening on 127.0.0.1 only.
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

    // Writes the configuration, installs the backend and starts the scheduler; waits a few seconds
    // at most for it to listen.
    bool start()
    {
        m_port = freeLoopbackPort();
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
        // Printing and administration from this machine only, without authentication; nothing is
        // announced on the network.
        const QString conf = QStringLiteral(
                                 "Listen 127.0.0.1:%1\n"
                                 "Browsing Off\n"
                                 "BrowseLocalProtocols none\n"
                                 "DefaultEncryption Never\n"
                                 "WebInterface No\n"
                                 "LogLevel info\n"
                                 "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                 .arg(m_port);
        if (!write(QStringLiteral("etc/cupsd.conf"), conf.toUtf8()) || !write(QStringLiteral("etc/cups-files.conf"), files.toUtf8()))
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
        return m_port != 0 && m_cupsd.waitForStarted(5000) && acceptsConnections(m_port, 5000);
    }

    // Runs a client program against this scheduler; its exit status, -1 when it did not end within a
    // few seconds.
    int run(const char* program, QStringList arguments, QByteArray* output = nullptr)
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        arguments.prepend(server());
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
    QList<QPair<QString, QString>> m_environment;
    QProcess m_cupsd;
    uint16_t m_port = 0;
};

}  // namespace

TEST(RealCups, APdfPrintedWithLpBecomesAFaxJobOnTheServer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "this test starts a cupsd of its own, which needs root; run it as root to check the virtual fax "
                        "printer in a real print system";
    for (const char* tool : {kCupsd, kLpadmin, kLp, kLpstat, kCupsHelpers})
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

    QByteArray said;
    ASSERT_EQ(cups.run(kLpadmin, {QStringLiteral("-p"), kQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                                  QStringLiteral("pelquinSendora:/")},
                       &said),
              0)
        << said.constData() << cups.logTail();

    // A document that is no PDF: the job is cancelled with the cause in the log, and the queue stays
    // enabled for the next job.
    const QString notPdf = cups.path(QStringLiteral("notes.txt"));
    JobFolder::write(notPdf, "Just some notes, no PDF at all.\n");
    ASSERT_EQ(cups.run(kLp, {QStringLiteral("-d"), kQueue, QStringLiteral("-t"), QStringLiteral("Notes"), notPdf}, &said), 0)
        << said.constData() << cups.logTail();
    ASSERT_TRUE(waitFor([&] { return QByteArray::fromStdString(cups.logTail()).contains("cannot take the document"); }, 15000))
        << cups.logTail();
    EXPECT_TRUE(QByteArray::fromStdString(cups.logTail()).contains("not a readable PDF document")) << cups.logTail();
    ASSERT_EQ(cups.run(kLpstat, {QStringLiteral("-p"), kQueue}, &said), 0) << said.constData();
    EXPECT_TRUE(said.contains("enabled")) << said.constData();
    EXPECT_FALSE(said.contains("disabled")) << said.constData();

    const QString document = cups.path(QStringLiteral("offer.pdf"));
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
