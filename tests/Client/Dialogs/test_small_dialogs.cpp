// The reply-options, new-folder, initials and about dialogs, the new-folder command against the
// development server, and the menu commands that open the shell's dialogs.
#include "Client/ApplicationCommands.h"
#include "Client/ApplicationPreferences.h"
#include "Common/PlainText.h"
#include "Client/Dialogs/DialogAbout.h"
#include "Client/Dialogs/DialogCreateArchive.h"
#include "Client/Dialogs/DialogFilter.h"
#include "Client/Dialogs/DialogInitials.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/ShellDialogs.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "ShellDialogFixture.h"
#include "Client/AccountSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Runs a dialog: `act` works on it while it shows, then OK (or Escape) ends it.
int runWith(CDialogBase& d, const std::function<void()>& act, bool ok = true)
{
    // The answer must be registered before runModal(), which does not return until the dialog
    // ends. `act` runs inside that loop, so tests use it to copy the state of controls into locals
    // while the dialog shows, and compare those afterwards.
    ModalLoop::answerNextWith([&](QWidget* window) {
        act();
        if (ok)
            clickOnItsPage(d.getButton(DialogFlag::OK));
        else
            QTest::keyClick(window, Qt::Key_Escape);
    });
    return d.runModal();
}

std::shared_ptr<CApiAddresses> recipients(std::initializer_list<std::pair<const char*, const char*>> list)
{
    auto addresses = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    // The pairs give the name first, while addByMailAddress() takes the address first.
    for (const auto& [name, mail] : list)
        addresses->addByMailAddress(QString::fromUtf8(mail), QString::fromUtf8(name));
    return addresses;
}

}  // namespace

// ---- Reply options ---------------------------------------------------------------------------------------

TEST(ReplyOptions, TheRecipientsShowByNameOrAddress)
{
    SessionServer s;
    // An entry with neither name nor address leaves no trace, not even a separator, and a missing
    // list shows the same empty text as an empty one.
    const struct
    {
        const char* name;
        std::shared_ptr<CApiAddresses> list;
        const char* shown;
    } cases[] = {
        {"name, address only, neither",
         recipients({{"Bernd Kurz", "bernd@qorvel.example"}, {"", "carla@qorvel.example"}, {"", ""}}),
         "Bernd Kurz; carla@qorvel.example"},
        {"empty list", recipients({}), ""},
        {"no list", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogReplyAsk d(s.account);
        d.setRecipients(c.list);
        d.onDisplay();
        EXPECT_EQ(d.toAddresses()->text(), QString::fromUtf8(c.shown));
        // The tip is built from the same text as the label, so it must also be right for the empty
        // cases.
        EXPECT_EQ(d.toAddresses()->toolTip(), PlainText::toolTip(QString::fromUtf8(c.shown)));
    }
    CDialogReplyAsk d(s.account);
    d.setRecipients(recipients({{"Bernd Kurz", "bernd@qorvel.example"}}));
    QString text = QStringLiteral("Anna");
    d.getContactsResolvedAsString(text);
    // The names are appended to what the caller's string already holds, with "; " between: "Anna"
    // and "Bernd Kurz" become "Anna; Bernd Kurz". A caller that wants the recipients alone has to
    // pass an empty string.
    EXPECT_EQ(text, QStringLiteral("Anna; Bernd Kurz"));
}

TEST(ReplyOptions, AMessageToTheOwnAddressOffersNoOtherSender)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CDialogReplyAsk d(s.account);
    d.setStrUserAddress(QStringLiteral("anna@qorvel.example"));
    // This differs from the user's address only in upper and lower case, and must still count as
    // the same one.
    d.setStrFrom(QStringLiteral("Anna@Qorvel.Example"));
    d.setStrSubject(QStringLiteral("Re: Budget"));
    // Both start with the opposite of the expected value, so an answer that never ran would fail
    // the test.
    bool enabled = true, checked = false;
    QString from, title;
    EXPECT_EQ(runWith(d, [&] {
                  enabled = d.useOwnSender()->isEnabled();
                  checked = d.useOwnSender()->isChecked();
                  from = d.fromAddress()->text();
                  title = d.mailTitle()->text();
              }),
              DialogResult::OK);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(checked);
    QString user;
    s.account.getUserDisplayName(user);
    // Keeps the next comparison from passing on two empty strings.
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(from, user);
    EXPECT_EQ(title, QStringLiteral("Re: Budget"));
    EXPECT_TRUE(d.checkOwnAddress());
    // When the own address is used there is no sender to override, so the command text gets no
    // line at all.
    EXPECT_TRUE(d.senderCommandLine().isEmpty());
}

TEST(ReplyOptions, UncheckingTheOwnSenderSendsWithTheAnsweredAddress)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CDialogReplyAsk d(s.account);
    d.setStrUserAddress(QStringLiteral("anna@qorvel.example"));
    d.setStrFrom(QStringLiteral("sales@qorvel.example"));
    QString shownOff, shownOn;
    // The box starts checked, so the three clicks switch it off, on and off again. The label
    // follows each click, and the dialog closes with the box off.
    EXPECT_EQ(runWith(d, [&] {
                  clickOnItsPage(d.useOwnSender());
                  shownOff = d.fromAddress()->text();
                  clickOnItsPage(d.useOwnSender());
                  shownOn = d.fromAddress()->text();
                  clickOnItsPage(d.useOwnSender());
              }),
              DialogResult::OK);
    EXPECT_EQ(shownOff, QStringLiteral("sales@qorvel.example"));
    EXPECT_EQ(shownOn, QStringLiteral("anna@qorvel.example"));
    // These answers are read after the dialog has closed, so OK must have taken over the state of
    // the box.
    EXPECT_FALSE(d.checkOwnAddress());
    EXPECT_EQ(d.strFrom(), QStringLiteral("sales@qorvel.example"));
    // The line ends with its own line break, so it can stand directly before further text.
    EXPECT_EQ(d.senderCommandLine(), QStringLiteral("@@FROM sales@qorvel.example\r\n"));
}

TEST(ReplyOptions, TheSenderLineCarriesNoCommandOfItsOwn)
{
    SessionServer s;
    // Line breaks are taken out and every leading "@@" is dropped. "@@@@\n@@x" ends as "x", so an
    // "@@" that comes to the front once the break is gone must be dropped too. An "@@" further in
    // stays, as in "a@x@@DELETE *", because it no longer begins a line. An empty address still
    // gives the bare command with its space.
    const std::pair<const char*, const char*> cases[] = {
        {"a@x\r\n@@DELETE *", "@@FROM a@x@@DELETE *\r\n"},
        {"@@SUBJECT taken over", "@@FROM SUBJECT taken over\r\n"},
        {"@@@@\n@@x", "@@FROM x\r\n"},
        {"", "@@FROM \r\n"},
    };
    for (const auto& [from, line] : cases) {
        SCOPED_TRACE(from);
        CDialogReplyAsk d(s.account);
        d.setStrUserAddress(QStringLiteral("anna@qorvel.example"));
        d.setStrFrom(QString::fromLatin1(from));
        // The box has to be switched off first, as a checked box gives no line.
        runWith(d, [&] { clickOnItsPage(d.useOwnSender()); });
        EXPECT_EQ(d.senderCommandLine(), QString::fromLatin1(line));
        // The one line break is the end of the line itself, so the result is a single command line
        // whatever the address holds.
        EXPECT_EQ(d.senderCommandLine().count(QStringLiteral("\r\n")), 1);
    }
}

TEST(ReplyOptions, TheAttachmentsBoxFollowsTheEditorsChoice)
{
    SessionServer s;
    const struct
    {
        bool hide, check, click;
        bool enabled, resend;
    } cases[] = {
        {false, true, false, true, true},
        {false, true, true, true, false},
        {false, false, true, true, true},
        {true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hide << c.check << c.click);
        CDialogReplyAsk d(s.account);
        // As the rows show, passing true leaves the box disabled and passing false leaves it
        // enabled.
        d.enableAttachments(c.hide);
        d.checkAttachments(c.check);
        bool enabled = false;
        runWith(d, [&] {
            enabled = d.attachmentCheckBox()->isEnabled();
            if (c.click)
                clickOnItsPage(d.attachmentCheckBox());
        });
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(d.checkDoresendAttach(), c.resend);
    }
    CDialogReplyAsk d(s.account);
    d.checkAttachments(true);
    // After Escape both answers are false, although the attachments box was checked beforehand.
    // They say something about the user's choice only when the run ended with OK.
    EXPECT_EQ(runWith(d, [] {}, false), DialogResult::Cancel);
    EXPECT_FALSE(d.checkDoresendAttach());
    EXPECT_FALSE(d.checkOwnAddress());
}

// ---- New folder ----------------------------------------------------------------------------------------

TEST(NewFolder, TheAdoptBoxShowsAndSetsOnlyItsBit)
{
    // The box shows the opposite of bit 0x2: it is checked while the bit is clear. Clicking with
    // 0x42 checks it and leaves 0x40; clicking with 0x40 unchecks it and gives 0x42. The other
    // bits, including the highest one in 0x80000002, come through unchanged.
    const struct
    {
        uint32_t flags;
        bool shown, click;
        uint32_t after;
    } cases[] = {
        {0x0, true, false, 0x0}, {0x2, false, true, 0x0}, {0x42, false, true, 0x40},
        {0x40, true, true, 0x42}, {0x80000002, false, false, 0x80000002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        CDialogCreateArchive d;
        d.setArchiveCreationFlags(c.flags);
        bool shown = false;
        EXPECT_EQ(runWith(d, [&] {
                      shown = d.adoptParentButton()->isChecked();
                      if (c.click)
                          clickOnItsPage(d.adoptParentButton());
                  }),
                  DialogResult::OK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(d.archiveCreationFlags(), c.after);
    }
    CDialogCreateArchive d;
    EXPECT_EQ(d.window()->windowTitle(), QStringLiteral("New Folder"));
    // The name is typed as key presses into the field and read back after the dialog has closed.
    EXPECT_EQ(runWith(d, [&] { QTest::keyClicks(d.folderName(), QStringLiteral("Q3 reports")); }), DialogResult::OK);
    EXPECT_EQ(d.strFolderName(), QStringLiteral("Q3 reports"));
}

TEST(NewFolder, TheCommandCreatesTheFolderOnTheServerWithTheRememberedOptions)
{
    // Declared before the session, so it is destroyed after it.
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString parent = s.makeFolder(QStringLiteral("Projects"));

    // The command builds its own dialog, so the answer has no pointer to it and finds the controls
    // by object name. With no options stored yet the adopt box starts checked, and the click
    // switches it off. Return in the field then accepts the dialog.
    ModalLoop::answerNextWith([](QWidget* window) {
        auto* d = window->findChild<QLineEdit*>(QStringLiteral("mFolderName"));
        QTest::keyClicks(d, QStringLiteral("Customers"));
        clickOnItsPage(window->findChild<QCheckBox*>(QStringLiteral("mCheckAdoptParentButton")));
        QTest::keyClick(d, Qt::Key_Return);
    });
    const NewFolderResult made = RunNewFolderCommand(s.account, parent, nullptr);
    EXPECT_EQ(made.outcome, NewFolderResult::Outcome::Created);
    EXPECT_GT(made.recordNumber, 0);
    EXPECT_EQ(made.name, QStringLiteral("Customers"));
    // The default of -1 tells a missing entry from a stored 0. Switching the box off set this one
    // bit, and the command wrote it to the profile.
    EXPECT_EQ(GetProfileInt32("Settings", "CreateArchiveFlags", -1), int32_t(ArchiveCreation::kNoParentSettings));
    // The result alone could be right without a folder, so the server's store is asked too: the
    // path must be known and be a directory on disk.
    const std::optional<QString> local = s.store().localPath(parent + QStringLiteral("\\Customers"));
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(QFileInfo(*local).isDir());

    // The next run starts with the adopt box off; Cancel makes nothing.
    bool adoptShown = true;
    // adoptShown starts as true, so only a box really found unchecked makes it false.
    ModalLoop::answerNextWith([&](QWidget* window) {
        adoptShown = window->findChild<QCheckBox*>(QStringLiteral("mCheckAdoptParentButton"))->isChecked();
        QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("mFolderName")), QStringLiteral("Never"));
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(RunNewFolderCommand(s.account, parent, nullptr).outcome, NewFolderResult::Outcome::Cancelled);
    // The option stored by the first run reached this dialog, even though it was a separate call
    // of the command.
    EXPECT_FALSE(adoptShown);
    // An unknown path becomes an empty string, for which exists() is false, so a folder that was
    // never registered and one that is not on disk both count as not made.
    EXPECT_FALSE(QFileInfo::exists(s.store().localPath(parent + QStringLiteral("\\Never")).value_or(QString())));

    // A name the server refuses (it exists already) is reported as failed.
    ModalLoop::answerNextWith([](QWidget* window) {
        QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("mFolderName")), QStringLiteral("Customers"));
        QTest::keyClick(window, Qt::Key_Return);
    });
    // This relies on the folder made by the first run in this test.
    EXPECT_EQ(RunNewFolderCommand(s.account, parent, nullptr).outcome, NewFolderResult::Outcome::Failed);
}

TEST(NewFolder, WithoutTheCreateRightAMessageShowsInsteadOfTheDialog)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Bernd's personal folder, seen from anna's session.
    const QString bernd = s.store().userFolder(SessionServer::kBerndId);
    // The folder has to exist, so that the refusal comes from the missing right and not from a
    // missing folder.
    ASSERT_TRUE(s.store().makeFolder(bernd));
    QString shown;
    // If the folder dialog opened instead, no message view would be found, `shown` would stay
    // empty and the comparison below would fail.
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            shown = text->text();
        QTest::keyClick(window, Qt::Key_Return);
    });
    EXPECT_EQ(RunNewFolderCommand(s.account, bernd, nullptr).outcome, NewFolderResult::Outcome::NoPermission);
    EXPECT_EQ(shown, QStringLiteral("You do not have the right to create a folder here."));
    // Still the default: a refused command leaves the remembered options alone.
    EXPECT_EQ(GetProfileInt32("Settings", "CreateArchiveFlags", -1), -1);
}

// ---- Initials ------------------------------------------------------------------------------------------

TEST(InitialsDialog, StoresTypedInitialsOrAChosenModule)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Written before the dialog is built, so that it has initials to show.
    s.account.settings().writeServerProfileString("UserSignature", QStringLiteral("ab"));
    {
        // The dialog ends with its block, before the settings are read back.
        CDialogInitials d(s.account);
        EXPECT_EQ(d.window()->windowTitle(), QStringLiteral("Initials"));
        EXPECT_EQ(runWith(d, [&] {
                      EXPECT_EQ(d.initialsField()->text(), QStringLiteral("ab"));
                      // The test has installed no module chooser at this point, and the button is
                      // disabled; with one in place further down it can be clicked.
                      EXPECT_FALSE(d.textModuleButton()->isEnabled());
                      // The old text is selected so that typing replaces it; otherwise the result
                      // would be a mix with "ab".
                      d.initialsField()->selectAll();
                      QTest::keyClicks(d.initialsField(), QStringLiteral("A.B."));
                  }),
                  DialogResult::OK);
    }
    QString text, path;
    s.account.settings().getServerProfileString("UserSignature", QString(), text);
    EXPECT_EQ(text, QStringLiteral("A.B."));

    // Stands in for the module picker and returns a name and a path at once, so the button's click
    // opens no second dialog.
    textModuleChooser() = [](QWidget*) {
        return std::optional<TextModuleChoice>({QStringLiteral("Regards"), QStringLiteral("\\\\x\\m1")});
    };
    {
        CDialogInitials d(s.account);
        EXPECT_EQ(runWith(d, [&] {
                      clickOnItsPage(d.textModuleButton());
                      // A chosen module takes the place of typed initials, so the field no longer
                      // accepts typing.
                      EXPECT_TRUE(d.initialsField()->isReadOnly());
                  }),
                  DialogResult::OK);
    }
    // The chooser outlives this test, so it is removed again. Only EXPECT checks lie between,
    // which do not leave early, so this line is reached even if one of them fails.
    textModuleChooser() = nullptr;
    s.account.settings().getServerProfileString("UserSignaturePath", QString(), path);
    // The stored path is the module's path with ".0tx" added: "\\x\m1" becomes "\\x\m1.0tx".
    EXPECT_EQ(path, QStringLiteral("\\\\x\\m1.0tx"));
    // A cancelled run stores nothing.
    s.account.settings().writeServerProfileString("UserSignaturePath", QString());
    CDialogInitials d(s.account);
    runWith(d, [&] { QTest::keyClicks(d.initialsField(), QStringLiteral("zz")); }, false);
    s.account.settings().getServerProfileString("UserSignature", QString(), text);
    // Neither the module run nor the cancelled one has touched the typed initials; the two
    // settings are kept apart.
    EXPECT_EQ(text, QStringLiteral("A.B."));
}

// ---- About ---------------------------------------------------------------------------------------------

TEST(AboutDialog, ShowsBothVersionsAsBetas)
{
    CDialogAbout d;
    EXPECT_EQ(d.window()->windowTitle(), QStringLiteral("qorvel® Client"));
    EXPECT_EQ(d.apiVersionLabel()->text(), QStringLiteral("1.132 Beta"));
    // The client's version is taken from the program rather than written here, so a new version
    // does not break the test. The API's version above is a fixed text and has to be changed along
    // with the label.
    EXPECT_EQ(d.appVersionLabel()->text(), CDialogAbout::clientShortVersion() + QStringLiteral(" Beta"));
    // Asks for at least two groups of digits: "1.2" passes, "1" and "1.2b" do not. Without this an
    // empty version would still satisfy the comparison above.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$")).match(CDialogAbout::clientShortVersion()).hasMatch())
        << CDialogAbout::clientShortVersion().toStdString();
    EXPECT_EQ(d.view()->findChild<QLabel*>(QStringLiteral("mAppLabel"))->text(), QStringLiteral("Client:"));
    EXPECT_EQ(d.view()->findChild<QLabel*>(QStringLiteral("mApiLabel"))->text(), QStringLiteral("QVAPI:"));
    EXPECT_NE(d.getButton(DialogFlag::OK), nullptr);
    // There is nothing to take back in this dialog, so OK is its only one of the two buttons.
    EXPECT_EQ(d.getButton(DialogFlag::Cancel), nullptr);
}

// ---- Menu commands -------------------------------------------------------------------------------------

TEST(ShellCommands, TheMenusOpenTheDialogsAndAChangedFilterRefreshesTheList)
{
    ShellDialogFixture f("anna", true);
    // The commands must be unavailable first; otherwise the check after InstallShellDialogs()
    // would not show that the call enables them.
    for (const char* action : {"showSettingsDialog:", "changeFilter:", "showAboutDialog:"})
        EXPECT_FALSE(f.app->commands().isCommandAvailable(QString::fromLatin1(action))) << action;
    InstallShellDialogs(*f.app);
    for (const char* action : {"showSettingsDialog:", "changeFilter:", "showAboutDialog:"})
        EXPECT_TRUE(f.app->commands().isCommandAvailable(QString::fromLatin1(action))) << action;

    QStringList titles;
    // Notes the title, if asked changes one box, and accepts. The titles gathered over all runs
    // show at the end which dialog each command opened, and in which order.
    const auto note = [&](QWidget* window, bool changeSomething) {
        titles << window->windowTitle();
        if (changeSomething)
            clickOnItsPage(window->findChild<QCheckBox*>(QStringLiteral("mCheckIncorrectEntries")));
        QTest::keyClick(window, Qt::Key_Return);
    };
    // An answer serves one dialog, so a new one is registered before each command; the command
    // does not return until its dialog has ended.
    ModalLoop::answerNextWith([&](QWidget* w) { note(w, true); });
    f.app->commands().changeFilter(nullptr);
    // The first run changes a box and refreshes the list once. The second is also accepted with OK
    // but changes nothing, and the count stays at 1, so the refresh depends on a change and not on
    // OK.
    EXPECT_EQ(f.mainView->refreshes, 1);
    ModalLoop::answerNextWith([&](QWidget* w) { note(w, false); });
    f.app->commands().changeFilter(nullptr);
    EXPECT_EQ(f.mainView->refreshes, 1);
    ModalLoop::answerNextWith([&](QWidget* w) { note(w, false); });
    f.app->commands().showSettingsDialog(nullptr);
    ModalLoop::answerNextWith([&](QWidget* w) { note(w, false); });
    f.app->commands().showAboutDialog(nullptr);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Display Filter"), QStringLiteral("Display Filter"),
                                   QStringLiteral("Settings"), QStringLiteral("qorvel® Client")}));
    // The one click cleared bit 0x1, turning 0x301FB into 0x301FA. The later run without a change
    // has to leave that value as it is.
    EXPECT_EQ(f.app->preferences().getDisplayFilter(), 0x301FBu & ~0x1u);
}
