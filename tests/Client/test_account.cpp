// The session object against the development server: logon and its failures, what the session
// knows afterwards, special folders, the server's client texts and logoff.
#include "AccountFixture.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "support/RefusedPort.h"
#include "Client/AccountSettings.h"
#include "Client/AccountUsers.h"

#include <QDate>

namespace {

QString annaHex() { return QStringLiteral("00001A2B"); }

// The text a modal message box shows.
QString boxText(QWidget* window)
{
    // The view is looked up by type at any depth below the window. A window without one gives an
    // empty string, so a wrong kind of window fails the text check instead of crashing the test.
    const auto* view = window->findChild<CMessageTextView*>();
    return view ? view->text() : QString();
}

}  // namespace

// One logon is enough for the whole test; everything after it reads what the session took over.
// The expected options, versions and addresses come from the fixture's server configuration, so a
// change there has to be repeated here.
TEST(Session, ALogonKnowsRootUserVersionsAndTheOwnAddresses)
{
    SessionServer s([](ServerConfig& c) { c.backEnd = 3; });  // the server's third kind of back end, numbered 2
    ASSERT_TRUE(s.logon());
    CAccount& a = s.account;
    EXPECT_TRUE(a.isConnected());
    // The root ends in a backslash. The folder tests rely on that when they append names such as
    // "archive" without a separator.
    EXPECT_EQ(a.getQorvelRoot(), QStringLiteral("\\\\QORVEL-DEV\\QORVEL\\"));
    EXPECT_EQ(a.getServerName(), QStringLiteral("QORVEL-DEV"));
    // This is the address handed to the logon, whereas the server name comes from the share. They
    // differ here, so an accessor that returned the other one would be noticed.
    EXPECT_EQ(a.getLogonServerName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.getUserName(), QStringLiteral("anna"));
    EXPECT_EQ(a.getUserID(), SessionServer::kAnnaId);
    EXPECT_EQ(a.getUserOptions(), 0x4u);
    EXPECT_EQ(a.getUserOptions2(), 0x55u);
    EXPECT_EQ(a.getVIntern(), 2700u);
    EXPECT_EQ(a.getSLVersion(), 2700u);
    EXPECT_EQ(a.getOS(), 2);
    // Rights 0x4 with second options 0x55 give true. The test that reads the user settings again
    // changes both values and expects false.
    EXPECT_TRUE(a.isRSSAvailable());
    // A piece without "@" is no address and goes with its display name.
    EXPECT_EQ(a.users().emailAddresses(), (QStringList{QStringLiteral("anna@qorvel.example"), QStringLiteral("a.berger@qorvel.example")}));
    EXPECT_EQ(a.users().emailDisplays().size(), 2);
    EXPECT_EQ(a.users().emailDisplays().first(), QStringLiteral("Anna Berger"));
    QString display;
    // The display name comes back through the reference. It is the logon name here, not the "Anna
    // Berger" kept with the mail address.
    a.getUserDisplayName(display);
    EXPECT_EQ(display, QStringLiteral("anna"));
}

TEST(Session, SpecialFoldersFollowTheTableWithOneSeparatorEach)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString root = s.account.getQorvelRoot();
    // The root brings its own trailing separator, but this user folder has none. That is why the
    // user rows in the table start with a backslash and the root rows don't.
    const QString user = root + QStringLiteral("archive\\user\\") + annaHex();
    using S = SpecialArchive;
    // Rows with a number in their name take the expected path from the server's store, so client
    // and server must agree on it. The last three numbers belong to no folder and must give an
    // empty string, not the bare root, or a caller would go on working in the root of the share.
    const struct
    {
        S number;
        QString path;
    } cases[] = {
        {S::UserRoot, user},
        {S::InBox, user + QStringLiteral("\\in")},
        {S::OutBox, user + QStringLiteral("\\out")},
        {S::Reminders, user + QStringLiteral("\\$remind$")},
        {S::Calendar, user + QStringLiteral("\\cal")},
        {S::Trash, user + QStringLiteral("\\system\\trash")},
        {S::Drafts, user + QStringLiteral("\\system\\drafts")},
        {S::Tasks, user + QStringLiteral("\\todo")},
        {S::Shortcuts, user + QStringLiteral("\\shortcut")},
        {S::Templates, user + QStringLiteral("\\system\\template")},
        {S::Found, user + QStringLiteral("\\system\\found")},
        {S::PersonalAddresses, user + QStringLiteral("\\address")},
        {S::QuickDial, user + QStringLiteral("\\address\\qdial")},
        {S::WebLinks, user + QStringLiteral("\\system\\wlinks")},
        {S::News, user + QStringLiteral("\\system\\news")},
        {S::Portal, user + QStringLiteral("\\portal")},
        {S::TextModules, user + QStringLiteral("\\txtmdl")},
        {S::Apps, user + QStringLiteral("\\system\\apps")},
        {S::Spam, user + QStringLiteral("\\system\\spam")},
        {S::Feeds, user + QStringLiteral("\\system\\feeds")},
        {S::Temporary, user + QStringLiteral("\\temp")},
        {S::ArchiveRoot, root + QStringLiteral("archive")},
        {S::Common, root + QStringLiteral("archive\\common")},
        {S::Forms, root + QStringLiteral("archive\\resource\\forms")},
        {S::SharedTemplates, root + QStringLiteral("archive\\resource\\template")},
        {S::AdminVideos, root + QStringLiteral("archive\\resource\\videos\\admin")},
        {S::UserVideos, root + QStringLiteral("archive\\resource\\videos\\user")},
        {S::TVIndex, root + QStringLiteral("archive\\resource\\tvindex")},
        {S::SharedTextModules, root + QStringLiteral("archive\\resource\\txtmdl")},
        {S::Styles, root + QStringLiteral("archive\\resource\\styles")},
        {S::Videos, root + QStringLiteral("archive\\media\\videos")},
        {S::AutomationState, root + QStringLiteral("archive\\system\\qorvel\\automtn\\state")},
        {S::AutomationScripts, root + QStringLiteral("archive\\system\\qorvel\\automtn\\scripts")},
        {S::AutomationTimers, root + QStringLiteral("archive\\system\\qorvel\\automtn\\timer")},
        {S::Media, root + QStringLiteral("archive\\media")},
        {S::CommonSpam, root + QStringLiteral("archive\\common\\spam")},
        {S::Holidays, root + QStringLiteral("archive\\resource\\hol")},
        {S::Images, root + QStringLiteral("archive\\media\\images")},
        {S::SharedNews, root + QStringLiteral("archive\\resource\\news")},
        {S::PublicAddresses, root + QStringLiteral("archive\\address")},
        {S::ErrorLog, root + QStringLiteral("archive\\system\\qorvel\\errlog")},
        {S::FaxProgramData, root + QStringLiteral("apps\\sendora\\resource\\data")},
        {S::ClientFiles, root + QStringLiteral("clients\\windows")},
        {S::ClientTemplates, root + QStringLiteral("clients\\windows\\template")},
        {S::Code, root + QStringLiteral("code")},
        {S::TVIndexToday, root + QStringLiteral("archive\\resource\\tvindex\\") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
        {S::SysPath120, s.store().sysPath(120)},
        {S::PocketPC, root + QStringLiteral("clients\\pocketpc")},
        {S::Macros, root + QStringLiteral("clients\\windows\\macros")},
        {S::Proof, root + QStringLiteral("clients\\windows\\proof")},
        {S::SysPath98, s.store().sysPath(98)},
        {S::SysPath0, s.store().sysPath(0)},
        {S::PocketSync, root + QStringLiteral("clients\\windows\\pocketsync")},
        {S::SysPath131, s.store().sysPath(131)},
        {S::FeedsTemp, root + QStringLiteral("archive\\media\\feeds\\temp")},
        {S::Scripts, root + QStringLiteral("clients\\windows\\scripts")},
        {S::SysPath155, s.store().sysPath(155)},
        {S(214), QString()},
        {S(99), QString()},
        {S(0), QString()},
    };
    for (const auto& c : cases) {
        // Every row fails at the same source line, so the folder number is needed to tell which
        // one it was.
        SCOPED_TRACE(uint32_t(c.number));
        const QString path = s.account.specialArchive(c.number);
        // The comparison ignores case because client and server may spell the share differently.
        // It also treats a null and an empty string as equal, so the rows for unknown numbers
        // accept either.
        EXPECT_EQ(path.compare(c.path, Qt::CaseInsensitive), 0) << path.toStdString();
        // Never a doubled separator behind the share's leading pair.
        EXPECT_FALSE(path.mid(2).contains(QStringLiteral("\\\\"))) << path.toStdString();
    }
    // Without a session there is no root to build on.
    s.account.logoff();
    // A new object is needed for this check. A logoff keeps what the session knew, so the account
    // used above can't show what happens when there never was a root.
    CAccount fresh;
    EXPECT_TRUE(fresh.specialArchive(S::InBox).isEmpty());
}

TEST(Session, SpecialFolderTestsAndUserIdsFromPaths)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CAccount& a = s.account;
    const QString in = a.specialArchive(SpecialArchive::InBox);
    // isUserIn wants the folder itself in any case of letters, so a subfolder is refused.
    // isSpecialArchiveContained accepts the subfolder too.
    EXPECT_TRUE(a.isUserIn(in.toUpper()));
    EXPECT_FALSE(a.isUserIn(in + QStringLiteral("\\sub")));
    EXPECT_TRUE(a.isSpecialArchiveContained(SpecialArchive::InBox, in.toLower() + QStringLiteral("\\sub")));
    // Number 214 has no folder, so its path is empty. A plain comparison would find it equal to
    // the empty string, and a plain prefix test would find it in front of any path; both calls
    // have to say no before it comes to that.
    EXPECT_FALSE(a.isSpecialArchive(SpecialArchive(214), QString()));
    EXPECT_FALSE(a.isSpecialArchiveContained(SpecialArchive(214), in));
    EXPECT_TRUE(a.isCommonIn(a.specialArchive(SpecialArchive::Common)));

    const QString prefix = QStringLiteral("\\\\QORVEL-DEV\\qorvel\\archive\\user\\");
    // The eight characters behind the user prefix are read as hexadecimal and what follows is
    // ignored: "00001A2B\in" gives 0x1A2B, which is 6699. The server and the folders in front must
    // match, though not in case. Zero stands for "no user" and is the answer to a short name, a
    // wrong digit, another server and an empty path.
    const struct
    {
        QString path;
        int32_t id;
    } fromPath[] = {
        {prefix + QStringLiteral("00001A2B\\in"), 0x1A2B},
        {prefix.toUpper() + QStringLiteral("0000002a"), 0x2A},
        {prefix + QStringLiteral("0000002"), 0},  // fewer than 8 characters
        {prefix + QStringLiteral("zz000001"), 0},
        {QStringLiteral("\\\\OTHER\\qorvel\\archive\\user\\00000001"), 0},
        {QString(), 0},
    };
    for (const auto& c : fromPath) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(a.extractUserIDFromPath(c.path), c.id);
    }
    // Here the folder behind the user id must also be the one asked for, with its exact case,
    // although the prefix is compared without case. A path that ends at the user folder counts as
    // a match: "00000008" alone gives 8 for "cal".
    const struct
    {
        QString path;
        QString sub;
        int32_t id;
    } fromSpecial[] = {
        {prefix + QStringLiteral("00000008\\cal"), QStringLiteral("cal"), 8},
        {prefix + QStringLiteral("00000008\\Cal"), QStringLiteral("cal"), 0},  // the name's case counts
        {prefix + QStringLiteral("00000008\\todo"), QStringLiteral("cal"), 0},
        {prefix + QStringLiteral("00000008"), QStringLiteral("cal"), 8},
        {prefix + QStringLiteral("00000000\\cal"), QStringLiteral("cal"), 0},  // no user
    };
    for (const auto& c : fromSpecial) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(a.extractUserIDFromSpecialArchive(c.path, c.sub), c.id);
    }
}

// Each row gets its own server and account, so nothing can carry over from one failure to the
// next. Whatever the cause, the account must end up unconnected and without an API account.
TEST(Session, FailedLogonsTellTheirCauseAndLeaveNothingBehind)
{
    // The message and authFailed are separate channels. A wrong password sets the flag and brings
    // no text, an unknown user brings text without the flag, and a missing server name brings
    // neither. In the version rows the text names both sides: the server has 2600 while 2611 is
    // wanted, or the client's own number faces a demand for 9000.
    const struct
    {
        const char* name;
        std::function<void(ServerConfig&)> configure;
        QString server;
        const char* user;
        const char* pass;
        QStringList textHas;  // empty: no message
        quint32 flags;
        bool authFailed;
    } cases[] = {
        {"wrong password", {}, QStringLiteral("127.0.0.1"), "anna", "wrong", {}, 0, true},
        {"unknown user", {}, QStringLiteral("127.0.0.1"), "zoe", "s3cret",
         {QStringLiteral("does not know this user")}, 0x10, false},
        {"server too old", [](ServerConfig& c) { c.vIntern = 2600; }, QStringLiteral("127.0.0.1"), "anna", "s3cret",
         {QStringLiteral("(2600)"), QStringLiteral("2611")}, 0x21, false},
        {"client too old", [](ServerConfig& c) { c.minClientVIntern = 9000; }, QStringLiteral("127.0.0.1"), "anna", "s3cret",
         {QStringLiteral("(%1)").arg(CAccount::getClientVIntern()), QStringLiteral("9000")}, 0x21, false},
        {"no server name", {}, QString(), "anna", "s3cret", {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionServer s(c.configure);
        // Handing over a receiver keeps the logon from opening a modal box. Without it the failing
        // rows that have a text would stop here and wait for somebody to close the box.
        std::optional<LogonMessage> message;
        bool authFailed = false;
        EXPECT_FALSE(s.account.logon(c.server, QString::fromLatin1(c.user), QString::fromLatin1(c.pass), &message, &authFailed));
        EXPECT_EQ(authFailed, c.authFailed);
        ASSERT_EQ(message.has_value(), !c.textHas.isEmpty());
        if (message) {
            EXPECT_EQ(message->flags, c.flags);
            // The text goes through the string resources before it is searched, because it may be
            // a resource key. Fragments are compared, so the wording around the numbers can change
            // without breaking the test.
            for (const QString& part : c.textHas)
                EXPECT_TRUE(StringCustom::newWithResourceKey(message->text).contains(part)) << message->text.toStdString();
        }
        EXPECT_FALSE(s.account.isConnected());
        EXPECT_EQ(s.account.getApiAccount(), nullptr);
    }
}

// The return value is the one sign of this failure: no text is left in the receiver, so a caller
// that waits for a message would stay silent.
TEST(Session, AServerThatCannotBeReachedFailsWithoutAMessage)
{
    const RefusedPort refused;
    CAccount account;
    // The port must be set before the logon, since the logon is what connects.
    account.setServerPort(refused.port());
    std::optional<LogonMessage> message;
    EXPECT_FALSE(account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("x"), &message));
    EXPECT_FALSE(message.has_value());
    EXPECT_FALSE(account.isConnected());
}

TEST(Session, WithoutAReceiverTheMessageIsShownInABox)
{
    SessionServer s([](ServerConfig& c) { c.vIntern = 2600; });
    QString shown;
    // The answer has to be prepared before the logon, which doesn't return while its box is open.
    // The callback runs inside that wait, reads the text while the window still exists and then
    // ends the loop with 1.
    ModalLoop::answerNextWith([&](QWidget* window) {
        shown = boxText(window);
        ModalLoop::stop(window, 1);
    });
    EXPECT_FALSE(s.account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret")));
    // False means that no prepared answer was left over, so the box did come up and use it.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(shown.contains(QStringLiteral("2600"))) << shown.toStdString();
}

TEST(Session, ErrorCodesChooseTheirMessages)
{
    // A key doesn't mean that a text is shown: 0x80000012 has one but is reported through
    // authFailed, as with the wrong password above. 0x80000013 is the row whose answer is true,
    // and it comes without a key.
    const struct
    {
        uint32_t code;
        const char* key;
        bool shown, answer, authFailed;
    } cases[] = {
        {0x8000000F, "IDS_ERROR_MAXUSERS", true, false, false},
        {0x80000010, "IDS_ERROR_NOFAXUSER", true, false, false},
        {0x80000011, nullptr, false, false, false},
        {0x80000012, "IDS_ERROR_AUTH", false, false, true},
        {0x80000013, nullptr, false, true, false},
        {0x80000014, "IDS_ERROR_QORVELHOME", true, false, false},
        {0x80000015, "IDS_ERROR_NOUSERNAME", true, false, false},
        {0x80000007, nullptr, false, false, false},
        {0x8000000A, nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const LogonErrorRule rule = logonErrorRule(c.code);
        // Converting both sides compares the text instead of the pointers, and a null key becomes
        // a null string that equals another null one.
        EXPECT_EQ(QString::fromLatin1(rule.key), QString::fromLatin1(c.key));
        EXPECT_EQ(rule.shown, c.shown);
        EXPECT_EQ(rule.answer, c.answer);
        EXPECT_EQ(rule.authFailed, c.authFailed);
        if (rule.key) {
            // A key without a text would come back unchanged, so a difference shows that the
            // resource exists.
            EXPECT_NE(StringCustom::newWithResourceKey(QString::fromLatin1(rule.key)), QString::fromLatin1(rule.key));
        }
    }
}

TEST(Session, LogoffWithoutLogonIsHarmlessAndALogonCanFollowALogoff)
{
    SessionServer s;
    // The first call meets an account that never logged on, the second one that was just logged
    // off. Neither may disturb the logon that follows on the same object.
    s.account.logoff();
    s.account.logoff();
    EXPECT_FALSE(s.account.isConnected());
    EXPECT_EQ(s.account.getApiAccount(), nullptr);
    ASSERT_TRUE(s.logon());
    s.account.logoff();
    EXPECT_EQ(s.account.getApiHandle(), nullptr);
    // What the session knew stays until the next logon.
    EXPECT_EQ(s.account.getUserID(), SessionServer::kAnnaId);
    // The same account object now serves another user, so the id kept from Anna's session must be
    // replaced.
    ASSERT_TRUE(s.logon(QStringLiteral("bernd")));
    EXPECT_EQ(s.account.getUserID(), SessionServer::kBerndId);
}

TEST(Session, ReadingTheUserSettingsAgainTakesTheServersNewOptions)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // The server's user entry is changed behind the back of the running session. The options still
    // read 0x4 until readUserSettings fetches them again, so a getter never shows a change by
    // itself.
    s.ts.server().config().users[0].rights = 0x08000004;
    s.ts.server().config().users[0].options2 = 0x66;
    EXPECT_EQ(s.account.getUserOptions(), 0x4u);
    s.account.readUserSettings();
    EXPECT_EQ(s.account.getUserOptions(), 0x08000004u);
    EXPECT_EQ(s.account.getUserOptions2(), 0x66u);
    EXPECT_FALSE(s.account.isRSSAvailable());
}

TEST(Session, ClientTextsComeFromTheLocalesFile)
{
    const QString root = QStringLiteral("\\\\S\\QORVEL\\");
    // German texts are chosen for "de" alone or followed by "-" or "_", in any case. "dea" merely
    // begins with the same letters and gets the English file, as do other languages and an empty
    // locale.
    const struct
    {
        const char* locale;
        const char* file;
    } cases[] = {
        {"de", "pelquin!.ger"}, {"de-DE", "pelquin!.ger"}, {"de_AT", "pelquin!.ger"}, {"DE", "pelquin!.ger"},
        {"en-US", "pelquin!.eng"}, {"fr", "pelquin!.eng"}, {"dea", "pelquin!.eng"},   {"", "pelquin!.eng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(clientTextsFile(root, QString::fromLatin1(c.locale)),
                  root + QStringLiteral("clients\\windows\\") + QString::fromLatin1(c.file));
    }
}

TEST(Session, FlagNamesAndCalendarLabelsAreReadFromTheServersTexts)
{
    SessionServer s;
    // The same content goes into both language files because the machine's locale decides which
    // one is read.
    const QByteArray texts = "[MARKFLAGS]\r\nFLAG01=Urgent\r\nFLAG02=Call back\r\nFLAG50=Last\r\n"
                             "[CalendarLabels]\r\nLabel01=Important\r\nLabel10=Holiday\r\n";
    s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
    s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
    ASSERT_TRUE(s.logon());
    const QString calendar = s.makeFolder(QStringLiteral("cal"));
    const QString plain = s.makeFolder(QStringLiteral("plain"));
    s.putServerFile(QStringLiteral("ARCHIVE/user/00001A2B/cal/calendar.ini"),
                    "[CalendarLabels]\r\nLabel01=Own label\r\nLabel02=Second\r\n");

    // The flags are appended to what the list already holds. With one entry in it, FLAG01 lands at
    // index 1 and FLAG50 at index 50, and the result is 1 + 50 = 51. Numbers missing from the
    // file, such as FLAG03, keep their place as empty strings.
    QStringList flags{QStringLiteral("kept")};
    EXPECT_EQ(s.account.settings().loadFlagsText(flags), 51);
    EXPECT_EQ(flags.at(0), QStringLiteral("kept"));
    EXPECT_EQ(flags.at(1), QStringLiteral("Urgent"));
    EXPECT_EQ(flags.at(2), QStringLiteral("Call back"));
    EXPECT_EQ(flags.at(3), QString());
    EXPECT_EQ(flags.at(50), QStringLiteral("Last"));

    // Labels in a folder's own calendar.ini replace the server's as a whole and are not merged
    // with them: the tenth stays empty for the first row although the server's file has "Holiday".
    // A folder without labels, or no folder, falls back to the server's.
    const struct
    {
        const char* name;
        QString folder;
        QString first, second, tenth;
    } cases[] = {
        {"the folder's own labels", calendar, QStringLiteral("Own label"), QStringLiteral("Second"), QString()},
        {"a folder without them", plain, QStringLiteral("Important"), QString(), QStringLiteral("Holiday")},
        {"no folder", QString(), QStringLiteral("Important"), QString(), QStringLiteral("Holiday")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty list, so Label01 is entry 0 and Label10 is entry 9.
        QStringList labels;
        EXPECT_EQ(s.account.settings().loadCalendarLabelText(c.folder, labels), 10);
        EXPECT_EQ(labels.at(0), c.first);
        EXPECT_EQ(labels.at(1), c.second);
        EXPECT_EQ(labels.at(9), c.tenth);
    }
}

TEST(Session, TheDemoDataOffersFlagNamesAndLabels)
{
    SessionServer s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.ts.server(), &error)) << error.toStdString();
    ASSERT_TRUE(s.logon());
    // Both lists start empty, so flag numbers are one above their index here: entry 0 is FLAG01,
    // and entry 49 is FLAG50, for which the demo data has no name.
    QStringList flags, labels;
    s.account.settings().loadFlagsText(flags);
    s.account.settings().loadCalendarLabelText(QString(), labels);
    // Whichever language the machine prefers, the first flag and label have a name.
    EXPECT_FALSE(flags.at(0).isEmpty());
    EXPECT_FALSE(labels.at(0).isEmpty());
    EXPECT_TRUE(flags.at(49).isEmpty());
}
