// Kerberos logons against a real key distribution centre: tickets got with the password, a wrong
// password, the fall-back to NTLM for a name without realm, credentials already present, and the
// temporary Kerberos configuration in its private folder. The test centre itself ends with a test
// process that crashes.
#include "AccountFixture.h"
#include "KerberosFixture.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <krb5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Gives an empty array both for an empty file and for one that can't be opened. The configuration
// test relies on this: a system without its own Kerberos configuration is compared as empty text.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets an environment variable for as long as the object lives and puts the earlier state back at
// the end of the scope. The members are initialised before the constructor's body runs, so the old
// value is read before qputenv replaces it.
struct EnvScope
{
    QByteArray name;
    QByteArray old;
    // Tells a variable that was set to an empty value from one that was not set, since qgetenv
    // returns an empty array for both. The destructor needs it to choose between restoring and
    // unsetting.
    bool had;
    EnvScope(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~EnvScope()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

class KerberosLogon : public ::testing::Test
{
protected:
    void SetUp() override { START_TEST_REALM(kdc); }

    // A development server that offers Kerberos and accepts it with the realm's service key.
    std::unique_ptr<AccountSession> session(uint32_t cryptAlgorithm = 0)
    {
        const QString keytab = kdc.keytab();
        auto s = std::make_unique<AccountSession>([&](ServerConfig& cfg) {
            cfg.offersKerberos = true;
            cfg.keytab = keytab;
            cfg.cryptAlgorithm = cryptAlgorithm;
        });
        // The tests later ask through probe() on the logged-on connection which user was accepted
        // and whether Kerberos was used.
        installProbe(s->server());
        return s;
    }

    // Declared before the centre, so it is constructed first and destroyed last, and its scope
    // encloses the centre's whole life.
    KdcPortScope portScope;
    TestKdc kdc;
};

}  // namespace

TEST_F(KerberosLogon, EveryFormOfANameWithRealmGetsTicketsWithThePasswordAndLogsOn)
{
    // Every form of a name with a realm: at sign (either case) or a domain before a backslash.
    for (const char* name : {"anna@TEST.QORVEL", "Anna@test.qorvel", "TEST.QORVEL\\anna"}) {
        SCOPED_TRACE(name);
        // Each name gets a session of its own, so no logon can lean on the connection of the name
        // before it, while the centre is shared by the whole loop.
        auto s = session();
        ASSERT_EQ(s->logon(QString::fromLatin1(name), QStringLiteral("s3cret"), true), 0u);
        EXPECT_EQ(SLGetUserID(s->handle()), LoggedOnSession::kAnnaId);
        const ProbeAnswer a = probe(*s->account->getConnection());
        ASSERT_EQ(a.rc, 0u);
        EXPECT_TRUE(a.kerberos);
        EXPECT_EQ(a.framePlainLength, 0) << "algorithm 0 keeps the plain framing";
        EXPECT_EQ(s->account->getConnection()->cryptAlgorithm(), 0u);
    }
    // The log covers all the logons of the loop, and one matching entry is enough here; that each
    // single name used Kerberos is shown by the probe above. AS-REQ is the request for the
    // ticket-granting ticket, TGS-REQ the one for the service ticket.
    EXPECT_TRUE(kdc.log().contains(QStringLiteral("AS-REQ anna@TEST.QORVEL")));
    EXPECT_TRUE(kdc.log().contains(QStringLiteral("TGS-REQ anna@TEST.QORVEL")));
}

TEST_F(KerberosLogon, PasswordBeyondAsciiLogsOnThroughKerberosAndNtlmAlike)
{
    // The logon keeps the password in Mac OS Roman; Kerberos and NTLM both take it as UTF-8.
    for (const bool kerberos : {true, false}) {
        SCOPED_TRACE(kerberos ? "Kerberos" : "NTLM");
        auto s = session();
        DevUser carla;
        carla.id = 9;
        carla.login = QStringLiteral("carla");
        // The escapes are the UTF-8 bytes of "ä" (U+00E4), which Mac OS Roman stores as the single
        // byte 0x8A. A password passed on without conversion would therefore not match. The "s"
        // after \xa4 is no hexadecimal digit and so ends the escape.
        carla.password = QString::fromUtf8("p\xc3\xa4sswort");
        // The user is added to the running session's server before the logon, because session()
        // has no parameter for further users.
        s->server().config().users.append(carla);
        // The name carries the realm in both passes, so only the last argument decides between
        // Kerberos and NTLM.
        ASSERT_EQ(s->logon(QStringLiteral("carla@TEST.QORVEL"), carla.password, kerberos), 0u);
        const ProbeAnswer a = probe(*s->account->getConnection());
        EXPECT_EQ(a.kerberos, kerberos);
        EXPECT_EQ(a.userId, 9);
    }
}

TEST_F(KerberosLogon, WrongPasswordIsRefusedByKerberosAndByTheNtlmRetryWithoutAServiceTicket)
{
    auto s = session();
    // Through the account the refused Kerberos login is tried once more with NTLM, which refuses the
    // password as well.
    EXPECT_EQ(s->logon(QStringLiteral("anna@TEST.QORVEL"), QStringLiteral("wrong"), true), QVERR_AUTH_FAILED);
    EXPECT_EQ(s->server().loggedOnCount(LoggedOnSession::kAnnaId), 0);

    // The Kerberos login alone.
    auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    const auto startup = startupFor(s->ts.port(), STARTUP_LOGON);
    ASSERT_EQ(t->OpenConnection(&startup), 0u);
    // The same structure is passed to Authenticate and examined afterwards: the refused login must
    // leave its Kerberos flag at 1.
    tag_SLLOGINFO info = kerberosLoginInfo("anna@TEST.QORVEL", "wrong", true);
    tag_SLLoginResponse reply;
    EXPECT_EQ(t->Authenticate(&info, &reply), QVERR_AUTH_FAILED);
    EXPECT_EQ(info.cUseKerberos(), 1) << "the server still offers Kerberos";
    t->CloseConnection();
    // The log holds both attempts, the one through the account and the direct one. With a wrong
    // password neither gets past the first exchange, so no request for a service ticket may appear
    // at all.
    EXPECT_FALSE(kdc.log().contains(QStringLiteral("TGS-REQ"))) << "no service ticket without a ticket-granting ticket";
}

TEST_F(KerberosLogon, NameWithoutRealmLogsOnThroughNtlmWithoutAskingTheCentre)
{
    auto s = session();
    // Kerberos is requested by the last argument, yet the bare name gives no realm to ask, so the
    // logon has to go through NTLM.
    ASSERT_EQ(s->logon(QStringLiteral("anna"), QStringLiteral("s3cret"), true), 0u);
    const ProbeAnswer a = probe(*s->account->getConnection());
    ASSERT_EQ(a.rc, 0u);
    EXPECT_FALSE(a.kerberos);
    EXPECT_EQ(a.userId, LoggedOnSession::kAnnaId);
    // Searches for the bare name and not for a request type, so any logged request for this user
    // would make the test fail.
    EXPECT_FALSE(kdc.log().contains(QStringLiteral("anna"))) << "no ticket was asked for";
}

TEST_F(KerberosLogon, ServerWithoutKeytabRefusesKerberosAndTheLogonUsesNtlm)
{
    auto s = session();
    // Cleared after session() has filled it in and before the logon. The server's offer of
    // Kerberos stays switched on; it only lacks the key to accept a ticket.
    s->server().config().keytab.clear();
    ASSERT_EQ(s->logon(QStringLiteral("anna@TEST.QORVEL"), QStringLiteral("s3cret"), true), 0u);
    const ProbeAnswer a = probe(*s->account->getConnection());
    EXPECT_FALSE(a.kerberos);
    EXPECT_EQ(a.userId, LoggedOnSession::kAnnaId);
}

TEST_F(KerberosLogon, WithoutPasswordCachedTicketsLogOnAndAnEmptyCacheFails)
{
    // Tickets for anna in a cache of the test's own, made the default cache of the process.
    QTemporaryDir dir;
    // The prefix FILE: selects a credential cache kept in a file. The folder is declared outside
    // the blocks below, so the cache file outlives the block that fills it and is still there for
    // the logon.
    const QByteArray cacheName = "FILE:" + QFile::encodeName(dir.filePath(QStringLiteral("cc")));
    {
        krb5_context k = nullptr;
        ASSERT_EQ(krb5_init_context(&k), 0);
        // The context is pointed at the centre's own configuration, so the library finds the test
        // realm without any entry in the system's. The list of files has to end with a null
        // pointer.
        const QByteArray config = QFile::encodeName(QDir(kdc.folder()).filePath(QStringLiteral("kdc.conf")));
        char* files[] = {const_cast<char*>(config.constData()), nullptr};
        ASSERT_EQ(krb5_set_config_files(k, files), 0);
        krb5_principal me = nullptr;
        ASSERT_EQ(krb5_parse_name(k, "anna@TEST.QORVEL", &me), 0);
        krb5_creds creds{};
        // Without a named service this asks for a ticket-granting ticket, which is what a later
        // logon needs to get its service ticket without the password.
        ASSERT_EQ(krb5_get_init_creds_password(k, &creds, me, "s3cret", nullptr, nullptr, 0, nullptr, nullptr), 0);
        krb5_ccache cache = nullptr;
        ASSERT_EQ(krb5_cc_resolve(k, cacheName.constData(), &cache), 0);
        // Initialising writes the cache's owner and drops earlier contents, so it has to come
        // before the ticket is stored.
        ASSERT_EQ(krb5_cc_initialize(k, cache, me), 0);
        ASSERT_EQ(krb5_cc_store_cred(k, cache, &creds), 0);
        // Closing only releases the handle and leaves the file in place; destroying the cache
        // would delete the tickets the logon below is to use.
        krb5_cc_close(k, cache);
        krb5_free_cred_contents(k, &creds);
        krb5_free_principal(k, me);
        krb5_free_context(k);
    }
    // Counted after the tickets were fetched above, since that request is in the log too. The
    // logon from the cache must leave the number unchanged.
    const qsizetype asRequests = kdc.log().count(QStringLiteral("AS-REQ"));
    {
        // Set before the session exists and, being declared first, restored only after the session
        // has been destroyed.
        EnvScope cache("KRB5CCNAME", cacheName);
        auto s = session();
        ASSERT_EQ(s->logon(QStringLiteral("anna@TEST.QORVEL"), QString(), true), 0u);
        EXPECT_TRUE(probe(*s->account->getConnection()).kerberos);
        EXPECT_EQ(kdc.log().count(QStringLiteral("AS-REQ")), asRequests) << "no new tickets without a password";
    }
    {
        // Without such credentials the Kerberos login fails; NTLM refuses the empty password.
        EnvScope cache("KRB5CCNAME", "FILE:" + QFile::encodeName(dir.filePath(QStringLiteral("none"))));
        auto s = session();
        EXPECT_EQ(s->logon(QStringLiteral("anna@TEST.QORVEL"), QString(), true), QVERR_AUTH_FAILED);
    }
}

TEST_F(KerberosLogon, ConfigurationIsTheSystemOnePlusTheRealmInAPrivateFolderAndFile)
{
    auto s = session();
    ASSERT_EQ(s->logon(QStringLiteral("anna@TEST.QORVEL"), QStringLiteral("s3cret"), true), 0u);

    const QString folder = kerberos::privateFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString path = QDir(folder).filePath(kerberos::configFileName());
    EXPECT_EQ(qgetenv("KRB5_CONFIG"), QFile::encodeName(path));
    // canonicalPath() of a file is its folder with links resolved, so the comparison also holds
    // where the temporary folder is itself reached through a link.
    EXPECT_NE(QFileInfo(path).canonicalPath(), QDir(QDir::tempPath()).canonicalPath()) << "not the shared folder";
    struct stat st{};
    // lstat doesn't follow links, so a link in place of the folder, or below in place of the file,
    // would fail the type check instead of passing on the strength of its target.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The system's configuration with the realm added behind "[realms]", its centre at the server's
    // address, and the server mapped to the realm.
    const QByteArray system = readFile(QString::fromLatin1(kerberos::kSystemConfig));
    const QByteArray realm = "TEST.QORVEL = {\n   kdc = 127.0.0.1:" + QByteArray::number(kdc.port()) + "\n}\n";
    const QByteArray mapping = "   127.0.0.1 = TEST.QORVEL\n";
    auto expectedWith = [&](QByteArray text, const QByteArray& section, const QByteArray& lines) {
        const qsizetype at = text.indexOf(section);
        return at >= 0 ? text.insert(at + section.size(), '\n' + lines) : text + section + " \n" + lines;
    };
    // The realm is added first and the mapping second; when both sections are missing, this order
    // decides which one comes first in the file.
    EXPECT_EQ(readFile(path), expectedWith(expectedWith(system, "[realms]", realm), "[domain_realm]", mapping));
}

TEST(KerberosConfiguration, NeverWrittenThroughALinkOrIntoAFolderOthersCanReachOrOwn)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString privateOne = base.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(kerberos::ensurePrivateFolder(privateOne)) << "a missing folder is made private";
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(privateOne).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Each case prepares one unsuitable folder at the given path and returns whether that worked.
    // Apart from the plain file, each differs from an acceptable folder in one respect: the link,
    // for instance, leads to a folder that passes by itself.
    struct Case
    {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"symbolic link to a private folder",
         [&](const QString& p) { return QFile::link(privateOne, p); }},
        {"writable by everyone",
         [](const QString& p) { return QDir().mkdir(p) && ::chmod(QFile::encodeName(p).constData(), 0777) == 0; }},
        {"readable by the group",
         [](const QString& p) { return QDir().mkdir(p) && ::chmod(QFile::encodeName(p).constData(), 0750) == 0; }},
        {"owned by another user",
         [](const QString& p) {
             // Giving a folder away needs root, so for other users this stops before creating
             // anything. The mode is the proper 0700, which leaves the owner as the only reason to
             // refuse.
             return ::geteuid() == 0 && QDir().mkdir(p) && ::chmod(QFile::encodeName(p).constData(), 0700) == 0
                    && ::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0;
         }},
        {"a file", [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = base.filePath(QStringLiteral("case%1").arg(++n));
        // As root every preparation must succeed, and a failure ends the test. For other users a
        // case that can't be prepared is passed over.
        if (!c.make(folder)) {
            ASSERT_NE(::geteuid(), 0u) << "only another owner needs root to set up";
            continue;
        }
        QString path;
        EXPECT_FALSE(kerberos::writeTemporaryConfig(folder, QStringLiteral("TEST.QORVEL"), QStringLiteral("10.1.2.3"),
                                                    QStringLiteral("mail.test"), &path));
        EXPECT_TRUE(path.isEmpty());
        // This check follows links, so in the first case it looks into the private folder behind
        // the link.
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(kerberos::configFileName())));
    }
    EXPECT_FALSE(QFile::exists(QDir(privateOne).filePath(kerberos::configFileName()))) << "not through the link";
}

TEST(KerberosConfiguration, RealmOrHostsThatWouldAddLinesOrSectionsAreRefused)
{
    // The first two rows are accepted, and the second shows that the server's host may be empty.
    // The others put a line break, a space or a further assignment into one of the values, or
    // leave the realm empty, and each must be refused.
    struct Case
    {
        const char* realm;
        const char* kdcHost;
        const char* serverHost;
        bool accepted;
    } cases[] = {
        {"TEST.QORVEL", "10.1.2.3", "mail.test", true},
        {"TEST.QORVEL", "10.1.2.3", "", true},
        {"EVIL = {\n kdc = 10.9.9.9\n}\n[libdefaults]\n x", "10.1.2.3", "mail.test", false},
        {"TEST QORVEL", "10.1.2.3", "mail.test", false},
        {"", "10.1.2.3", "mail.test", false},
        {"TEST.QORVEL", "10.1.2.3\n[libdefaults]", "mail.test", false},
        {"TEST.QORVEL", "10.1.2.3", "mail.test = OTHER\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realm);
        QByteArray text;
        const bool accepted = kerberos::temporaryConfigText(QString::fromLatin1(c.realm), QString::fromLatin1(c.kdcHost),
                                                            QString::fromLatin1(c.serverHost), text);
        EXPECT_EQ(accepted, c.accepted);
        if (accepted) {
            // Without a port of its own the centre is asked on port 88.
            EXPECT_TRUE(text.contains("TEST.QORVEL = {\n   kdc = 10.1.2.3:88\n}\n"));
            // The mapping line is expected only when a server host was given: present for
            // "mail.test" in the first row, absent for the empty host in the second.
            EXPECT_EQ(text.contains("mail.test = TEST.QORVEL"), *c.serverHost != 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The test centre

namespace {

// Carries the path of the file for the centre's process id from the outer test to the crashing
// process. When it is unset, as in an ordinary run of all tests, the crashing test skips itself.
constexpr char kCrashPidFile[] = "QORVEL_TEST_CRASH_KDC_PID_FILE";

// A process that is gone or only waits to be reaped.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The line reads like "4711 (kdc) Z 1 ...". The program name in parentheses may itself contain
    // spaces or a closing parenthesis, so the last one is searched for; here it is at 9, and the
    // state letter follows at 11. Text without a parenthesis, such as an empty read because the
    // process ended after the file was opened, counts as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

}  // namespace

// Run by the next test in a process of its own: starts a centre and crashes without stopping it.
TEST(TestRealm, CrashingProcessWithACentre)
{
    const QByteArray pidFile = qgetenv(kCrashPidFile);
    if (pidFile.isEmpty())
        GTEST_SKIP() << "runs only as the crashing process of CentreEndsWhenTheTestProcessCrashes";
    KdcPortScope portScope;
    TestKdc kdc;
    START_TEST_REALM(kdc);
    QFile f(QFile::decodeName(pidFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(kdc.processId()));
    // The id must be on disk before the crash, because abort() neither runs destructors nor
    // flushes Qt's buffers. For the same reason the destructor of the centre object doesn't run,
    // which is the situation the next test needs.
    f.close();
    std::abort();
}

TEST(TestRealm, CentreEndsWhenTheTestProcessCrashes)
{
    // Checked here as well as relying on the child, because a child that merely skips would exit
    // normally and look like a failure of this test.
    const QString missing = TestKdc::missingPrograms();
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs a Heimdal key distribution centre (Debian package heimdal-kdc); missing: "
                     << missing.toStdString();
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("kdc.pid"));
    QProcess crashing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashPidFile), pidFile);
    // The crashing process runs that one test, whichever share of the tests this process runs.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    crashing.setProcessEnvironment(env);
    crashing.setProcessChannelMode(QProcess::MergedChannels);
    crashing.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                   {QStringLiteral("--gtest_filter=TestRealm.CrashingProcessWithACentre")});
    ASSERT_TRUE(crashing.waitForFinished(60000)) << crashing.readAll().toStdString();
    // QProcess reports the signal raised by abort() as a crash. A child whose test failed or was
    // skipped would exit normally and be noticed here.
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit) << crashing.readAll().toStdString();
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the crashing process started no centre: "
                                             << crashing.readAll().toStdString();
    // Text that is no number gives 0. The check that follows also matters for the kill below,
    // where 0 would address this process's own group.
    const qint64 pid = f.readAll().toLongLong();
    ASSERT_GT(pid, 0);
    // The centre may need a moment to notice the crash, so its state is polled every 20
    // milliseconds for up to 5 seconds, on a clock that changes of the system time don't affect.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!processEnded(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asked once more because the loop may have ended through the time limit. The result is kept
    // before the kill, so that killing the centre can't turn a failure into a success.
    const bool ended = processEnded(pid);
    if (!ended)
        ::kill(pid_t(pid), SIGKILL);  // not left behind by this test either
    EXPECT_TRUE(ended) << "the centre outlived the crashed test process";
}
