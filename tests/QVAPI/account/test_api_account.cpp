// The API account: logon with its version checks, the Kerberos-to-NTLM retry, the server paths and
// the archive-number table, placeholders, numbered queries, file streams and the local-user cache.
#include "AccountFixture.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "support/RefusedPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <atomic>

namespace {

// Expected paths are taken from the store by index instead of being spelled out, so the tests keep
// matching when the store's folders change. The entries used as folder roots, such as 30 and 31,
// end in a backslash, which is why several tests cut one character with chopped(1).
QString sysPath(AccountSession& s, int index)
{
    return s.store().sysPath(index);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Logon

struct VersionCase
{
    // The version the test server is configured with. It is also what getInfoRect() must report
    // after the logon, whatever the checks answered.
    uint16_t serverVIntern;
    uint16_t offeredClient;  // the login reply's UpdateVIntern
    int32_t minClient;       // server value 8
    // The code logon() must return; 0 means that all checks passed or were skipped.
    uint32_t expected;
};

// The fixture holds no state: each case builds its own AccountSession from the parameter, so no
// server setting carries over to the next row.
class LogonVersions : public ::testing::TestWithParam<VersionCase>
{
};

// The matrix pins an order of three steps. An offered client above 2700 ends the checks with 0;
// then the server's age is judged; then server value 8 is compared with the client. So {2700,
// 2701, 2800} passes although the server asks for 2800, while {2610, 0, 2800} gives
// QVERR_SERVER_TOO_OLD and not QVERR_CLIENT_TOO_OLD.
TEST_P(LogonVersions, RunsTheChecksInOrder)
{
    const VersionCase c = GetParam();
    AccountSession s([&](ServerConfig& cfg) {
        cfg.vIntern = c.serverVIntern;
        cfg.offeredClientVIntern = c.offeredClient;
        cfg.minClientVIntern = c.minClient;
    });
    EXPECT_EQ(s.logon(), c.expected);
    // A version failure leaves the session logged on: the caller shows the message and logs off.
    EXPECT_TRUE(s.account->authenticated());
    ASSERT_NE(s.handle(), nullptr);
    EXPECT_EQ(s.account->getInfoRect().VIntern(), c.serverVIntern);
}

// The rows below are chosen around 2700: 2701 counts as newer and 2700 as equal. When the client's
// version moves, the build stops here until those rows have been moved with it.
static_assert(QORVEL_CLIENT_VINTERN == 2700);

// The rows sit on both sides of each limit: server 2610 fails and 2611 passes, offered client 2700
// is ignored and 2701 skips the checks, minimum client 2700 passes and 2701 fails. Keep such pairs
// when a limit changes, or an off-by-one slips through.
INSTANTIATE_TEST_SUITE_P(
    Matrix, LogonVersions,
    ::testing::Values(VersionCase{2700, 0, 0, 0},                        // current server
                      VersionCase{2610, 0, 0, QVERR_SERVER_TOO_OLD},     // too old
                      VersionCase{2269, 0, 0, QVERR_SERVER_TOO_OLD},     // too old, login without session key
                      VersionCase{2610, 2701, 0, 0},                     // a newer client on offer: no checks
                      VersionCase{2610, 2700, 0, QVERR_SERVER_TOO_OLD},  // our own version on offer is no update
                      VersionCase{2611, 0, 2701, QVERR_CLIENT_TOO_OLD},  // server wants a newer client
                      VersionCase{2611, 0, 2700, 0},                     // equal passes
                      VersionCase{2700, 2701, 2800, 0},                  // update on offer beats value 8
                      VersionCase{2610, 0, 2800, QVERR_SERVER_TOO_OLD}   // server age is checked first
                      ));

TEST(ApiAccount, LogonReadsServerPathsUserAndInformation)
{
    AccountSession s([](ServerConfig& cfg) { cfg.serverSettings = 1; });
    ASSERT_EQ(s.logon(), 0u);
    EXPECT_TRUE(s.account->authenticated());
    EXPECT_EQ(s.account->serverSettings(), 1u);
    // The two overloads differ: this one returns entry 30 with its trailing backslash, while the
    // one with an out parameter stores it without the backslash and returns 0. Code that appends a
    // file name has to know which one it called.
    EXPECT_EQ(s.account->getQorvelRoot(), sysPath(s, 30));
    QString root;
    EXPECT_EQ(s.account->getQorvelRoot(root), 0);
    EXPECT_EQ(root, sysPath(s, 30).chopped(1));
    ASSERT_NE(s.account->copyArchiveRoot(), nullptr);
    EXPECT_EQ(s.account->copyArchiveRoot()->archivePath(), sysPath(s, 31).chopped(1));
    QString name;
    s.account->getServerName(name);
    EXPECT_EQ(name, s.server().config().name);
    // The first two paths differ only in the server name, so the name decides the answer and not
    // the UNC form alone. The third has no server part at all.
    EXPECT_TRUE(s.account->isFileOnServer(QStringLiteral("\\\\qorvel-dev\\QORVEL\\x.txt")));
    EXPECT_FALSE(s.account->isFileOnServer(QStringLiteral("\\\\other\\QORVEL\\x.txt")));
    EXPECT_FALSE(s.account->isFileOnServer(QStringLiteral("/tmp/x.txt")));

    const std::shared_ptr<CApiUser> user = s.account->user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->userID(), LoggedOnSession::kAnnaId);
    EXPECT_EQ(user->userName(), QStringLiteral("anna"));
    EXPECT_EQ(user->userDisplayName(), QStringLiteral("Anna Berger"));
    // The handle took the login reply's versions.
    EXPECT_EQ(s.handle()->m_UpdateVIntern, s.account->loginResponse().UpdateVIntern());
}

// The counterpart to the value 1 in the test above: with both, an accessor that returned a
// constant would fail one of them.
TEST(ApiAccount, ServerSettingsFollowServerValueFive)
{
    AccountSession s([](ServerConfig& cfg) { cfg.serverSettings = 0; });
    ASSERT_EQ(s.logon(), 0u);
    EXPECT_EQ(s.account->serverSettings(), 0u);
}

// A wrong password and an unknown user must stay distinguishable by their codes, yet both have to
// leave the same state: no connection, no handle and no user.
TEST(ApiAccount, LogonFailuresLeaveNoSession)
{
    const struct
    {
        const char* user;
        const char* pass;
        uint32_t expected;
    } cases[] = {
        {"anna", "wrong", QVERR_AUTH_FAILED},
        {"nobody", "s3cret", QVERR_INVALID_USER},
    };
    for (const auto& c : cases) {
        // A new session for each case is needed because the loop body ends with a successful
        // logon, and another logon on the same account would be refused with QVERR_BAD_PARAMETER.
        AccountSession s;
        EXPECT_EQ(s.logon(QString::fromLatin1(c.user), QString::fromLatin1(c.pass)), c.expected) << c.user;
        EXPECT_FALSE(s.account->authenticated());
        EXPECT_EQ(s.account->getConnection(), nullptr);
        EXPECT_EQ(s.handle(), nullptr);
        EXPECT_EQ(s.account->user(), nullptr);
        // A failed logon can be followed by a good one.
        EXPECT_EQ(s.logon(), 0u);
    }
}

// Each call spoils one argument and keeps the others valid, so the refusal can be traced to that
// argument: server name, user name length, user name characters, password characters. The limits
// count bytes, and 200 and 80 are each one more than fits.
TEST(ApiAccount, TextsThatCannotTravelAreRefusedBeforeConnecting)
{
    AccountSession s;
    const QString longServer(200, QLatin1Char('a'));  // the field holds 199 bytes
    const QString longUser(80, QLatin1Char('u'));    // 79 bytes
    const QString foreign = QStringLiteral("\u7528\u6237");  // no Mac OS Roman form
    EXPECT_EQ(s.account->logon(longServer, QStringLiteral("anna"), QStringLiteral("s3cret"), false), QVERR_BAD_PARAMETER);
    EXPECT_EQ(s.account->logon(QStringLiteral("127.0.0.1"), longUser, QStringLiteral("s3cret"), false), QVERR_BAD_PARAMETER);
    EXPECT_EQ(s.account->logon(QStringLiteral("127.0.0.1"), foreign, QStringLiteral("s3cret"), false), QVERR_BAD_PARAMETER);
    EXPECT_EQ(s.account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), foreign, false), QVERR_BAD_PARAMETER);
    EXPECT_EQ(s.account->getConnection(), nullptr);
    // Together with the missing connection this shows that the texts were checked before anything
    // reached the server. The valid address in three of the calls would otherwise have opened a
    // session.
    EXPECT_EQ(s.server().openSessionCount(), 0);
    // The longest texts that fit go through (and fail only as a login).
    EXPECT_EQ(s.account->logon(QStringLiteral("127.0.0.1"), QString(79, QLatin1Char('u')), QStringLiteral("x"), false),
              QVERR_INVALID_USER);
}

TEST(ApiAccount, UnreachableServerGivesTheOpenCode)
{
    AccountSession s;
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    // The port has to be changed before the logon, because the logon is what connects.
    s.account->setServerPort(refused.port());
    EXPECT_EQ(s.logon(), QVERR_CANNOT_CONNECT);
    EXPECT_EQ(s.account->getConnection(), nullptr);
}

TEST(ApiAccount, SecondLogonWithoutLogoffIsRefusedAndTheFirstSessionGoesOn)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    // The raw pointer is kept only for comparison. If the refused logon had closed and reopened
    // the connection, the address or the user query below would give it away.
    CTransportTcp* first = s.account->getConnection();
    EXPECT_EQ(s.logon(), QVERR_BAD_PARAMETER);
    EXPECT_EQ(s.account->getConnection(), first);
    // This call needs a working connection and answers 0 on a closed one, so Anna's id proves that
    // the first session is still usable and not merely still stored.
    EXPECT_EQ(SLGetUserID(s.handle()), LoggedOnSession::kAnnaId);
}

TEST(ApiAccount, KerberosRefusedIsTriedOnceMoreWithNtlm)
{
    // The server offers Kerberos in its login reply, but the name has no realm and the transport knows
    // none: the first login fails with 0x80000012 and the logon repeats it with NTLM.
    AccountSession s([](ServerConfig& cfg) { cfg.offersKerberos = true; });
    // The last argument says that Kerberos is wanted. The caller sees only the result of the
    // second attempt: 0, not the code of the failed Kerberos login.
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("s3cret"), true), 0u);
    EXPECT_EQ(SLGetUserID(s.handle()), LoggedOnSession::kAnnaId);
    // Without this logoff the next logon would stop at QVERR_BAD_PARAMETER and never reach the
    // password. The failed logon after it needs no logoff, since a failure leaves no session
    // behind.
    s.account->logoff();
    // The NTLM attempt fails as well: its code comes back, after exactly one repetition.
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("wrong"), true), QVERR_AUTH_FAILED);
    // Without Kerberos wanted there is no Kerberos attempt at all.
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
}

TEST(ApiAccount, KerberosTurnedOffByTheServerLogsOnWithNtlmDirectly)
{
    AccountSession s;  // the server does not offer Kerberos
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("s3cret"), true), 0u);
    // The repeated logon is refused because the first one left a live session, which confirms that
    // the NTLM logon really established it.
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("s3cret"), true), QVERR_BAD_PARAMETER);
}

TEST(ApiAccount, LogoffForgetsTheWholeSession)
{
    AccountSession s;
    int books = 0;
    s.account->setLocalUserBookMaker([&](CApiAccount&) {
        ++books;
        return nullptr;
    });
    ASSERT_EQ(s.logon(), 0u);
    s.account->copyFindLocalUserByAddress(QStringLiteral("x"));
    // The extra reference keeps the handle object alive across the logoff. The account drops its
    // own reference, so s.handle() becomes null while kept still points to a valid object.
    CApiHandlePtr kept = QVAccountToHandleRetained(s.account.get());
    s.account->logoff();
    EXPECT_FALSE(s.account->authenticated());
    EXPECT_EQ(s.account->getConnection(), nullptr);
    EXPECT_EQ(s.handle(), nullptr);
    EXPECT_EQ(s.account->user(), nullptr);
    EXPECT_EQ(s.account->copyArchiveRoot(), nullptr);
    EXPECT_TRUE(s.account->getQorvelRoot().isEmpty());
    // The handle that a caller still holds keeps a closed connection: its calls fail.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(SLGetUserID(kept.get()), 0);
    // The release takes the pointer by reference and clears it, so the caller cannot go on using a
    // handle it has given up.
    QVReleaseHandle(kept);
    EXPECT_EQ(kept, nullptr);
    // And a new session can start.
    ASSERT_EQ(s.logon(QStringLiteral("bernd")), 0u);
    // Another user is logged on this time, so a user object left over from Anna's session would
    // show here by its id.
    EXPECT_EQ(s.account->user()->userID(), LoggedOnSession::kBerndId);
}

TEST(ApiAccount, HandleOfTheAccountIsShared)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    CApiHandlePtr h = QVAccountToHandleRetained(s.account.get());
    // A retained handle is the account's own one, not a copy: whatever a caller writes into its
    // request is seen by everyone else who uses that account's handle.
    EXPECT_EQ(h.get(), s.handle());
    EXPECT_EQ(QVAccountToHandleRetained(nullptr), nullptr);
    // An account without a session gets a new handle without a connection.
    auto idle = std::make_shared<CApiAccount>();
    CApiHandlePtr fresh = QVAccountToHandleRetained(idle.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getConnection(), nullptr);
    // A handle without a connection answers with an error code, so callers may use it without
    // checking the connection first.
    EXPECT_EQ(fresh->transmit(), QVERR_NOT_CONNECTED);
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST(ApiAccount, ArchivePathsComeOutAsTheTableGivesThem)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    // This keeps the trailing backslash of entry 31. Rows that append text starting with a
    // backslash, such as 5 and 8, therefore expect two backslashes in a row, while row 14 appends
    // without one. The comparison is exact, so tidying either form in the table or in the account
    // breaks the test.
    const QString p31 = sysPath(s, 31);
    // The personal folder is named after the user id, written as eight uppercase hexadecimal
    // digits with leading zeros. The check with 0x1A2B at the end of this test shows the same form
    // with letters: 00001A2B.
    const QString personal = p31 + QStringLiteral("user\\00000007\\");
    const struct
    {
        uint32_t number;
        QString path;
    } table[] = {
        {0, p31},
        {1, sysPath(s, 34)},
        {2, sysPath(s, 36)},
        {3, sysPath(s, 32)},
        {4, sysPath(s, 37)},
        {5, p31 + QStringLiteral("\\resource\\txtmdl")},
        {6, sysPath(s, 38)},
        {7, sysPath(s, 35)},
        {8, p31 + QStringLiteral("\\resource\\forms")},
        {9, p31 + QStringLiteral("\\news")},
        {10, p31 + QStringLiteral("\\resource\\template")},
        {11, p31 + QStringLiteral("\\resource\\forms\\include")},
        {12, p31 + QStringLiteral("\\resource\\tvindex")},
        {13, p31 + QStringLiteral("\\resource\\styles")},
        {14, p31 + QStringLiteral("system\\qorvel\\automtn\\state")},
        {15, p31 + QStringLiteral("\\system\\qorvel\\errlog")},
        {16, p31 + QStringLiteral("\\media")},
        {17, sysPath(s, 36) + QStringLiteral("\\spam")},
        {18, sysPath(s, 2127)},
        {19, sysPath(s, 98)},
        {20, sysPath(s, 112)},
        {21, sysPath(s, 141)},
        {22, p31 + QStringLiteral("\\media\\video\\recordings")},
        {23, sysPath(s, 122)},
        {24, QString()},
        {99, QString()},
        {100, personal},
        {101, personal + QStringLiteral("in")},
        {102, personal + QStringLiteral("out")},
        {103, personal + QStringLiteral("txtmdl")},
        {104, personal + QStringLiteral("address\\qdial")},
        {105, personal + QStringLiteral("system\\drafts")},
        {106, personal + QStringLiteral("address")},
        {107, personal + QStringLiteral("cal")},
        {108, personal + QStringLiteral("$remind$")},
        {109, personal + QStringLiteral("todo")},
        {110, personal + QStringLiteral("shortcut")},
        {111, personal + QStringLiteral("system\\template")},
        {112, personal + QStringLiteral("system\\trash")},
        {113, personal + QStringLiteral("portal")},
        {114, personal + QStringLiteral("media")},
        {115, personal + QStringLiteral("system\\access")},
        {116, personal + QStringLiteral("system\\spam")},
        {117, QString()},
        {199, QString()},
        {200, sysPath(s, 12)},
        {201, QString()},
        {1000, QString()},
    };
    for (const auto& row : table) {
        // The text left in the variable shows that numbers without a path, such as 24, 99, 117 or
        // 1000, empty the out parameter. A caller that reuses one string must not get the path of
        // the previous number.
        QString path = QStringLiteral("left over");
        // The cast lets the loop also pass numbers that name no archive, as a number read from
        // data could do.
        s.account->getArchivePathFromType(ApiArchiveType(row.number), path);
        EXPECT_EQ(path, row.path) << "number " << row.number;
    }
    QString folder;
    EXPECT_EQ(s.account->getPersonalFolder(folder), personal);
    // This overload takes any user id, not just the logged-on user's. Here the root loses its
    // backslash before one is added, so the result has single separators throughout.
    EXPECT_EQ(s.account->getUserFolder(folder, 0x1A2B), p31.chopped(1) + QStringLiteral("\\user\\00001A2B\\"));
}

TEST(ApiAccount, ArchivePathsAreEmptyWithoutASession)
{
    CApiAccount idle;
    QString path = QStringLiteral("x");
    // The two numbers cover both kinds of path, one below a user's folder and one taken directly
    // from the server's paths. Neither may come out as a fragment such as a bare "in".
    EXPECT_TRUE(idle.getArchivePathFromType(ApiArchiveType::InBox, path).isEmpty());
    EXPECT_TRUE(idle.getArchivePathFromType(ApiArchiveType::ArchiveRoot, path).isEmpty());
}

// A placeholder counts only at the very start, in any letter case, and with its closing percent
// sign. Everything else comes back unchanged: an unknown name, a missing percent sign, or a
// placeholder after other text.
TEST(ApiAccount, ParsePathExpandsThePlaceholders)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    const QString qv = sysPath(s, 30);
    // The two roots differ on purpose of the inputs: the text for %QA% has no trailing backslash,
    // so the input brings its own, while the text for %QV% has one, so "system" follows directly.
    // Swapping the two forms would double or lose a separator.
    const QString qa = sysPath(s, 31).chopped(1);
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("%qa%\\folder"), qa + QStringLiteral("\\folder")},
        {QStringLiteral("%QA%\\user\\x"), qa + QStringLiteral("\\user\\x")},
        {QStringLiteral("%Qv%system\\x.ini"), qv + QStringLiteral("system\\x.ini")},
        {QStringLiteral("%QX%\\folder"), QStringLiteral("%QX%\\folder")},
        {QStringLiteral("%QA"), QStringLiteral("%QA")},
        {QStringLiteral("x%QA%\\folder"), QStringLiteral("x%QA%\\folder")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        QString out = QStringLiteral("old");
        EXPECT_EQ(s.account->parsePath(c.in, out), c.out) << c.in.toStdString();
    }
    QString target = QStringLiteral("keep");
    // A null input is allowed and means that there is nothing to convert: the target keeps its old
    // text, and that text is also the return value.
    EXPECT_EQ(s.account->checkMakeLocalPath(nullptr, target), QStringLiteral("keep"));
    const QString in = QStringLiteral("%QA%\\a");
    EXPECT_EQ(s.account->checkMakeLocalPath(&in, target), qa + QStringLiteral("\\a"));
}

// ---------------------------------------------------------------------------------------------
// Archives of numbers and paths

TEST(ApiAccount, SpecialArchivesExistOnlyWhereTheFolderDoes)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    // The folder must exist before the lookup, since an archive is returned only for a folder that
    // is there. No such folder is made for Portal, so that lookup gives null although the table
    // has a path for it; 24 gives null because it has no path at all.
    ASSERT_TRUE(s.store().makeFolder(s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in")));

    const std::shared_ptr<CApiArchive> in = s.account->copySpecialArchive(ApiArchiveType::InBox);
    ASSERT_NE(in, nullptr);
    // The comparison ignores case because the archive's path need not be spelled with the same
    // capitals as the store's path, and both name the same folder.
    EXPECT_EQ(in->archivePath().compare(s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in"), Qt::CaseInsensitive), 0);
    const std::shared_ptr<CApiArchive> personal = s.account->copySpecialArchive(ApiArchiveType::PersonalFolder);
    ASSERT_NE(personal, nullptr);
    // No trailing backslash.
    EXPECT_EQ(personal->archivePath().compare(s.store().userFolder(LoggedOnSession::kAnnaId).chopped(1), Qt::CaseInsensitive), 0);
    EXPECT_EQ(s.account->copySpecialArchive(ApiArchiveType::Portal), nullptr);
    EXPECT_EQ(s.account->copySpecialArchive(ApiArchiveType(24)), nullptr);

    // Numbers above 999 ask the server nothing.
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_EQ(s.account->copySpecialArchive(ApiArchiveType(1000)), nullptr);
    // The marker written above is still in the request, so the lookup did not build one of its
    // own. Any request sent through this handle would have replaced it.
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF);
}

TEST(ApiAccount, SpecialArchivesFailWithoutASession)
{
    auto idle = std::make_shared<CApiAccount>();
    EXPECT_EQ(idle->copySpecialArchive(ApiArchiveType::ArchiveRoot), nullptr);
    EXPECT_EQ(idle->copyArchiveFromID(QStringLiteral("\\\\x\\QORVEL\\ARCHIVE")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Numbered queries, records, streams

TEST(ApiAccount, NumberedQueries)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    // Query numbers select both the work and the type of the answer, here a 16-bit number. A
    // number that is not handled, like 7 below, gives an invalid QVariant instead of a zero.
    EXPECT_EQ(s.account->newExecCommand(9, {}).value<quint16>(), 2700);
    EXPECT_FALSE(s.account->newExecCommand(7, {}).isValid());
    // Query 45 expects a path; an argument that is not one gives an invalid answer.
    EXPECT_FALSE(s.account->newExecCommand(45, QVariant(42)).isValid());

    // 45: a server file's size through the server, a local file's size directly.
    ASSERT_TRUE(s.store().makeFolder(s.store().sysPath(30) + QStringLiteral("files")));
    const QString serverFile = s.store().sysPath(30) + QStringLiteral("files\\size.bin");
    // The store translates the server path into the place on this machine where the file really
    // lies, so the test can write it directly and then ask for it through the server. An empty
    // result would mean that the path lies outside the store.
    const auto local = s.store().localPath(serverFile);
    ASSERT_TRUE(local);
    {
        // The inner block closes the file before its size is asked for; while it is open, bytes
        // may still sit in QFile's buffer and the size would come out too small.
        QFile f(*local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
    }
    EXPECT_EQ(s.account->newExecCommand(45, serverFile).value<qint64>(), 1234);
    QTemporaryDir dir;
    const QString localFile = dir.filePath(QStringLiteral("local.bin"));
    {
        QFile f(localFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(77, 'y'));
    }
    EXPECT_EQ(s.account->newExecCommand(45, localFile).value<qint64>(), 77);
    EXPECT_EQ(s.account->newExecCommand(45, dir.filePath(QStringLiteral("missing"))).value<qint64>(), 0);
    // A server file that does not exist has no size to answer.
    EXPECT_FALSE(s.account->newExecCommand(45, s.store().sysPath(30) + QStringLiteral("missing.bin")).isValid());

    // 48 loads the user again: a changed display name shows.
    s.server().config().users[0].displayName = QStringLiteral("Anna Neu");
    EXPECT_EQ(s.account->newExecCommand(48, {}), QVariant(true));
    EXPECT_EQ(s.account->user()->userDisplayName(), QStringLiteral("Anna Neu"));
}

TEST(ApiAccount, BackEndKindIsMappedAndReadOnce)
{
    // The server's numbers are not the ones callers get: 1 stays 1, 2 becomes 0 and 3 becomes 2.
    // Callers compare with the mapped kind, never with the server's number.
    const struct
    {
        uint8_t server;
        int32_t kind;
    } cases[] = {{1, 1}, {2, 0}, {3, 2}};
    for (const auto& c : cases) {
        AccountSession s([&](ServerConfig& cfg) { cfg.backEnd = c.server; });
        ASSERT_EQ(s.logon(), 0u);
        EXPECT_EQ(s.account->apiGetBackend(nullptr), CApiAccount::kNoOutPointer);
        // The start value is none of the mapped kinds, so an answer that stored nothing could not
        // pass for a valid one.
        int32_t kind = -5;
        EXPECT_EQ(s.account->apiGetBackend(&kind), 0u);
        EXPECT_EQ(kind, c.kind);
        // The server now gives a different kind. For the first case it changes from 1 to 2, which
        // would map to 0, but the account must still answer 1 because it remembers its first
        // reading.
        s.server().config().backEnd = c.server == 1 ? 2 : 1;
        EXPECT_EQ(s.account->apiGetBackend(&kind), 0u);
        EXPECT_EQ(kind, c.kind) << "read once";
    }
}

TEST(ApiAccount, BackEndKindUnknownStoresNothing)
{
    AccountSession s([](ServerConfig& cfg) { cfg.backEnd = 7; });
    ASSERT_EQ(s.logon(), 0u);
    int32_t kind = -5;
    // Success is reported although nothing was stored, both for an unmapped server number and for
    // an account without a session. Callers therefore have to set the variable before the call;
    // the return value does not tell them whether it was filled.
    EXPECT_EQ(s.account->apiGetBackend(&kind), 0u);
    EXPECT_EQ(kind, -5);
    auto idle = std::make_shared<CApiAccount>();
    EXPECT_EQ(idle->apiGetBackend(&kind), 0u);
    EXPECT_EQ(kind, -5);
}

TEST(ApiAccount, OutPointersAreRequired)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    EXPECT_EQ(s.account->apiGetUser(nullptr), CApiAccount::kNoOutPointer);
    EXPECT_EQ(s.account->apiGetAccount(nullptr), CApiAccount::kNoOutPointer);
    std::shared_ptr<CApiUser> copy;
    ASSERT_EQ(s.account->apiGetUser(&copy), 0u);
    ASSERT_NE(copy, nullptr);
    // The caller gets an object of its own with the same contents, so changing it does not change
    // the user held by the account.
    EXPECT_NE(copy, s.account->user());
    EXPECT_EQ(copy->userID(), LoggedOnSession::kAnnaId);
    EXPECT_EQ(copy->userDisplayName(), QStringLiteral("Anna Berger"));
    CApiAccount* self = nullptr;
    EXPECT_EQ(s.account->apiGetAccount(&self), 0u);
    // Unlike the user, the account is handed out as itself and as a plain pointer. It does not
    // keep the account alive, so the caller must not use it longer than the owning shared pointer
    // exists.
    EXPECT_EQ(self, s.account.get());
}

TEST(ApiAccount, FileStreamsByFlags)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    ASSERT_TRUE(s.store().makeFolder(s.store().sysPath(30) + QStringLiteral("files")));
    const QString path = s.store().sysPath(30) + QStringLiteral("files\\stream.txt");
    const QString local = *s.store().localPath(path);

    // These flags are refused as such: no stream object is made, in contrast to the failed open
    // further down, which still returns one.
    EXPECT_EQ(s.account->newFileStream(path, 0x01), nullptr);
    // 0x18: made but not opened, so nothing is created.
    auto unopened = s.account->newFileStream(path, 0x18);
    ASSERT_NE(unopened, nullptr);
    EXPECT_FALSE(unopened->isOpen());
    EXPECT_FALSE(QFile::exists(local));
    // 0x0A: read and write, created exclusively (0x0502).
    auto created = s.account->newFileStream(path, 0x0A);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isOpen());
    EXPECT_TRUE(QFile::exists(local));
    // Dropping the stream closes it but leaves the file on disk. That file is what makes the
    // second exclusive creation fail, so callers must check isOpen() and not just the pointer.
    created.reset();
    auto again = s.account->newFileStream(path, 0x0A);
    ASSERT_NE(again, nullptr) << "returned whether or not the open succeeded";
    EXPECT_FALSE(again->isOpen());
    // 0x80: a local file.
    QTemporaryDir dir;
    const QString localPath = dir.filePath(QStringLiteral("local.txt"));
    auto localStream = s.account->newFileStream(localPath, 0x80 | 0x04 | 0x02);
    ASSERT_NE(localStream, nullptr);
    EXPECT_TRUE(localStream->isOpen());
    EXPECT_TRUE(QFile::exists(localPath));
}

// Reads answer 0 only for a full block: small reads by file packets, large ones as one stream.
TEST(ApiAccount, FileStreamReadsWritesAndMeasures)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    ASSERT_TRUE(s.store().makeFolder(s.store().sysPath(30) + QStringLiteral("files")));
    const QString path = s.store().sysPath(30) + QStringLiteral("files\\data.bin");
    QByteArray bytes(20000, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 in a char. A block read from a position 256 bytes off would
    // otherwise look correct.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    {
        QFile f(*s.store().localPath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // 1968 and 1969 lie on either side of the change from file packets to a stream. 100 divides
    // the 20000 bytes evenly, so its end shows only as an extra read of 0 bytes. 8000 does not:
    // two full blocks answer 0, then 4000 bytes come with the answer 1.
    for (const uint32_t block : {100u, 1968u, 1969u, 8000u}) {
        SCOPED_TRACE(block);
        auto stream = s.account->newFileStream(path, 0);
        ASSERT_TRUE(stream && stream->isOpen());
        EXPECT_EQ(stream->getSize(), uint64_t(bytes.size()));
        QByteArray read;
        std::vector<char> buffer(block);
        uint32_t got = 0;
        int answer = 0;
        // The bytes are appended before the answer is looked at, because the last, shorter block
        // arrives together with the answer 1. A loop that stopped on a nonzero answer first would
        // lose the end of the file.
        do {
            answer = stream->read(buffer.data(), block, &got);
            read.append(buffer.data(), got);
        } while (answer == 0);
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(answer, 1);
        // Reading on after the end is harmless: the answer stays 1 and the count is set to 0, so
        // no bytes of the previous block are counted twice.
        EXPECT_EQ(stream->read(buffer.data(), block, &got), 1);
        EXPECT_EQ(got, 0u);
    }

    QTemporaryDir dir;
    const QString localPath = dir.filePath(QStringLiteral("copy.bin"));
    auto local = s.account->newFileStream(localPath, 0x80 | 0x08 | 0x02);
    ASSERT_TRUE(local && local->isOpen());
    uint32_t put = 0;
    EXPECT_EQ(local->write(bytes.constData(), uint32_t(bytes.size()), &put), 0);
    EXPECT_EQ(put, uint32_t(bytes.size()));
    EXPECT_EQ(local->getSize(), uint64_t(bytes.size()));
    EXPECT_TRUE(local->close());
    // A closed stream reads and writes nothing; it measures its file by opening it for the moment.
    EXPECT_EQ(local->write(bytes.constData(), 4, &put), 1);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(local->read(bytes.data(), 4, &put), 1);
    EXPECT_EQ(local->getSize(), uint64_t(bytes.size()));
    EXPECT_FALSE(local->isOpen());
    QFile copy(localPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
}

TEST(ApiAccount, ServerStreamsNeedASession)
{
    CApiAccount idle;
    // Without a session a server path must not turn into a local file.
    EXPECT_EQ(idle.newFileStream(QStringLiteral("\\\\x\\QORVEL\\a.txt"), 0x04), nullptr);
}

TEST(ApiAccount, ShowRecInfoRequestLayout)
{
    // The two server versions differ in how positions are written: full 32-bit values for 2700,
    // 16-bit values for 2030. The rest of the layout must be the same for both.
    for (const uint16_t vIntern : {uint16_t(2700), uint16_t(2030)}) {
        AccountSession s([&](ServerConfig& cfg) { cfg.vIntern = vIntern; });
        QByteArray seen;
        int32_t seenFlags = 0;
        uint16_t seenKind = 0;
        // 2030 is below the oldest accepted server, so the logon reports an error, but the session
        // stays logged on and the request can still be sent. That is why an error code is expected
        // here and the test goes on.
        ASSERT_EQ(s.logon(), vIntern <= 2610 ? QVERR_SERVER_TOO_OLD : 0u);
        // The handler takes the place of the server's own answer to request 38 and copies what
        // arrived. The copy is needed because the checks run after the handler has returned.
        s.server().registerHandler(38, [&](DevSession& session, TRequestPacket& request) {
            seen = QByteArray(reinterpret_cast<const char*>(request.Data()), 512);
            seenFlags = request.Flags();
            seenKind = request.FuncNr();
            TRequestPacket reply;
            beginReply(session, request, reply);
            reply.setAnzahl(3);
            reply.setPos(9);
            session.sendReply(reply);
        });
        CUIntArray ids;
        ids.addObject(0x10010000);
        ids.addObject(0x0C1B0000);
        const uint32_t positions[] = {0x00012345, 7};
        std::array<uint8_t, 2048> out{};
        int32_t pos = 0, status = 0;
        // The return value is the count from the reply, 3, and the reply's position goes to the
        // out parameter. The list kind 34 travels as the function number of the request.
        EXPECT_EQ(s.account->getShowRecInfo(out, QStringLiteral("\\\\A\\B"), 34, positions, 2, ids, 2, 0x10, &pos, &status), 3);
        EXPECT_EQ(pos, 9);
        EXPECT_EQ(seenKind, 34);
        // The caller passed 0x10; the bit 0x02 is added by the call itself.
        EXPECT_EQ(seenFlags, 0x12);
        const auto* d = reinterpret_cast<const uint8_t*>(seen.constData());
        EXPECT_EQ(QByteArray(seen.constData()), QByteArray("\\\\A\\B"));
        // The path has 5 characters and a NUL, so the next field starts at byte 6. Nothing is
        // aligned: all later offsets shift with the length of the path.
        size_t at = 6;
        // The ids are counted in bytes, 2 times 4, but the positions after them are counted in
        // entries, 2. Mixing up the two units would shift everything that follows.
        EXPECT_EQ(d[at], 8);
        EXPECT_EQ(wire::u32(d, at + 1), 0x10010000u);
        EXPECT_EQ(wire::u32(d, at + 5), 0x0C1B0000u);
        EXPECT_EQ(d[at + 9], 2);
        if (vIntern > 2030) {
            EXPECT_EQ(wire::u32(d, at + 10), 0x00012345u);
            EXPECT_EQ(wire::u32(d, at + 14), 7u);
        } else {
            // 0x00012345 loses its upper half and becomes 0x2345. The slot stays four bytes wide,
            // though, so the second position is still found at offset 14.
            EXPECT_EQ(wire::u32(d, at + 10), 0x2345u);  // 16 bits at the start of the slot
            EXPECT_EQ(wire::u32(d, at + 14), 7u);
        }
    }
}

TEST(ApiAccount, ShowRecInfoRefusesWhatDoesNotFit)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    CUIntArray ids;
    ids.addObject(1);
    std::array<uint8_t, 2048> out{};
    int32_t pos = 0, status = 0;
    EXPECT_EQ(s.account->getShowRecInfo(out, QString(), 34, nullptr, 0, ids, 1, 0, &pos, &status), 0);
    s.handle()->req().setWhat(0xBEEF);
    // 500 path bytes, NUL, 2 counts and 4 id bytes: 507; two positions more do not fit 512.
    const QString longPath(500, QLatin1Char('p'));
    const uint32_t positions[] = {1, 2};
    // Two positions take 8 bytes more, which makes 515. The call has to give up before it writes,
    // and the marker checked at the end shows that the request was left alone.
    EXPECT_EQ(s.account->getShowRecInfo(out, longPath, 34, positions, 2, ids, 1, 0, &pos, &status), 0);
    EXPECT_EQ(s.account->getShowRecInfo(out, QStringLiteral("a"), 34, positions, 2, ids, 5, 0, &pos, &status), 0)
        << "more ids than the list holds";
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF);
}

// ---------------------------------------------------------------------------------------------
// Local users

namespace {

// A fixed local user. Its main address and its list of addresses are separate, so a test can give
// it an address that only one kind of lookup finds.
struct FakeUser : ILocalUser
{
    QString mail;
    int32_t id;
    QStringList all;
    FakeUser(QString m, int32_t i, QStringList a = {}) : mail(std::move(m)), id(i), all(std::move(a)) {}
    QString getEMail() const override { return mail; }
    int32_t userID() const override { return id; }
    QStringList addresses() const override { return all; }
};

// Counts how often it is read, which lets the tests see when the cache loads. The list can be
// changed after the cache was made, to tell cached users from current ones.
struct FakeBook : ILocalUserBook
{
    std::vector<ILocalUserPtr> users;
    int reads = 0;
    void getItems(std::vector<ILocalUserPtr>& out) override
    {
        ++reads;
        // Users are appended, so anything already in the caller's vector is kept.
        out.insert(out.end(), users.begin(), users.end());
    }
};

}  // namespace

TEST(LocalUserCache, FindsByAddressIdAndFurtherAddresses)
{
    auto book = std::make_shared<FakeBook>();
    auto anna = std::make_shared<FakeUser>(QStringLiteral("anna@example.org"), 7,
                                           QStringList{QStringLiteral("anna@example.org"), QStringLiteral("a.berger@example.org")});
    auto bernd = std::make_shared<FakeUser>(QStringLiteral("bernd@example.org"), 0x7FFFFFF0);
    // The ids of bernd and far lie so far apart that their difference does not fit 32 bits:
    // 0x7FFFFFF0 minus -0x7FFFFFF0 would wrap to -32. An ordering by subtraction would sort them
    // wrongly, and the search by id would miss them.
    auto far = std::make_shared<FakeUser>(QStringLiteral("far@example.org"), -0x7FFFFFF0);
    book->users = {bernd, anna, far};
    CApiLocalUserCache cache(book);
    EXPECT_EQ(book->reads, 0) << "nothing is read before the first lookup";
    EXPECT_EQ(cache.copyFindByAddress(QStringLiteral("ANNA@Example.org")), anna);
    EXPECT_EQ(book->reads, 2);  // two passes, one per order
    // The lookup by address looks at the main address only; the further addresses are found by
    // copyFindAll. Both ignore case.
    EXPECT_EQ(cache.copyFindByAddress(QStringLiteral("a.berger@example.org")), nullptr);
    EXPECT_EQ(cache.copyFindAll(QStringLiteral("A.Berger@example.org")), anna);
    EXPECT_EQ(cache.copyFindByID(0x7FFFFFF0), bernd);
    // The id is passed unsigned, as 0x80000010, and must still match the negative id of the user.
    EXPECT_EQ(cache.copyFindByID(uint32_t(-0x7FFFFFF0)), far);
    EXPECT_EQ(cache.copyFindByID(8), nullptr);
    EXPECT_EQ(book->reads, 2) << "loaded once";
    EXPECT_EQ(cache.copyAddressBook(), book);
}

TEST(LocalUserCache, EqualAddressesFindTheFirstSortedAndEmptyBooksAreReadAgain)
{
    auto book = std::make_shared<FakeBook>();
    CApiLocalUserCache cache(book);
    EXPECT_EQ(cache.copyFindByID(1), nullptr);
    EXPECT_EQ(cache.copyFindByID(1), nullptr);
    // Two lookups with two passes each make 4 reads. Because the cache stays unloaded, a book that
    // is filled later is still picked up, as the next lookup shows.
    EXPECT_EQ(book->reads, 4) << "a book without users leaves the cache unloaded";
    auto first = std::make_shared<FakeUser>(QStringLiteral("same@x"), 1);
    auto second = std::make_shared<FakeUser>(QStringLiteral("SAME@x"), 2);
    book->users = {first, second};
    // Both addresses are equal without regard to case, so the order in the book decides. The sort
    // must keep equal entries in their order, and the search must stop at the first of them.
    EXPECT_EQ(cache.copyFindByAddress(QStringLiteral("same@X")), first);
    book->users.push_back(std::make_shared<FakeUser>(QStringLiteral("late@x"), 3));
    EXPECT_EQ(cache.copyFindByID(3), nullptr) << "users added later are not seen";
}

TEST(ApiAccount, LocalUserLookupsBuildTheCacheOnceAndRefreshOnDemand)
{
    CApiAccount account;
    auto book = std::make_shared<FakeBook>();
    book->users = {std::make_shared<FakeUser>(QStringLiteral("anna@x"), 7)};
    int made = 0;
    // Counting the calls of the maker counts the rebuilds, since the account asks it for a book
    // each time it builds the cache. It returns the same book every time, so differences in the
    // results come from the cache alone.
    account.setLocalUserBookMaker([&](CApiAccount&) {
        ++made;
        return book;
    });
    EXPECT_NE(account.copyFindLocalUserByAddress(QStringLiteral("ANNA@x")), nullptr);
    EXPECT_NE(account.copyFindLocalUserAll(QStringLiteral("anna@x")), nullptr);
    EXPECT_EQ(made, 1);
    // Without force a miss is a miss.
    book->users.push_back(std::make_shared<FakeUser>(QStringLiteral("bernd@x"), 8));
    EXPECT_EQ(account.copyFindLocalUserByUserID(8, false), nullptr);
    EXPECT_EQ(made, 1);
    // With force the cache is rebuilt once, and then finds the new user.
    EXPECT_NE(account.copyFindLocalUserByUserID(8, true), nullptr);
    EXPECT_EQ(made, 2);
    // A hit with force rebuilds nothing; a miss with force rebuilds once only.
    EXPECT_NE(account.copyFindLocalUserByUserID(7, true), nullptr);
    EXPECT_EQ(made, 2);
    // An unknown id costs one rebuild and then gives null. The lookup must not try again after
    // that, or an id that does not exist would rebuild without end.
    EXPECT_EQ(account.copyFindLocalUserByUserID(99, true), nullptr);
    EXPECT_EQ(made, 3);
    // Clearing does not build anything by itself; the next lookup does, which brings the count
    // from 3 to 4.
    account.clearLocalUserCache();
    account.copyFindLocalUserByAddress(QStringLiteral("anna@x"));
    EXPECT_EQ(made, 4);
}

TEST(ApiAccount, LocalUsersWithoutABookAreNotFound)
{
    CApiAccount account;
    EXPECT_EQ(account.copyFindLocalUserByAddress(QStringLiteral("a@x")), nullptr);
    // Force cannot help when no maker was set: the lookup has to end with null instead of calling
    // an empty function.
    EXPECT_EQ(account.copyFindLocalUserByUserID(1, true), nullptr);
}

TEST(ApiAccount, ChatHandleAndSmallAccessors)
{
    CApiAccount account;
    EXPECT_TRUE(account.adminRename());
    account.setAdminRename(false);
    EXPECT_FALSE(account.adminRename());
    // Without a logged-on user the id is 0, so 0 cannot be used as the id of a real user.
    EXPECT_EQ(account.getUserID(), 0);
    EXPECT_EQ(CApiAccount::getClientVIntern(), 2700u);
    struct Receiver : IApiNotification
    {
        bool notificationProc(const uint8_t*) override { return true; }
    };
    auto chat = std::make_shared<Receiver>();
    account.setChatHandle(chat);
    EXPECT_EQ(account.chatHandle(), chat);
    char buffer[4] = {'x', 'y', 'z', 0};
    // Without a session number 101 has no path, so the buffer must receive an empty text. It
    // starts with 'x' to show that the terminating NUL is really written.
    account.getSpecialArchive(101, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 0);
}
