/*
 * Runs a private Heimdal Kerberos centre on loopback for tests. start() writes a configuration
 * into the object's folder, creates the master key, the database and the principals with the
 * command line tools, then launches the centre and waits until it takes a TCP connection. The
 * tools and the centre share that one configuration file, so it has to be written before any of
 * them runs. Child processes get a cleaned environment and are tied to the life of the test
 * process. stop() ends the centre and also runs from the destructor.
 */
#include "support/TestKdc.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <thread>

namespace {

// A full path, because this folder is not normally on PATH; missingPrograms() checks the same path
// that start() runs.
const char* const kKdcProgram = "/usr/lib/heimdal-servers/kdc";

// The program ends with the test process, also when that crashes and cannot stop it. The signal
// comes when the thread that started the program ends: programs are started from the test's thread.
void endWithTheTest(QProcess& process)
{
    // Taken before the fork: inside the modifier getpid() would give the child's own number, and
    // there would be nothing to compare getppid() with.
    const pid_t parent = ::getpid();
    // The modifier runs in the child between fork and exec, so it has to be set before start() and
    // keeps to plain system calls. The death signal set here stays in force across the exec.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have gone before the signal was asked for.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// The order of the names outweighs the folders: each name is looked up on PATH and then in the
// extra folders before the next one is tried. So kadmin.heimdal in /usr/sbin wins over a plain
// kadmin on PATH. The sbin folders are listed because an ordinary user's PATH often lacks them.
// Empty when no name is found.
QString findProgram(const QStringList& names)
{
    const QStringList extra{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")};
    for (const QString& name : names) {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(name, extra);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The Heimdal programs by their own names first: the plain names may lead to another Kerberos.
QString kadminProgram()
{
    return findProgram({QStringLiteral("kadmin.heimdal"), QStringLiteral("kadmin")});
}

QString kstashProgram()
{
    return findProgram({QStringLiteral("kstash")});
}

// A port free for both TCP and UDP on loopback, as the centre listens on both.
uint16_t freePort()
{
    // Binding TCP to port 0 lets the kernel choose; if it gives 40123, UDP must then bind to 40123
    // as well, or the next round asks for another. Both sockets are closed before the return, so
    // the port is not reserved and another process can take it before the centre does; start()
    // therefore makes several attempts. 0 means that 20 rounds found nothing.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        uint16_t port = 0;
        if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
            const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
            if (::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                port = 0;
            ::close(udp);
        }
        ::close(tcp);
        if (port != 0)
            return port;
    }
    return 0;
}

// Only tests whether somebody listens: the connection is closed at once and nothing is sent. On
// loopback a port without a listener refuses immediately, so polling this is cheap.
bool acceptsConnections(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Changes a copy; the test process keeps its own variables, so the client under test still sees
// its KRB5_CONFIG.
QProcessEnvironment childEnvironment()
{
    // The centre and its tools read the configuration they are given, never the client's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KRB5_CONFIG"));
    env.remove(QStringLiteral("KRB5_KDC_PROFILE"));
    return env;
}

}  // namespace

// Empty when everything is there, otherwise a list for a message, such as "kadmin, kstash".
QString TestKdc::missingPrograms()
{
    QStringList missing;
    if (!QFileInfo(QString::fromLatin1(kKdcProgram)).isExecutable())
        missing << QString::fromLatin1(kKdcProgram);
    if (kadminProgram().isEmpty())
        missing << QStringLiteral("kadmin");
    if (kstashProgram().isEmpty())
        missing << QStringLiteral("kstash");
    return missing.join(QStringLiteral(", "));
}

TestKdc::~TestKdc()
{
    stop();
}

// Gives the path only. The file appears once start() has added a principal without a password.
QString TestKdc::keytab() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("services.keytab"));
}

// Read afresh on each call; empty as long as the centre has written no log.
QString TestKdc::log() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("kdc.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Works on the database files directly (-l), so no centre has to be running, but kdc.conf must
// already exist. Blocks for up to 20 seconds; a timeout, a crash and a non-zero exit code all
// count as failure.
bool TestKdc::admin(const QStringList& arguments, QString* error)
{
    QProcess p;
    endWithTheTest(p);
    p.setProcessEnvironment(childEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kadminProgram(), QStringList{QStringLiteral("-c"), QDir(m_dir.path()).filePath(QStringLiteral("kdc.conf")),
                                         QStringLiteral("-l")}
                                 + arguments);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("kadmin %1 failed: %2").arg(arguments.join(u' '), QString::fromUtf8(p.readAll()));
        return false;
    }
    return true;
}

// Blocks the caller until the centre answers or the attempts are used up. Go by the return value:
// the text of a failed attempt stays in `error` even when a later one succeeds.
bool TestKdc::start(const std::vector<Principal>& principals, QString* error)
{
    const QString missing = missingPrograms();
    if (!missing.isEmpty()) {
        if (error)
            *error = QStringLiteral("missing: %1").arg(missing);
        return false;
    }
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        // The five paths go into one arg() call, so a path that itself contains something like %4
        // is not substituted again.
        const QString config = QStringLiteral(
                                   "[libdefaults]\n\tdefault_realm = %1\n"
                                   "[realms]\n\t%1 = {\n\t\tkdc = 127.0.0.1:%2\n\t}\n"
                                   "[kdc]\n\tnum-kdc-processes = 1\n\tdatabase = {\n\t\tdbname = %3\n\t\trealm = %1\n\t\tmkey_file = %4\n"
                                   "\t\tacl_file = %5\n\t\tlog_file = %6\n\t}\n"
                                   "[logging]\n\tkdc = FILE:%7\n\tdefault = FILE:%7\n")
                                   .arg(realm())
                                   .arg(m_port)
                                   .arg(dir.filePath(QStringLiteral("heimdal")), dir.filePath(QStringLiteral("m-key")),
                                        dir.filePath(QStringLiteral("kadmind.acl")), dir.filePath(QStringLiteral("iprop.log")),
                                        dir.filePath(QStringLiteral("kdc.log")));
        QFile f(dir.filePath(QStringLiteral("kdc.conf")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(config.toUtf8()) < 0) {
            if (error)
                *error = QStringLiteral("cannot write the centre's configuration");
            return false;
        }
        f.close();

        // Key, database and principals do not depend on the port, so a further attempt only
        // rewrites the configuration. The key comes first, in the file that mkey_file names, so
        // that init finds it.
        if (attempt == 0) {
            QProcess stash;
            endWithTheTest(stash);
            stash.setProcessEnvironment(childEnvironment());
            stash.setProcessChannelMode(QProcess::MergedChannels);
            stash.start(kstashProgram(), {QStringLiteral("--random-key"),
                                          QStringLiteral("--key-file=") + dir.filePath(QStringLiteral("m-key"))});
            if (!stash.waitForFinished(20000) || stash.exitCode() != 0) {
                if (error)
                    *error = QStringLiteral("kstash failed: %1").arg(QString::fromUtf8(stash.readAll()));
                return false;
            }
            if (!admin({QStringLiteral("init"), QStringLiteral("--realm-max-ticket-life=unlimited"),
                        QStringLiteral("--realm-max-renewable-life=unlimited"), realm()},
                       error))
                return false;
            for (const Principal& p : principals) {
                const QString name = p.name + u'@' + realm();
                // A principal without a password stands for a service: it gets a random key, which
                // is exported to the keytab. One with a password is left out of the keytab.
                // --use-defaults keeps kadmin from asking for the remaining attributes.
                const bool made = p.password.isEmpty()
                                      ? admin({QStringLiteral("add"), QStringLiteral("--random-key"),
                                               QStringLiteral("--use-defaults"), name},
                                              error)
                                            && admin({QStringLiteral("ext_keytab"),
                                                      QStringLiteral("--keytab=FILE:") + keytab(), name},
                                                     error)
                                      : admin({QStringLiteral("add"), QStringLiteral("--password=") + p.password,
                                               QStringLiteral("--use-defaults"), name},
                                              error);
                if (!made)
                    return false;
            }
        }

        m_kdc = std::make_unique<QProcess>();
        endWithTheTest(*m_kdc);
        m_kdc->setProcessEnvironment(childEnvironment());
        m_kdc->setProcessChannelMode(QProcess::MergedChannels);
        m_kdc->start(QString::fromLatin1(kKdcProgram),
                     {QStringLiteral("--config-file=") + dir.filePath(QStringLiteral("kdc.conf")),
                      QStringLiteral("--ports=%1").arg(m_port), QStringLiteral("--addresses=127.0.0.1")});
        if (!m_kdc->waitForStarted(5000)) {
            if (error)
                *error = QStringLiteral("the centre did not start");
            return false;
        }
        // Ready once it takes TCP connections; a centre that ends meanwhile lost its port to another.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end && m_kdc->state() == QProcess::Running) {
            if (acceptsConnections(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Read before stop(), which destroys the process object and its output with it.
        const QString output = QString::fromUtf8(m_kdc->readAll());
        stop();
        if (error)
            *error = QStringLiteral("the centre did not listen on port %1: %2").arg(m_port).arg(output);
    }
    return false;
}

// Asks with SIGTERM first and kills after 3 seconds. Without a process it returns at once, so the
// destructor may follow an explicit call.
void TestKdc::stop()
{
    if (!m_kdc)
        return;
    if (m_kdc->state() != QProcess::NotRunning) {
        m_kdc->terminate();
        if (!m_kdc->waitForFinished(3000)) {
            m_kdc->kill();
            m_kdc->waitForFinished(3000);
        }
    }
    m_kdc.reset();
}

// 0 before start() and after stop().
qint64 TestKdc::processId() const
{
    return m_kdc ? m_kdc->processId() : 0;
}
