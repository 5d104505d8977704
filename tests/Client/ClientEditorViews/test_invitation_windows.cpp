// The invitation and notification windows on the development server: an answer sends one job and
// takes the invitation out, a cancelled reminder question sends nothing and keeps the window, and the
// notification's toolbar and its title.
#include "AccountFixture.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/ClientEditorViews/InvitationWindows.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerTime.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAppointment = 0x10000000;

// The command number goes unchanged into the invite record: the tests pass 0 for invitations and 4
// for the notification.
DevMail meetingMail(unsigned command, const QString& subject)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setFlags(kAppointment);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    TSRInviteRec invite{};
    invite.setInvRequest(1);
    invite.setInvCommand(command);
    mail.record.setInvite(invite);
    // A real receipt time and meeting span, so that the pictures show dates a user would see.
    const QDateTime start(QDate(2027, 1, 14), QTime(10, 0));
    // Received two days before the meeting, on 12 January at 10:00. The meeting itself runs for
    // 5400 seconds, from 10:00 to 11:30.
    mail.record.setStatusTime(uint32_t(DateCustom::qorvelTime(start.addDays(-2))));
    mail.record.setSendTime(uint32_t(DateCustom::qorvelTime(start)));
    mail.record.setStopTime(uint32_t(DateCustom::qorvelTime(start.addSecs(5400))));
    mail.subject = subject;
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.toAddress = QStringLiteral("anna@qorvel.example");
    mail.plainBody = QStringLiteral("Agenda");
    return mail;
}

// Holds a logged-on session with one folder and records the deletes the windows ask for. The
// host's callbacks point back into it, so it has to be declared before the windows it opens.
struct Windows
{
    SessionServer s;
    QString folder;
    std::vector<std::pair<int32_t, uint32_t>> deletes;  // record number, flags

    Windows()
    {
        // Google Test's ASSERT macros cannot be used in a constructor, so a failed logon is
        // reported but does not stop the test.
        EXPECT_TRUE(s.logon());
        folder = s.makeFolder(QStringLiteral("in"));
    }
    // Stores the mail and reads the raw record back, so the result carries the record number the
    // store gave it. The delete checks compare against that number.
    TSendRec store(const DevMail& mail)
    {
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(stored);
        TSendRec r;
        const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, stored ? stored->recno : 0);
        // Copies only when a full record was read; otherwise the caller gets a record as
        // constructed.
        if (bytes && bytes->size() >= int(TSendRec::kSize))
            std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        return r;
    }
    MessageViewerHost host()
    {
        MessageViewerHost h;
        h.account = s.account.getApiAccount();
        // Deletes are noted down and reported as done, but nothing leaves the store. The tests
        // therefore check the requests, not the folder.
        h.deleteEntry = [this](const QString&, int32_t position, uint32_t flags, std::function<void(bool)> done) {
            deletes.emplace_back(position, flags);
            done(true);
        };
        h.queryDeleteEntry = [] { return false; };
        return h;
    }
    template <class W>
    std::unique_ptr<W> open(const TSendRec& r)
    {
        auto* pane = new CMessageViewPreview;
        pane->setSession(&s.account);
        auto w = std::make_unique<W>(host(), pane);
        bool shown = false;
        QObject::connect(pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
        // The branch not taken is discarded at compile time, so each window type needs only its
        // own open method.
        if constexpr (std::is_same_v<W, CDocumentCalendarNotify>)
            w->openCalendarNotifyViewer(r, folder);
        else
            w->openCalendarInviteViewer(r, folder);
        // Waits for both the shown item and an idle pane, so that a test never sends its command
        // into a preview still loading.
        EXPECT_TRUE(waitFor([&] { return shown && pane->isIdle(); }, 10000));
        return w;
    }
    size_t jobs() { return s.ts.server().receivedJobs().size(); }
};

}  // namespace

TEST(InvitationWindows, AcceptingAsksForTheReminderAndOnlyItsOKAnswers)
{
    const struct
    {
        const char* name;
        int dialogAnswer;
        size_t jobs;
        bool windowOpen;
    } rows[] = {
        {"OK", DialogResult::OK, 1, false},
        {"Cancel", DialogResult::Cancel, 0, true},
    };
    // Each row gets its own session, so jobs and deletes start from zero.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Windows f;
        const TSendRec invitation = f.store(meetingMail(0, QStringLiteral("Planning workshop")));
        auto w = f.open<CDocumentCalendarInvitation>(invitation);
        ASSERT_TRUE(w->pane()->currentItem());
        EXPECT_EQ(w->window()->windowTitle(), QStringLiteral("Planning workshop - qorvel® Client"));
        bool asked = false;
        // The answer must be registered before the command, because the question may come up at
        // any moment after it.
        ModalLoop::answerNextWith([&](QWidget* window) {
            asked = true;
            QTest::keyClick(window, r.dialogAnswer == DialogResult::OK ? Qt::Key_Return : Qt::Key_Escape);
        });
        w->onCalendarAccept();
        // The overlap check with the own calendar runs on the server first.
        EXPECT_TRUE(waitFor([&] { return asked; }, 3000));
        // For the cancelled row the count is 0 from the start and this wait ends at once. That
        // nothing is sent is only shown by the second look at the count after the pause below.
        EXPECT_TRUE(waitFor([&] { return f.jobs() == r.jobs; }, 3000)) << f.jobs();
        // The answer ends on the pane's worker: the window follows it.
        EXPECT_TRUE(waitFor([&] { return w->window()->isVisible() == r.windowOpen && !w->pane()->answers().isAnswering(); }, 3000));
        // An answered invitation is taken out with a single request with flags 10, unlike the pair
        // 1 and 4 that the delete command sends.
        if (r.windowOpen)
            EXPECT_TRUE(f.deletes.empty());
        else
            EXPECT_EQ(f.deletes, (std::vector<std::pair<int32_t, uint32_t>>{{int32_t(invitation.recno()), 10u}}));
        // Nothing more went out afterwards.
        QTest::qWait(100);
        EXPECT_EQ(f.jobs(), r.jobs);
    }
}

TEST(InvitationWindows, DecliningSendsWithoutTheReminderQuestion)
{
    Windows f;
    const TSendRec invitation = f.store(meetingMail(0, QStringLiteral("Review")));
    auto w = f.open<CDocumentCalendarInvitation>(invitation);
    w->onCalendarDecline();
    // No answer is registered for a dialog in this test, so the job below has to go out without
    // one.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(waitFor([&] { return f.jobs() == 1; }, 3000));
    EXPECT_TRUE(waitFor([&] { return !w->window()->isVisible(); }, 3000));
}

TEST(InvitationWindows, TheWindowsOfferTheirOwnToolbarsAndAnEmptySubjectHasNoSeparator)
{
    Windows f;
    auto invite = f.open<CDocumentCalendarInvitation>(f.store(meetingMail(0, QString())));
    // With an empty subject the title is the program's name alone, without the dash that stands
    // between the two elsewhere.
    EXPECT_EQ(invite->window()->windowTitle(), QStringLiteral("qorvel® Client"));
    EXPECT_EQ(invite->toolbarDefaultItemIdentifiers(nullptr),
              (QStringList{"DLG_CALENDAR_INVITE_VIEWER_ACCEPT", "DLG_CALENDAR_INVITE_VIEWER_TENTATIVE",
                           "DLG_CALENDAR_INVITE_VIEWER_DECLINE", "DLG_CALENDAR_INVITE_VIEWER_DELETE",
                           "DLG_CALENDAR_INVITE_VIEWER_PRINT"}));
    // This window is only constructed and never opened: its list of toolbar items needs neither a
    // record nor a toolbar. It offers a reply, which the invitation does not.
    CDocumentCalendarNotify notify(f.host(), new CMessageViewPreview);
    EXPECT_EQ(notify.toolbarDefaultItemIdentifiers(nullptr),
              (QStringList{"DLG_CALENDAR_NOTIFY_VIEWER_ACCEPT", "DLG_CALENDAR_NOTIFY_VIEWER_TENTATIVE",
                           "DLG_CALENDAR_NOTIFY_VIEWER_DECLINE", "DLG_CALENDAR_NOTIFY_VIEWER_REPLY",
                           "DLG_CALENDAR_NOTIFY_VIEWER_DELETE", "DLG_CALENDAR_NOTIFY_VIEWER_PRINT"}));
}

TEST(InvitationWindows, DeletingWithoutTheQuestionMovesTheInvitationToTheTrash)
{
    Windows f;
    const TSendRec invitation = f.store(meetingMail(0, QStringLiteral("Lunch")));
    auto w = f.open<CDocumentCalendarInvitation>(invitation);
    w->onMessagePreviewDelete();
    const int32_t n = int32_t(invitation.recno());
    // The same record is named twice, first with flags 1 and then with flags 4.
    EXPECT_EQ(f.deletes, (std::vector<std::pair<int32_t, uint32_t>>{{n, 1u}, {n, 4u}}));
    // No wait is needed, as the host reports the delete as done within the call.
    EXPECT_FALSE(w->window()->isVisible());
    // Deleting is not an answer, so no job goes out.
    EXPECT_EQ(f.jobs(), 0u);
}

TEST(InvitationWindows, PicturesOfTheInvitationAndTheNotification)
{
    Windows f;
    auto invite = f.open<CDocumentCalendarInvitation>(f.store(meetingMail(0, QStringLiteral("Planning workshop"))));
    auto notify = f.open<CDocumentCalendarNotify>(f.store(meetingMail(4, QStringLiteral("Planning workshop moved"))));
    // Both windows share a base class, so one loop can handle them. The pointers here own nothing.
    const std::pair<CDocumentCalendarAnswerBase*, const char*> windows[] = {
        {invite.get(), "invitation_window"},
        {notify.get(), "notification_window"},
    };
    const QString dir = qorvelArtefactDir();
    // Saving a picture does not create missing folders, so the directory is made first.
    QDir().mkpath(dir);
    for (const auto& [w, name] : windows) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(w->window()->isVisible());
        w->window()->resize(800, 520);
        spinFor(50);  // the window lays itself out before the grab
        // Only the saving is checked. What the picture shows is for a person to judge.
        EXPECT_TRUE(w->window()->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")));
    }
}
