// The fax program's start against the development server (offscreen): a job that names its recipient
// goes out at once and is removed; any other job, a failed send, and a start without a job go to the
// send dialog with the job untouched; the log-on through the saved profile or the connect dialog.
#include "Platform/ResourceTable.h"
#include "SendoraProgram.h"
#include "Toolkit/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers the next connect dialog: notes the server it showed, then logs on (or cancels).
void answerConnectDialog(QString* shownServer, const QString& server, const QString& login, bool ok = true)
{
    // The answer is only queued here and runs once the next dialog opens, so this call has to come
    // before the code that opens it. The lambda captures by value because the caller's strings may
    // be temporaries that are gone by then; shownServer is copied as a pointer, so its target must
    // still be alive when the dialog is answered.
    ModalLoop::answerNextWith([=](QWidget* window) {
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("m_EditServer"));
        auto* user = window->findChild<QLineEdit*>(QStringLiteral("m_EditUser"));
        if (shownServer)
            *shownServer = combo->currentText();
        if (!ok) {
            QTest::keyClick(user, Qt::Key_Escape);
            return;
        }
        combo->setEditText(server);
        user->setText(login);
        window->findChild<QLineEdit*>(QStringLiteral("m_EditPass"))->setText(QStringLiteral("s3cret"));
        QTest::keyClick(user, Qt::Key_Return);
    });
}

}  // namespace

TEST(SendoraStart, AJobThatNamesItsRecipientIsSentAtOnceAndRemoved)
{
    FaxServer server;
    JobFolder job({{"NUMMER 0123", 0}, {"BETREFF Angebot", 1}}, 2);
    Sendora sendora(server, job.list);
    ASSERT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::Sent);
    EXPECT_EQ(sendora.app->exitStatus(), 0);
    EXPECT_EQ(sendora.dialogs.made, 0);
    EXPECT_FALSE(ModalLoop::clearAnswers());

    const auto jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& sent = jobs.front();
    EXPECT_FALSE(sent.failed) << sent.failure.toStdString();
    // Each command comes back as a line of its own, marked with @@ and ended by CR LF, in the
    // job's order; the 2 is the number of pages, which also shows in the two side files .001 and
    // .002.
    EXPECT_EQ(sent.content, server.pageLines(sent, 2, {"@@NUMMER 0123\r\n", "@@BETREFF Angebot\r\n"}));
    EXPECT_EQ(sent.sideFiles, QStringList({sent.name + QStringLiteral(".001"), sent.name + QStringLiteral(".002")}));
    EXPECT_EQ(server.sentPageCount(sent), 2);
    // What the daemon made for the job is gone.
    EXPECT_FALSE(QFileInfo::exists(job.folder));
}

TEST(SendoraStart, AnyOtherJobGoesToTheSendDialogAndStays)
{
    // The first two rows hold the same two commands in both orders: DIALOG keeps the job from
    // going out directly wherever it stands. The other rows lack a usable recipient number, and
    // NUMMER with nothing behind it counts as lacking one.
    const struct
    {
        const char* what;
        QList<Printed> commands;
    } rows[] = {
        {"number, then DIALOG", {{"NUMMER 0123"}, {"DIALOG", 1}}},
        {"DIALOG, then number", {{"DIALOG"}, {"NUMMER 0123", 1}}},
        {"a subject only", {{"BETREFF Angebot"}}},
        {"a cover page only", {{"DECKBLATT Standard"}}},
        {"a number command without a number", {{"NUMMER"}}},
        {"no command", {}},
    };
    // One server serves all six rows, so the empty job list checked in each pass also covers the
    // passes before it.
    FaxServer server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        JobFolder job(row.commands, 2);
        Sendora sendora(server, job.list);
        EXPECT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
        EXPECT_EQ(sendora.dialogs.made, 1);
        EXPECT_EQ(sendora.dialogs.jobPath, job.list);
        EXPECT_EQ(sendora.dialogs.pages, job.pages);
        EXPECT_TRUE(server.jobs().empty());
        EXPECT_TRUE(job.kept());
    }
}

TEST(SendoraStart, WithoutAReadableJobTheDialogOpensEmpty)
{
    FaxServer server;
    JobFolder broken({{"NUMMER 0123"}});
    // This overwrites the list with plain text that is no property list. The file still exists, so
    // the second pass of the loop exercises a failed parse and not a missing file.
    JobFolder::write(broken.list, "NUMMER 0123");
    for (const QString& argument : {QString(), broken.list}) {
        SCOPED_TRACE(argument.toStdString());
        Sendora sendora(server, argument);
        // These three are asked before the start, so they must cope with a missing job by
        // themselves: no dictionary, not a direct fax, and a direct send that returns false.
        EXPECT_FALSE(sendora.app->sendDict().has_value());
        EXPECT_FALSE(sendora.app->isDirectFax());
        EXPECT_FALSE(sendora.app->sendFaxItemDirect());
        EXPECT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
        EXPECT_EQ(sendora.dialogs.made, 1);
        EXPECT_FALSE(sendora.dialogs.withJob);
    }
    EXPECT_TRUE(server.jobs().empty());
    EXPECT_TRUE(broken.kept());
}

TEST(SendoraStart, AFailedDirectSendTellsTheUserAndHandsTheJobToTheDialog)
{
    FaxServer server;
    JobFolder job({{"NUMMER 0123"}}, 2);
    // The second page went missing: the fax would go out incomplete, so it does not go out.
    ASSERT_TRUE(QFile::remove(job.pages[1]));
    Sendora sendora(server, job.list);
    QString told;
    // The message comes up inside the start call, so its answer has to be prepared beforehand;
    // told then holds the text for the comparison below.
    answerBox(&told);
    EXPECT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
    EXPECT_EQ(told, ResourceTable::lookup(QStringLiteral("IDS_SENDORA_SEND_FAILED")));
    EXPECT_EQ(sendora.dialogs.made, 1);
    EXPECT_EQ(sendora.dialogs.jobPath, job.list);
    EXPECT_TRUE(server.jobs().empty());
    EXPECT_TRUE(QFileInfo::exists(job.list));
    EXPECT_TRUE(QFileInfo::exists(job.pages[0]));
}

TEST(SendoraLogon, AWrongSavedPasswordAsksThroughTheConnectDialogAndThenSends)
{
    FaxServer server;
    // The stored profile has the right user but the wrong password, so the first logon fails and
    // the connect dialog opens with the profile's server already filled in.
    server.saveProfile("anna", "wrong");
    JobFolder job({{"NUMMER 0123"}}, 1);
    Sendora sendora(server, job.list);
    QString shown;
    answerConnectDialog(&shown, QStringLiteral("127.0.0.1"), QStringLiteral("anna"));
    ASSERT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::Sent);
    EXPECT_EQ(shown, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(ModalLoop::clearAnswers());
    ASSERT_EQ(server.jobs().size(), 1u);
    EXPECT_EQ(Settings::lastWorkingServer()->getPassword(), QStringLiteral("s3cret"));
}

TEST(SendoraLogon, CancellingTheConnectDialogEndsWithTheJobUntouched)
{
    // No saved profile, and two servers answer the search: nothing is stored, the dialog shows none.
    FaxServer server(false, [](ServerConfig& config) {
        config.discoveryAnswers = {DevDiscoveryAnswer{QStringLiteral("one"), 2700, 0}, DevDiscoveryAnswer{QStringLiteral("two"), 2700, 0}};
    });
    JobFolder job({{"NUMMER 0123"}});
    Sendora sendora(server, job.list);
    // Starts non-empty so that the isEmpty check below proves two things: the dialog did open, and
    // the server field it showed was empty.
    QString shown = QStringLiteral("not shown");
    answerConnectDialog(&shown, {}, {}, false);
    EXPECT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::Ended);
    // Cancelling is a normal end: the status is 0 as after a sent job, and the Start value tells
    // the two apart.
    EXPECT_EQ(sendora.app->exitStatus(), 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(Settings::copyLastServer(), nullptr);
    EXPECT_EQ(sendora.dialogs.made, 0);
    EXPECT_TRUE(job.kept());
    EXPECT_TRUE(server.jobs().empty());
}

TEST(SendoraLogon, TheConnectCommandKeepsTheSessionOnCancelAndShowsTheDialogAnewAfterALogon)
{
    FaxServer server;
    JobFolder job({{"DIALOG"}});
    Sendora sendora(server, job.list);
    ASSERT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
    ASSERT_EQ(sendora.dialogs.made, 1);

    // The first round cancels while a session is open: anna stays logged on and made stays at 1,
    // so no new send dialog was built.
    answerConnectDialog(nullptr, {}, {}, false);
    sendora.app->showConnectDialog();
    EXPECT_TRUE(sendora.app->getAccount()->isConnected());
    EXPECT_EQ(sendora.app->getAccount()->getUserID(), SessionServer::kAnnaId);
    EXPECT_EQ(sendora.dialogs.made, 1);

    // The second round logs on as another user. The account now carries that user's ID, and made
    // goes from 1 to 2 because a new send dialog is made for the same job list.
    answerConnectDialog(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("bernd"));
    sendora.app->showConnectDialog();
    EXPECT_TRUE(sendora.app->getAccount()->isConnected());
    EXPECT_EQ(sendora.app->getAccount()->getUserID(), SessionServer::kBerndId);
    EXPECT_EQ(sendora.dialogs.made, 2);
    EXPECT_EQ(sendora.dialogs.jobPath, job.list);
    EXPECT_EQ(Settings::copyLastServer()->getLogin(), QStringLiteral("bernd"));
}

TEST(SendoraPreferences, AddressFlagsStartWithoutReadingAndTheirSettersStore)
{
    ProfileHome home;
    // Stored before the program object exists: the getter below still says true, which shows that
    // the constructor takes its built-in values and does not read the profile.
    WriteProfileInt32("Settings", "FullEMailNames", 0);
    AppDelegate app({QStringLiteral("pelquin-sendora")});
    EXPECT_TRUE(app.isFullEmailNames());
    EXPECT_TRUE(app.isInputAddressDisplay());
    EXPECT_FALSE(app.isInputResolveAddress());
    EXPECT_TRUE(app.isUseContactManager());

    app.setFullEmailNames(false);
    app.setInputAddressDisplay(false);
    app.setInputResolveAddress(true);
    app.setUseContactManager(false);
    EXPECT_FALSE(app.isFullEmailNames());
    EXPECT_FALSE(app.isUseContactManager());
    const struct
    {
        const char* key;
        int32_t stored;
    } rows[] = {{"FullEMailNames", 0}, {"AddressInputDisplay", 0}, {"AddressInputResolve", 1}, {"UseContactManager", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // The default of -1 differs from both values a flag is stored as, so a key that is missing
        // cannot pass for a stored 0.
        EXPECT_EQ(GetProfileInt32("Settings", row.key, -1), row.stored);
    }
}
