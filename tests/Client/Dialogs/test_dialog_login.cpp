// The connect dialog: filling from the saved profiles, choosing and deleting profiles, the server
// search, and what a run leaves behind.
#include "Common/Appearance.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/ServerAddress.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills the connect dialog with sample profiles, works on it and compares server, login, password
// and save box as one Fields value. setServerEntries hands over the list and the selected profile,
// and onDisplay then puts them into the fields; tests that run the dialog modally leave that call
// out. Where a question or a modal run needs an answer, ModalLoop gets it beforehand. The same
// dialog is also checked for its server address rules, its notice line and its layout.
std::shared_ptr<ServerEntry> profile(const char* server, const char* login, const char* password, bool savePass)
{
    auto e = std::make_shared<ServerEntry>();
    e->setServer(QString::fromLatin1(server));
    e->setLogin(QString::fromLatin1(login));
    e->setPassword(QString::fromLatin1(password));
    e->setSafePassword(savePass);
    return e;
}

QStringList comboItems(const CDialogLogin& d)
{
    QStringList items;
    for (int i = 0; i < d.editServer()->count(); ++i)
        items << d.editServer()->itemText(i);
    return items;
}

struct Fields
{
    QString server, login, password;
    bool save;
    bool operator==(const Fields&) const = default;
};

Fields fields(const CDialogLogin& d)
{
    return {d.getServerName(), d.getUserName(), d.getPassword(), d.getSafePassword()};
}

// googletest finds this function through the namespace of the type and uses it for the text of a
// failed comparison, in place of a dump of bytes.
void PrintTo(const Fields& f, std::ostream* os)
{
    *os << f.server.toStdString() << "/" << f.login.toStdString() << "/" << f.password.toStdString() << "/" << f.save;
}

// Listed oldest first. Only alpha has a saved password, beta has a login alone and gamma neither,
// which gives each focus case its profile. The elements are shared pointers, so the tests work
// with the same three objects.
const ServerEntryList kThree = {profile("alpha", "anna", "pw-a", true), profile("beta", "bernd", "", false),
                                profile("gamma", "", "", false)};

}  // namespace

TEST(ConnectDialog, TheProfilesFillTheListNewestOnTopAndTheSelectedOneFillsTheFields)
{
    const struct
    {
        const char* name;
        std::shared_ptr<ServerEntry> selected;
        Fields shown;
        const char* focus;  // outlet of the focused field; empty when the focus stays
    } cases[] = {
        {"saved password", kThree[0], {"alpha", "anna", "pw-a", true}, ""},
        {"login without password", kThree[1], {"beta", "bernd", "", false}, "m_EditPass"},
        {"no login", kThree[2], {"gamma", "", "", false}, "m_EditUser"},
        {"nothing selected", nullptr, {"", "", "", true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogLogin d;
        d.setServerEntries(kThree, c.selected);
        d.onDisplay();
        EXPECT_EQ(comboItems(d), (QStringList{QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")}));
        EXPECT_EQ(fields(d), c.shown);
        if (*c.focus) {
            // The focus goes to the first field still to be filled, the user name for gamma and
            // the password for beta.
            EXPECT_EQ(d.window()->focusWidget(), d.view()->findChild<QWidget*>(QString::fromLatin1(c.focus)));
        }
    }
}

TEST(ConnectDialog, ChoosingAServerFillsItsProfileOrEmptiesTheFields)
{
    CDialogLogin d;
    d.setServerEntries(kThree, kThree[2]);
    d.onDisplay();
    d.editServer()->setCurrentIndex(d.editServer()->findText(QStringLiteral("alpha")));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it itself.
    Q_EMIT d.editServer()->activated(d.editServer()->currentIndex());
    EXPECT_EQ(fields(d), (Fields{"alpha", "anna", "pw-a", true}));
    d.comboBoxSelectionDidChange(QStringLiteral("ALPHA"));  // literal comparison: no profile
    EXPECT_EQ(fields(d), (Fields{"", "", "", true}));
}

TEST(ConnectDialog, DeletingAskesAndChangesOnlyTheDialogsList)
{
    const struct
    {
        const char* name;
        ServerEntryList list;
        QString shown;
        int answer;
        // Profiles left in the dialog. For delta, which is no profile, OK removes none and still
        // empties the fields, while No leaves delta together with beta's login.
        size_t left;
        Fields after;
    } cases[] = {
        {"delete the shown profile", kThree, QStringLiteral("beta"), DialogResult::OK, 2, {"alpha", "anna", "pw-a", true}},
        {"answer No", kThree, QStringLiteral("beta"), DialogResult::No, 3, {"beta", "bernd", "", false}},
        {"the only profile", {profile("solo", "x", "y", true)}, QStringLiteral("solo"), DialogResult::OK, 0, {"", "", "", true}},
        {"a server that is no profile", kThree, QStringLiteral("delta"), DialogResult::OK, 3, {"", "", "", true}},
        {"a server that is no profile, No", kThree, QStringLiteral("delta"), DialogResult::No, 3, {"delta", "bernd", "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogLogin d;
        // The second profile is selected where there is one. After beta is deleted the dialog
        // shows alpha, the first entry of the list, and not gamma, the top of the box.
        d.setServerEntries(c.list, c.list.size() > 1 ? c.list[1] : c.list[0]);
        d.onDisplay();
        d.setServerName(c.shown);
        // Has to come before the click, which opens the question and returns only after it is
        // answered.
        ModalLoop::answerNext(c.answer);
        QTest::mouseClick(d.deleteServer(), Qt::LeftButton);
        EXPECT_FALSE(ModalLoop::clearAnswers());
        EXPECT_EQ(d.serverArray().size(), c.left);
        EXPECT_EQ(size_t(d.editServer()->count()), c.list.size() - (c.list.size() - c.left));
        EXPECT_EQ(fields(d), c.after);
    }
}

TEST(ConnectDialog, TheServerSearchTakesAnotherServerAndClearsTheCredentials)
{
    const struct
    {
        const char* name;
        std::optional<QString> found;
        // ALPHA counts as the same server here, so the field keeps alpha and its credentials. A
        // choice in the list compares the letters exactly.
        Fields after;
    } cases[] = {
        {"another server", QStringLiteral("qorvel-b"), {"qorvel-b", "", "", true}},
        {"the same server in other letters", QStringLiteral("ALPHA"), {"alpha", "anna", "pw-a", true}},
        {"cancelled", std::nullopt, {"alpha", "anna", "pw-a", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // serverSearch() hands out the search function itself, so the assignment holds for later
        // dialogs too until it is set back. The lambda refers to c and is good for this pass only.
        CDialogLogin::serverSearch() = [&] { return c.found; };
        CDialogLogin d;
        d.setServerEntries(kThree, kThree[0]);
        d.onDisplay();
        QTest::mouseClick(d.serverBroadcast(), Qt::LeftButton);
        EXPECT_EQ(fields(d), c.after);
    }
    // Left in place, the last lambda would refer to a c that no longer exists when a later test
    // searches.
    CDialogLogin::serverSearch() = nullptr;
}

TEST(ConnectDialog, ARunEndsWithOkOrCancelAndEmptiesTheOldKeys)
{
    ProfileHome home;
    // Planted so that the run has something to empty; the read after the block would give this
    // value if it stayed.
    WriteProfileString("Settings", "ServerName", QStringLiteral("old"));
    WriteProfileString("Settings", "UserPass", QStringLiteral("secret"));
    {
        CDialogLogin d;
        d.setServerEntries(kThree, nullptr);
        ModalLoop::answerNextWith([&](QWidget*) {
            QTest::keyClicks(d.editServer()->lineEdit(), QStringLiteral("newserver"));
            QTest::keyClicks(d.editUser(), QStringLiteral("zoe"));
            QTest::keyClicks(d.editPass(), QStringLiteral("pw"));
            QTest::mouseClick(d.getButton(DialogFlag::OK), Qt::LeftButton);
        });
        EXPECT_EQ(d.runModal(), DialogResult::OK);
        EXPECT_TRUE(d.isValidUserInput());
        EXPECT_EQ(fields(d), (Fields{"newserver", "zoe", "pw", true}));
    }
    QString value = QStringLiteral("x");
    GetProfileString("Settings", "ServerName", QStringLiteral("gone"), value);
    EXPECT_EQ(value, QStringLiteral("gone"));
    GetProfileString("Settings", "UserPass", QStringLiteral("gone"), value);
    EXPECT_EQ(value, QStringLiteral("gone"));

    CDialogLogin d;
    d.setServerEntries({}, nullptr);
    ModalLoop::answerNextWith([&](QWidget*) { QTest::keyClick(d.editUser(), Qt::Key_Escape); });
    EXPECT_EQ(d.runModal(), DialogResult::Cancel);
    // Nothing was typed and there is no profile, and an empty server name is no valid input.
    EXPECT_FALSE(d.isValidUserInput());
}

TEST(ConnectDialog, TheServerFieldTakesANameOrAnAddressWithItsPort)
{
    const struct
    {
        const char* typed;
        bool valid;
        // The name without the blanks or brackets around it, its letters as typed. A port must be
        // 1 to 65535, so 0 and 65536 fail, and an IPv6 address needs brackets, so ::1 alone fails.
        const char* host;
        int port;  // -1: none
    } cases[] = {
        {"qorvel.example.com", true, "qorvel.example.com", -1},
        {" MailHost ", true, "MailHost", -1},
        {"127.0.0.1:10267", true, "127.0.0.1", 10267},
        {"[::1]:10267", true, "::1", 10267},
        {"[::1]", true, "::1", -1},
        {"", false, "", -1},
        {"host:", false, "", -1},
        {"host:0", false, "", -1},
        {"host:65536", false, "", -1},
        {"host:port", false, "", -1},
        {"host:1:2", false, "", -1},
        {"two words", false, "", -1},
        {"host/path", false, "", -1},
        {"anna@host", false, "", -1},
        {"::1", false, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<ServerAddress> a = parseServerAddress(QString::fromLatin1(c.typed));
        ASSERT_EQ(a.has_value(), c.valid);
        CDialogLogin d;
        d.setServerName(QString::fromLatin1(c.typed));
        EXPECT_EQ(d.isValidUserInput(), c.valid);
        if (!a)
            continue;
        EXPECT_EQ(a->host, QString::fromLatin1(c.host));
        EXPECT_EQ(a->port ? int(*a->port) : -1, c.port);
    }
}

TEST(ConnectDialog, ANoticeSaysWhyTheDialogCameBackAndThePasswordTakesTheFocus)
{
    CDialogLogin d;
    d.setServerEntries(kThree, kThree[0]);
    d.setNotice(QStringLiteral("The user name or the password is wrong."));
    d.onDisplay();
    const auto* label = d.view()->findChild<QLabel*>(QStringLiteral("mNoticeLabel"));
    ASSERT_NE(label, nullptr);
    // isHidden asks for the label's own state. The window is never shown in this test, so
    // isVisible would be false in either case.
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("The user name or the password is wrong."));
    // This profile has a saved password and without a notice leaves the focus alone. The notice
    // moves it here and selects the old text, so that typing replaces it.
    EXPECT_EQ(d.window()->focusWidget(), d.editPass());
    EXPECT_EQ(d.editPass()->selectedText(), QStringLiteral("pw-a"));

    CDialogLogin plain;
    plain.setServerEntries(kThree, kThree[0]);
    plain.onDisplay();
    EXPECT_TRUE(plain.view()->findChild<QLabel*>(QStringLiteral("mNoticeLabel"))->isHidden());
}

// The longest notice, three lines, pushes the fields down: each keeps the height it needs and the
// notice shows whole.
TEST(ConnectDialog, ALongNoticeLeavesEveryFieldItsHeight)
{
    CDialogLogin d;
    d.setServerEntries(kThree, kThree[0]);
    d.setNotice(StringCustom::newWithResourceKey(QStringLiteral("IDS_ERROR_CANNOT_CONNECT")));
    // An ASSERT inside the lambda leaves only the lambda, and a lambda that never ran would check
    // nothing; this flag reports that case.
    bool looked = false;
    // As the logon shows it: modal, its window fitted to its view.
    ModalLoop::answerNextWith([&](QWidget* window) {
        looked = true;
        const auto* label = window->findChild<QLabel*>(QStringLiteral("mNoticeLabel"));
        ASSERT_NE(label, nullptr);
        // heightForWidth gives the height the wrapped text needs at the present width, so a lower
        // label would cut off lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        for (const char* name : {"m_EditServer", "m_EditUser", "m_EditPass", "mCheckSavePass"}) {
            const auto* field = window->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            EXPECT_GE(field->height(), field->sizeHint().height()) << name;
        }
        QTest::keyClick(window, Qt::Key_Escape);
    });
    d.runModal();
    EXPECT_TRUE(looked);
}

TEST(ConnectDialog, ScreenshotOfTheDialog)
{
    // The look a fresh user starts with, as the program loads it at start.
    ProfileHome home;
    // Comes before the dialog is constructed, so that it is built with the loaded look.
    LoadLayoutInfo();
    CDialogLogin d;
    d.setServerEntries(kThree, kThree[1]);
    d.onDisplay();
    d.window()->show();
    d.window()->adjustSize();
    // QImage::save creates no directories, so the path has to exist first.
    QDir().mkpath(qorvelArtefactDir());
    const QImage shot = d.window()->grab().toImage();
    EXPECT_GT(shot.width(), 300);
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/connect_dialog.png")));
    d.window()->hide();
}
