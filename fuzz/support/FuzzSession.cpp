/*
 * Runs one development server for the life of the process and hands targets what they need to
 * reach it: a logged-on account, a folder, disk paths and login records. The constructor silences
 * messages, adds the single user and starts the server; account() and folder() do their work on
 * first use and keep the result for later inputs. Setup failures abort, so a broken environment
 * can't pass for an input that was handled.
 */
#include "FuzzSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Arrays, not pointers: loginData() takes the lengths with sizeof, here 5 - 1 = 4 characters
// without the terminator.
const char kLogin[] = "anna";
const char kPassword[] = "s3cret";

void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // This handler replaces Qt's own output, so a fatal text has to be printed here or the crash
    // would show no reason.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

}  // namespace

void fuzzQuiet()
{
    // Setting the variable to an empty value also counts as set and keeps the messages.
    if (!std::getenv("QORVEL_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessage);
}

FuzzSession::FuzzSession(const std::function<void(DevServer&)>& configure)
{
    fuzzQuiet();
    // The fuzzer ends the process by exit() while the server's session threads may still draw random
    // bytes; the crypto library must not tear its locks down under them at exit.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Millions of inputs would fill the disk with the server's log.
    QFile::link(QStringLiteral("/dev/null"), QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    m_server = std::make_unique<DevServer>(m_dir.path());
    m_server->setDiscoveryPort(-1);  // no target searches the network; many run side by side
    DevUser user;
    user.id = kUserId;
    user.login = QString::fromLatin1(kLogin);
    user.displayName = QStringLiteral("Anna Berger");
    user.password = QString::fromLatin1(kPassword);
    user.mailAddress = QStringLiteral("anna@example.org");
    m_server->config().users.append(user);
    // Runs after the user is added, so the callback can still change that entry, and before
    // start().
    if (configure)
        configure(*m_server);
    QString error;
    if (!m_server->start(0, &error)) {
        std::fprintf(stderr, "development server did not start: %s\n", qPrintable(error));
        std::abort();
    }
}

FuzzSession::~FuzzSession()
{
    // Logs off while the server can still answer; the members then go in reverse order, the
    // temporary folder last.
    if (m_account)
        m_account->logoff();
    m_server->stop();
}

const std::shared_ptr<CApiAccount>& FuzzSession::account()
{
    if (!m_account) {
        m_account = std::make_shared<CApiAccount>();
        m_account->setServerPort(m_server->port());
        if (m_account->logon(QStringLiteral("127.0.0.1"), QString::fromLatin1(kLogin), QString::fromLatin1(kPassword), false)
            != 0) {
            std::fprintf(stderr, "the account did not log on\n");
            std::abort();
        }
    }
    return m_account;
}

QString FuzzSession::folder()
{
    if (m_folder.isEmpty()) {
        m_folder = store().userFolder(kUserId) + QStringLiteral("fuzz\\");
        store().makeFolder(m_folder);
    }
    return m_folder;
}

QString FuzzSession::onServer(const QString& serverPath) const
{
    // A path the store can't place gives an empty string.
    return m_server->store().localPath(serverPath).value_or(QString());
}

bool FuzzSession::put(const QString& localFile, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(localFile).path());
    QFile f(localFile);
    // A short write counts as failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

tag_CONNECTION_STARTUP FuzzSession::startup(uint32_t flags) const
{
    tag_CONNECTION_STARTUP s;
    s.setCbSize(tag_CONNECTION_STARTUP::kSize);
    const char host[] = "127.0.0.1";
    wire::putText(s.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset, 199, host, sizeof host - 1);
    s.setLIP(int32_t(htonl(INADDR_LOOPBACK)));
    s.setNPort(port());
    s.setLConnectTimeout(10);
    s.setDwFlags(flags);
    return s;
}

tag_SLLOGINFO FuzzSession::loginData()
{
    tag_SLLOGINFO info;
    wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, kLogin, sizeof kLogin - 1);
    wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, kPassword,
                  sizeof kPassword - 1);
    return info;
}
