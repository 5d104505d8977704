// The reading pane's answers on the development server: which meeting operations the question before
// closing sends, an outdated notice that sends nothing, and the attachments it opens and saves.
#include "AccountFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/ClientContentViews/PreviewAttachments.h"
#include "Client/MainViewWindows.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/Archives.h"
#include "DevServer/Jobs.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QToolBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Put on a record by notice() alone; the plain mails and the task requests of the other tests go
// without it.
constexpr uint32_t kAppointment = 0x10000000;

// A server session with a preview pane whose dialogs are replaced by lambdas. The usual order is
// store(), which puts a record into the folder, then show(), which loads it into the pane, then
// answer() or closeChecked(), which runs an action and waits for its signal. The gathered keys and
// the server log grow over the life of one fixture, so a test that compares them exactly needs a
// new AnswerPane for each case.
struct AnswerPane
{
    // Declared before the pane, so it is destroyed after it: the pane holds a pointer to this
    // session's account.
    SessionServer s;
    QString folder;
    CMessageViewPreview pane;
    QStringList asked;
    QStringList told;
    // Read when a question comes up, not when the fixture is built, so a test can set it any time
    // before the answer.
    bool sayYes = true;

    AnswerPane()
    {
        // An EXPECT because the fatal ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(s.logon());
        folder = s.makeFolder(QStringLiteral("in"));
        pane.resize(800, 600);
        pane.setSession(&s.account);
        // The key is recorded whatever the reply is, so refused questions show up in the list as
        // well.
        pane.questions().yes = [this](const QString& key) {
            asked << key;
            return sayYes;
        };
        pane.questions().tell = [this](const QString& key, const QString&) { told << key; };
        // The -1 is a chosen value and lets the answer go on; an empty optional would mean that
        // the reminder question was cancelled.
        pane.questions().reminder = [] { return std::optional<int32_t>(-1); };
    }
    // Writes the mail into the server's store and reads its record back, so the returned record
    // carries the number under which it was stored. If storing fails, a test failure is noted and
    // the lookup goes on with record number 0.
    TSendRec store(const DevMail& mail)
    {
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(stored);
        const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, stored ? stored->recno : 0);
        TSendRec r;
        // A missing or shorter record leaves the result as constructed; without the size check the
        // copy would read past the end of the bytes.
        if (bytes && bytes->size() >= int(TSendRec::kSize))
            std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        return r;
    }
    // Loads a stored record as a special item and returns once the pane has both announced it and
    // become idle, or after ten seconds with a failure noted.
    void show(CMessageViewPreview::Special kind, const TSendRec& r)
    {
        bool shown = false;
        // Connected before the preview starts, so a signal sent during the call itself is not
        // missed. The lambda writes to a local variable, which is why the connection is cut again
        // before returning.
        auto c = QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
        pane.startSpecialPreview(kind, r, folder, s.account.getApiAccount());
        EXPECT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, 10000));
        QObject::disconnect(c);
    }
    // Runs an answer and waits for its end: whether it went out (nullopt: it did not end).
    std::optional<bool> answer(void (CPreviewAnswers::*op)())
    {
        std::optional<bool> sent;
        // The connection comes first because an answer may end inside the call below, for example
        // when a question stops it at once.
        auto c = QObject::connect(&pane.answers(), &CPreviewAnswers::answerFinished, [&](bool s) { sent = s; });
        (pane.answers().*op)();
        // The result of the wait is dropped on purpose: on a timeout the optional is still empty.
        // An empty optional equals neither true nor false, so a test that expects "not sent" also
        // fails when the answer hangs.
        waitFor([&] { return sent.has_value(); }, 10000);
        QObject::disconnect(c);
        return sent;
    }
    // The question before closing, until the window may close.
    bool closeChecked()
    {
        bool checked = false;
        // Also connected ahead of the call, for the case that there is nothing to ask and the
        // signal comes immediately.
        auto c = QObject::connect(&pane.answers(), &CPreviewAnswers::closeChecked, [&] { checked = true; });
        pane.answers().beforeClose();
        waitFor([&] { return checked; }, 10000);
        QObject::disconnect(c);
        return checked;
    }
    // How many task commands the server applied.
    size_t taskCommands() const
    {
        // This method is const and so the server object is const here as well; the cast is needed
        // to call dataDir() on it.
        QFile log(QDir(const_cast<TestServer&>(s.ts).dataDir()).filePath(QStringLiteral("server.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // Counts over the whole log, thus since the server started. A caller that wants the
        // commands of one answer takes the number before it and compares afterwards.
        return size_t(QString::fromUtf8(log.readAll()).count(QRegularExpression(QStringLiteral("task command \\d+ applied"))));
    }
    // The meeting operations the server logged, by their flags, in order.
    QList<int> meetingOperations() const
    {
        QFile log(QDir(const_cast<TestServer&>(s.ts).dataDir()).filePath(QStringLiteral("server.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<int> flags;
        // Built once and reused, since this method is called again and again from a polling wait.
        // The captured group is the number: "meeting operation with flags 8" adds 8 to the list.
        static const QRegularExpression line(QStringLiteral("meeting operation with flags (\\d+)"));
        for (auto it = line.globalMatch(QString::fromUtf8(log.readAll())); it.hasNext();)
            flags << it.next().captured(1).toInt();
        return flags;
    }
};

// Builds a received meeting mail from Bernd to Anna. The command decides what kind it is: the
// tests pass 0 for an invitation, 4 for an update and 5 for a cancellation.
DevMail notice(unsigned command, bool oneOccurrence)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setFlags(kAppointment);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    TSRInviteRec invite{};
    invite.setInvRequest(1);
    invite.setInvCommand(command);
    mail.record.setInvite(invite);
    mail.subject = QStringLiteral("Planning workshop");
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.toAddress = QStringLiteral("anna@qorvel.example");
    mail.plainBody = QStringLiteral("Agenda");
    if (oneOccurrence) {
        QByteArray date(4, '\0');
        // The bytes are written in little-endian order whatever the host uses: 1,000,000 is
        // 0x000F4240 and becomes 40 42 0F 00. The presence of this property is what makes the
        // notice concern one occurrence; with it a confirmed cancellation sends operation 8,
        // without it operation 4.
        qToLittleEndian<int32_t>(1'000'000, date.data());
        mail.extraProperties[306] = DevProperty{4, date};
    }
    return mail;
}

}  // namespace

// Each row shows a notice, lets the window ask its question before closing and compares the
// question's key and the operations the server logged. A refused question must still let the
// window close, but with an empty list of operations.
TEST(PreviewAnswers, TheQuestionBeforeClosingSendsTheOperationsOfTheNotice)
{
    const QString cancelled = QStringLiteral("IDS_CALINV_DELETE_CANCELLED");
    const QString changed = QStringLiteral("IDS_CALENDAR_ACCEPT_CHANGES");
    const struct
    {
        const char* name;
        unsigned command;  // 4 update, 5 cancellation
        bool oneOccurrence;
        bool yes;
        QString asked;
        // The complete expected list, so a second or a wrong operation fails the row too.
        QList<int> operations;
    } rows[] = {
        {"cancelled occurrence", 5, true, true, cancelled, {8}},
        {"cancelled meeting", 5, false, true, cancelled, {4}},
        {"cancellation kept", 5, false, false, cancelled, {}},
        {"changed meeting", 4, false, true, changed, {3}},
        {"change refused", 4, false, false, changed, {}},
    };
    for (const auto& row : rows) {
        // A new server and pane for each row, because both the asked keys and the log are compared
        // as whole lists.
        AnswerPane f;
        f.sayYes = row.yes;
        f.show(CMessageViewPreview::Special::Notify, f.store(notice(row.command, row.oneOccurrence)));
        ASSERT_TRUE(f.pane.currentItem()) << row.name;
        EXPECT_TRUE(f.closeChecked()) << row.name;
        EXPECT_EQ(f.asked, QStringList{row.asked}) << row.name;
        // The log is polled for up to two seconds, so a line written shortly after the window was
        // allowed to close still counts.
        EXPECT_TRUE(waitFor([&] { return f.meetingOperations() == row.operations; }, 2000))
            << row.name << ": " << f.meetingOperations().size();
    }
}

// Shows an update, then changes the stored record behind the pane's back. The first answer
// discovers this and says so once; the answers after it end as "not sent" without a further
// message.
TEST(PreviewAnswers, AnOutdatedNoticeSendsNothingAndLaterAnswersSayNo)
{
    AnswerPane f;
    const TSendRec r = f.store(notice(4, false));
    f.show(CMessageViewPreview::Special::Notify, r);
    ASSERT_TRUE(f.pane.currentItem());
    // The organiser changed the meeting again: the server marks the stored record changed.
    TSendRec newer = r;
    // The bit is added to the existing status, so the stored record differs from the shown one in
    // nothing else. The pane still holds the record as it was before.
    newer.setStatus(uint16_t(r.Status() | 0x0400));
    // Written back under the same record number, which replaces the record the pane refers to. A
    // result of 0 or less counts as a failed write and ends the test here, as the rest would prove
    // nothing.
    ASSERT_GT(f.s.store().writeRecord(f.s.store().localPath(f.folder).value_or(QString()), 34, int32_t(r.recno()),
                                      QByteArray(reinterpret_cast<const char*>(newer.bytes()), int(TSendRec::kSize))),
              0);
    f.s.ts.drops().watch();
    // The expected false means that the answer ended without going out; a timeout would give an
    // empty optional and fail.
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarNotifyAccept), false);
    EXPECT_EQ(f.told, QStringList{QStringLiteral("IDS_INVITATION_OUTDATED")});
    EXPECT_TRUE(f.pane.answers().forceClose());
    EXPECT_TRUE(f.pane.answers().doNotDelete());
    // The first answer may talk to the server to find out that the notice is outdated, so the
    // count is taken after it. From here on it must not grow, which shows that the later answers
    // and the closing check rely on what is already known.
    const size_t afterCheck = f.s.ts.drops().seen().size();
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarNotifyDecline), false);
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarNotifyTentative), false);
    EXPECT_TRUE(f.closeChecked());
    EXPECT_EQ(f.s.ts.drops().seen().size(), afterCheck);
    EXPECT_TRUE(f.meetingOperations().isEmpty());
    // Three answers and a closing check were tried, yet the user was told a single time.
    EXPECT_EQ(f.told.size(), 1);
    // The closing check would normally ask whether to accept the changes; for an outdated notice
    // it lets the window close without that question.
    EXPECT_TRUE(f.asked.isEmpty());
}

// One counter serves both the overlap and the reminder question. It goes from 0 to 1 when
// accepting stops at the overlap, to 3 when the tentative answer passes the overlap and stops at
// the reminder, and stays at 3 for declining.
TEST(PreviewAnswers, DecliningAnInvitationAsksNothingFirst)
{
    AnswerPane f;
    int checks = 0;
    f.pane.questions().overlapAllows = [&](CApiMessageItem&) { ++checks; return false; };
    // An empty optional stands for a cancelled reminder question, in contrast to the fixture's -1,
    // which lets the answer proceed.
    f.pane.questions().reminder = [&] { ++checks; return std::optional<int32_t>(); };
    f.show(CMessageViewPreview::Special::Invite, f.store(notice(0, false)));
    ASSERT_TRUE(f.pane.currentItem());
    // Accepting stops at the overlap question; declining goes out without either question.
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarAccept), false);
    EXPECT_EQ(checks, 1);
    // The overlap now allows the answer, so the tentative reply gets as far as the reminder
    // question.
    f.pane.questions().overlapAllows = [&](CApiMessageItem&) { ++checks; return true; };
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarTentative), false);
    EXPECT_EQ(checks, 3);  // overlap, then the reminder was cancelled
    // Checks that declining comes to an end at all; whether it went out is left open here.
    EXPECT_TRUE(f.answer(&CPreviewAnswers::onCalendarDecline).has_value());
    EXPECT_EQ(checks, 3);
}

TEST(PreviewAnswers, AttachmentsAreOpenedFromAPrivateCopyAndSavedUnderPlainNames)
{
    AnswerPane f;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Files");
    mail.plainBody = QStringLiteral("see attached");
    // Taken literally, the first name would climb one folder up from wherever it is saved; the
    // second is an ordinary name for comparison.
    mail.attachments = {DevMailAttachment{QStringLiteral("../x"), QString(), QByteArray("escaped?"), 0, 0},
                        DevMailAttachment{QStringLiteral("notes.txt"), QString(), QByteArray("notes"), 0, 0}};
    const TSendRec r = f.store(mail);
    bool shown = false;
    QObject::connect(&f.pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    // An ordinary mail is no special kind, so the pane is started directly here instead of through
    // show(), with the same wait for the signal and for idleness.
    f.pane.startPreview(r, f.folder, f.s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return shown && f.pane.isIdle(); }, 10000));
    CAttachmentListView::Attachments all;
    f.pane.attachmentList()->getAttachments(all);
    ASSERT_EQ(all.size(), 2u);

    QString opened;
    f.pane.questions().openFile = [&](const QString& path) { opened = path; return true; };
    // Handed over in reverse order, with notes.txt first, and notes.txt is the one expected to
    // open.
    f.pane.attachments().onAttachmentsOpen({all[1], all[0]});
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(opened.startsWith(QDir::homePath()));
    QFile copy(opened);
    // The copy must still exist after openFile has returned, since a real program would read it
    // only later.
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("notes"));
    // Looks at the folder around the copy, not at the file: neither the group nor other users may
    // list it.
    EXPECT_EQ(QFileInfo(QFileInfo(opened).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // Saving both into a folder: "../x" lands inside it as "x", whatever name was typed.
    QTemporaryDir target;
    const QString inner = target.path() + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    // With several attachments, just the folder of the chosen path is used and each file keeps its
    // own cleaned name, so no file called "typed" may appear.
    f.pane.questions().savePath = [&](const QString&, const QString&) { return inner + QStringLiteral("/typed"); };
    f.pane.attachments().onAttachmentsSave(all);
    // There is no wait before these checks: the files have to be in place when onAttachmentsSave()
    // returns.
    EXPECT_TRUE(QFileInfo::exists(inner + QStringLiteral("/x")));
    EXPECT_TRUE(QFileInfo::exists(inner + QStringLiteral("/notes.txt")));
    // This is where "../x" would have ended up if it had been resolved from the inner folder.
    EXPECT_FALSE(QFileInfo::exists(target.path() + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(inner + QStringLiteral("/typed")));
    // One attachment goes to exactly the chosen name.
    f.pane.questions().savePath = [&](const QString&, const QString&) { return inner + QStringLiteral("/chosen.bin"); };
    // For a single attachment the chosen path counts in full and the attachment's own name, here
    // "../x", plays no part.
    f.pane.attachments().onAttachmentsSave({all[0]});
    QFile chosen(inner + QStringLiteral("/chosen.bin"));
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(chosen.readAll(), QByteArray("escaped?"));
}

// A double click on an attachment for which the desktop has no program says so, naming the file.
TEST(PreviewAnswers, AnAttachmentWithoutAProgramForItSaysSo)
{
    AnswerPane f;
    // A child widget counts as visible only when its parents are shown, and the clicks below need
    // a list that is laid out.
    f.pane.show();
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Report");
    mail.plainBody = QStringLiteral("see attached");
    mail.attachments = {DevMailAttachment{QStringLiteral("report.xyz"), QString(), QByteArray("data"), 0, 0}};
    const TSendRec r = f.store(mail);
    bool shown = false;
    QObject::connect(&f.pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    f.pane.startPreview(r, f.folder, f.s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return shown && f.pane.isIdle(); }, 10000));
    QString tried;
    QString named;
    f.pane.questions().openFile = [&](const QString& path) {
        tried = path;
        return false;
    };
    // Replaces the fixture's lambda, so it has to record the key itself; in addition it keeps the
    // argument, which should be the file name.
    f.pane.questions().tell = [&](const QString& key, const QString& argument) {
        f.told << key;
        named = argument;
    };
    // An optional, because the signal carries an empty path when nothing was opened: that must be
    // told apart from a signal that has not come yet.
    std::optional<QString> done;
    QObject::connect(&f.pane.attachments(), &CPreviewAttachments::attachmentOpened, [&](const QString& path) { done = path; });

    CAttachmentListView* list = f.pane.attachmentList();
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->model()->rowCount() == 1; }, 10000));
    // The rectangle of a row is given in coordinates of the viewport, so the clicks must go to the
    // viewport and not to the list itself.
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    // A plain click comes before the double click, as it does with a real mouse.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }, 10000));
    EXPECT_EQ(QFileInfo(tried).fileName(), QStringLiteral("report.xyz"));
    EXPECT_EQ(f.told, QStringList{QStringLiteral("IDS_NO_PROGRAM_FOR_FILE")});
    EXPECT_EQ(named, QStringLiteral("report.xyz"));
    EXPECT_TRUE(done->isEmpty());
}

// Files that can run, found by their content as well as by their name, are opened only after a
// question whose default answer saves them; other files open at once, also one whose name loses its
// leading dot on the way (".profile").
TEST(PreviewAnswers, AnAttachmentThatCanRunIsSavedByDefaultInsteadOfOpened)
{
    // Supplies the bytes of a real program for the row that calls itself a picture.
    QFile program(QStringLiteral("/bin/true"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // The notes.txt that starts with "#!" and the holiday.png that holds a program look harmless
    // by name, so a check of the extension alone would fail those rows. The last two rows guard
    // the other direction, a question where none is due.
    const struct
    {
        QString name;
        QByteArray bytes;
        bool asks;
    } rows[] = {
        {QStringLiteral("start.desktop"), "[Desktop Entry]\nType=Application\nName=Start\nExec=sh -c 'touch /tmp/ran'\n", true},
        {QStringLiteral("notes.txt"), "#!/bin/sh\ntouch /tmp/ran\n", true},
        {QStringLiteral("holiday.png"), program.readAll(), true},
        {QStringLiteral("tool.jar"), QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'), true},
        {QStringLiteral("letter.txt"), "Dear Anna,\nsee you on Monday.\n", false},
        {QStringLiteral(".profile"), "export PATH\n", false},
    };
    AnswerPane f;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Files");
    mail.plainBody = QStringLiteral("see attached");
    // Attached in the order of the table, because the loop below pairs all[i] with rows[i]; the
    // size check after loading keeps those indexes in range.
    for (const auto& row : rows)
        mail.attachments << DevMailAttachment{row.name, QString(), row.bytes, 0, 0};
    const TSendRec r = f.store(mail);
    bool shown = false;
    QObject::connect(&f.pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    f.pane.startPreview(r, f.folder, f.s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return shown && f.pane.isIdle(); }, 10000));
    CAttachmentListView::Attachments all;
    f.pane.attachmentList()->getAttachments(all);
    ASSERT_EQ(all.size(), std::size(rows));

    QStringList started;
    f.pane.questions().openFile = [&](const QString& path) {
        started << path;
        return true;
    };
    QTemporaryDir target;
    QString chosen;
    // Remembers the path it hands out, so a non-empty value shows that saving was chosen. For
    // holiday.png the file is saved-holiday.png in the temporary folder.
    f.pane.questions().savePath = [&](const QString&, const QString& name) {
        chosen = target.filePath(QStringLiteral("saved-") + name);
        return chosen;
    };
    std::optional<QString> done;
    QObject::connect(&f.pane.attachments(), &CPreviewAttachments::attachmentOpened, [&](const QString& path) { done = path; });
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        // One pane serves all rows, so the traces of the previous row have to go before the next
        // one starts.
        started.clear();
        chosen.clear();
        done.reset();
        QString question;
        // Has to be registered before the attachment is opened, as the question runs its own loop
        // inside that step. It reads the text of the box and then presses Return, which takes the
        // default button instead of naming one; that way the test notices if the default changes.
        ModalLoop::answerNextWith([&](QWidget* window) {
            if (auto* box = window->findChild<CMessageBoxView*>())
                question = box->textView()->text();
            QTest::keyClick(window, Qt::Key_Return);
        });
        f.pane.attachments().onAttachmentsOpen({all[i]});
        ASSERT_TRUE(waitFor([&] { return done.has_value(); }, 10000)) << row.name.toStdString();
        EXPECT_TRUE(f.told.isEmpty()) << row.name.toStdString() << " was reported as not opened";
        // After a failure the list is emptied, so one reported file does not make the following
        // rows fail as well.
        f.told.clear();
        if (row.asks) {
            EXPECT_TRUE(question.contains(row.name)) << question.toStdString();
            EXPECT_TRUE(started.isEmpty()) << row.name.toStdString();
            // Saving instead of opening still ends with the signal, but with an empty path.
            EXPECT_TRUE(done->isEmpty());
            QFile saved(chosen);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << row.name.toStdString();
            EXPECT_EQ(saved.readAll(), row.bytes) << row.name.toStdString();
        } else {
            // The prepared reply must still be waiting, which proves that no question came up.
            // Removing it matters too: it refers to locals of this pass and would otherwise answer
            // a question in a later row.
            EXPECT_TRUE(ModalLoop::clearAnswers()) << row.name.toStdString() << " was asked for";
            ASSERT_EQ(started.size(), 1) << row.name.toStdString();
            // Compares the content and not the name, since ".profile" is opened under a name
            // without its dot.
            QFile opened(started.front());
            ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
            EXPECT_EQ(opened.readAll(), row.bytes);
            EXPECT_TRUE(chosen.isEmpty());
        }
    }

    // No opens it anyway; Cancel does neither.
    for (const int answer : {int(DialogResult::No), int(DialogResult::Cancel)}) {
        started.clear();
        chosen.clear();
        done.reset();
        ModalLoop::answerNext(answer);
        f.pane.attachments().onAttachmentsOpen({all[0]});
        ASSERT_TRUE(waitFor([&] { return done.has_value(); }, 10000));
        EXPECT_EQ(started.size(), answer == DialogResult::No ? 1 : 0);
        EXPECT_TRUE(chosen.isEmpty());
    }
}

// Puts the answer buttons and a Close button on a toolbar, shows an item and counts what is left.
// Close belongs to no answer and must survive in each row.
TEST(PreviewAnswers, AnswerButtonsStayOnlyWhereTheItemCanTakeAnswers)
{
    const QStringList notifyButtons = CMessagePreviewCalendarNotifyDetailView::answerButtonIdentifiers();
    const QStringList taskButtons = {QStringLiteral("DLG_TASKVIEW_ACCEPT"), QStringLiteral("DLG_TASKVIEW_DECLINE")};
    DevMail task;
    task.record.setKind(SR_KIND_EXTENDED);
    task.record.set_ExtDocType(0x40);
    task.subject = QStringLiteral("Offer");
    // Copied from the request, so the two task rows differ in the task field alone.
    DevMail report = task;
    report.record.bytes()[97] = 128;  // only the status-report bit of the task field
    const struct
    {
        const char* name;
        CMessageViewPreview::Special kind;
        DevMail mail;
        bool kept;
    } rows[] = {
        {"changed meeting", CMessageViewPreview::Special::Notify, notice(4, false), true},
        {"cancelled meeting", CMessageViewPreview::Special::Notify, notice(5, false), false},
        {"task request", CMessageViewPreview::Special::Task, task, true},
        {"task report", CMessageViewPreview::Special::Task, report, false},
    };
    for (const auto& row : rows) {
        AnswerPane f;
        QMainWindow window;
        auto* bar = window.addToolBar(QStringLiteral("answers"));
        const QStringList names = row.kind == CMessageViewPreview::Special::Notify ? notifyButtons : taskButtons;
        // The object name is set as well as the text, since the buttons are identified by it.
        for (const QString& name : names)
            bar->addAction(name)->setObjectName(name);
        bar->addAction(QStringLiteral("Close"))->setObjectName(QStringLiteral("close"));
        f.pane.setParent(&window);
        window.setCentralWidget(&f.pane);
        // The toolbar has to be filled and the pane placed in the window before this, because
        // showing the item is what removes the unsuitable buttons.
        f.show(row.kind, f.store(row.mail));
        // For a task request that is two answers plus Close, so 3; for a report or a cancelled
        // meeting just Close, so 1.
        EXPECT_EQ(bar->actions().size(), row.kept ? names.size() + 1 : 1) << row.name;
        EXPECT_EQ(bar->actions().last()->objectName(), QStringLiteral("close")) << row.name;
        // The conversion to std::string makes this compare the text; two plain character pointers
        // would be compared by address.
        EXPECT_EQ(f.pane.answers().isReport(), row.name == std::string("task report")) << row.name;
        // The window is destroyed before the fixture and would delete its central widget, yet the
        // pane is a member of the fixture. It must be taken out first, and as the checks above are
        // EXPECTs, this is reached after a failed check too.
        window.takeCentralWidget();
        f.pane.setParent(nullptr);
    }
}

TEST(PreviewAnswers, TextWrittenIntoAnInvitationGoesWithTheAnswer)
{
    AnswerPane f;
    f.show(CMessageViewPreview::Special::Invite, f.store(notice(0, false)));
    ASSERT_TRUE(f.pane.currentItem());
    // Both the content view and the editor inside it may be missing, so each is checked before
    // use.
    auto* body = f.pane.contentView() ? f.pane.contentView()->findChild<QTextEdit*>() : nullptr;
    ASSERT_TRUE(body);
    ASSERT_FALSE(body->isReadOnly());
    // Without this the typed words could land in front of "Agenda" instead of behind it, and the
    // joined text looked for below would not be found.
    body->moveCursor(QTextCursor::End);
    QTest::keyClicks(body, QStringLiteral(" - I bring the slides"));
    EXPECT_EQ(f.answer(&CPreviewAnswers::onCalendarAccept), true);
    // Also protects the next line: back() on an empty list is undefined.
    ASSERT_TRUE(waitFor([&] { return !f.s.ts.server().receivedJobs().empty(); }, 10000));
    const DevReceivedJob job = f.s.ts.server().receivedJobs().back();
    EXPECT_TRUE(job.content.contains("Agenda - I bring the slides")) << job.content.constData();
    EXPECT_FALSE(f.pane.answers().doNotDelete());
}

// Runs each task answer against the three replies to the task question: answer now, edit first or
// cancel. An answer given at once reaches the server as a task command, while editing first hands
// the record to the task editor with flags 2 for accepting and 4 for declining.
TEST(PreviewAnswers, TaskAnswersGoToTheServerOrToTheTaskEditor)
{
    DevMail request;
    request.record.setKind(SR_KIND_EXTENDED);
    request.record.set_ExtDocType(0x40);
    request.record.setStatus(SR_STATUS_RECEIVED);
    request.fromAddress = QStringLiteral("bernd@qorvel.example");
    request.toAddress = QStringLiteral("anna@qorvel.example");
    request.subject = QStringLiteral("Write the offer");
    request.plainBody = QStringLiteral("By Friday");
    const struct
    {
        const char* name;
        void (CPreviewAnswers::*op)();
        // In the "assign" row a question would be cancelled by this empty value. The row still
        // expects success, so assigning must not ask.
        std::optional<bool> editFirst;  // the task question's answer; nullopt: Cancel
        std::optional<bool> sent;
        std::optional<uint32_t> editorFlags;  // the task editor opened with these
        bool commandLogged;                   // the server applied a task command of the answer
    } rows[] = {
        {"accept", &CPreviewAnswers::onTaskAccept, false, true, std::nullopt, true},
        {"decline", &CPreviewAnswers::onTaskDecline, false, true, std::nullopt, true},
        {"accept after editing", &CPreviewAnswers::onTaskAccept, true, true, 2u, false},
        {"decline after editing", &CPreviewAnswers::onTaskDecline, true, true, 4u, false},
        {"accept cancelled", &CPreviewAnswers::onTaskAccept, std::nullopt, false, std::nullopt, false},
        {"assign", &CPreviewAnswers::onTaskAssign, std::nullopt, true, 1u, false},
    };
    MainViewWindows& windows = MainViewWindows::installed();
    // The window hooks are shared beyond this test, so a copy is kept and put back after the loop.
    const MainViewWindows saved = windows;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AnswerPane f;
        std::optional<uint32_t> editorFlags;
        TSendRec editorRecord;
        windows.startTaskEditor = [&](const TSendRec& r, const QString&, uint32_t flags) {
            editorFlags = flags;
            editorRecord = r;
        };
        f.pane.questions().taskAnswer = [&](bool) { return row.editFirst; };
        const TSendRec r = f.store(request);
        f.show(CMessageViewPreview::Special::Task, r);
        ASSERT_TRUE(f.pane.currentItem());
        // Taken after the item is shown, so commands logged up to that point do not count for the
        // answer.
        const size_t logged = f.taskCommands();
        // For an answer that opens the editor, true means that the step was carried through, not
        // that a command reached the server.
        EXPECT_EQ(f.answer(row.op), row.sent);
        EXPECT_EQ(editorFlags, row.editorFlags);
        if (editorFlags) {
            EXPECT_EQ(editorRecord.recno(), r.recno());
        }
        // Editing first keeps the item for the editor; a given answer lets the window delete it.
        EXPECT_EQ(f.pane.answers().doNotDelete(), editorFlags.has_value());
        if (row.commandLogged)
            EXPECT_TRUE(waitFor([&] { return f.taskCommands() > logged; }, 5000));
        else
            EXPECT_EQ(f.taskCommands(), logged);
    }
    // The hook set in the last pass refers to variables that no longer exist, so it must not stay
    // installed.
    windows = saved;
}

// A request answered at once leaves its folder (to the trash) once the whole answer went out; an
// answer whose task command the server refuses keeps the request.
TEST(PreviewAnswers, AnAnsweredTaskRequestLeavesItsFolderOnlyWhenTheAnswerWentOut)
{
    const struct
    {
        const char* name;
        void (CPreviewAnswers::*op)();
        bool refused;  // the stored request no longer matches the item the answer names
    } rows[] = {
        {"accept", &CPreviewAnswers::onTaskAccept, false},
        {"decline", &CPreviewAnswers::onTaskDecline, false},
        {"accept refused", &CPreviewAnswers::onTaskAccept, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AnswerPane f;
        // The server moves records into the user's trash folder, which the demo data lacks.
        const QString user = f.s.store().userFolder(SessionServer::kAnnaId);
        // The order counts: the trash is created inside "system", whose local path can be looked
        // up only once it exists.
        DevArchives::createArchive(f.s.store(), f.s.store().localPath(user).value_or(QString()), QStringLiteral("system"));
        DevArchives::createArchive(f.s.store(), f.s.store().localPath(user + QStringLiteral("system")).value_or(QString()),
                                   QStringLiteral("trash"));
        DevMail request;
        request.record.setKind(SR_KIND_EXTENDED);
        request.record.set_ExtDocType(0x40);
        request.record.setStatus(SR_STATUS_RECEIVED);
        TSRTaskRec word;
        word.setRequest(1);
        word.setCommand(TASKCMD_REQUEST);
        request.record.setTask(word);
        // From outside: no report goes to a requester, so only the stored request takes the command.
        request.fromAddress = QStringLiteral("chef@elsewhere.example");
        request.subject = QStringLiteral("Inventory");
        const TSendRec r = f.store(request);
        // False means answering at once without the editor, the case in which the request should
        // leave its folder.
        f.pane.questions().taskAnswer = [](bool) -> std::optional<bool> { return false; };
        f.show(CMessageViewPreview::Special::Task, r);
        ASSERT_TRUE(f.pane.currentItem());
        const QString local = f.s.store().localPath(f.folder).value_or(QString());
        // Done after the item is shown: the pane keeps the old identity while the stored record
        // gets another, so the server finds no match and refuses the command.
        if (row.refused) {
            std::optional<QByteArray> stored = f.s.store().readRecord(local, 34, int32_t(r.recno()));
            ASSERT_TRUE(stored);
            // The doubled backslash puts one real backslash in front of the digits; a single one
            // would start an octal escape.
            ASSERT_TRUE(DevArchives::setTagText(*stored, 3, QByteArrayLiteral("elsewhere\\00000099")));
            // Getting the same number back shows that the record was replaced in place and not
            // added as a new one.
            ASSERT_EQ(f.s.store().writeRecord(local, 34, int32_t(r.recno()), *stored), int32_t(r.recno()));
        }
        EXPECT_EQ(f.answer(row.op), !row.refused);
        // Read without waiting, so the request must have left the folder by the time the answer
        // reports its end.
        const auto left = f.s.store().records(local, 34);
        const bool kept = std::any_of(left.begin(), left.end(), [&r](const auto& e) { return e.first == int32_t(r.recno()); });
        EXPECT_EQ(kept, row.refused);
    }
}

TEST(PreviewAnswers, TheStatusReportOpensAnEditorForTheShownTask)
{
    AnswerPane f;
    MainViewWindows& windows = MainViewWindows::installed();
    const MainViewWindows saved = windows;
    QStringList opened;
    windows.startEditorStatus = [&](const TSendRec& r, const QString& path) {
        // Record number and folder go into one string, so the single comparison below checks both,
        // and also that the editor was opened exactly once.
        opened << QStringLiteral("%1 %2").arg(r.recno()).arg(path);
    };
    // Called before an item is shown: with no task to report on, no editor may open.
    f.pane.answers().onTaskSendStatus();
    EXPECT_TRUE(opened.isEmpty());
    DevMail task;
    task.record.setKind(SR_KIND_EXTENDED);
    task.record.set_ExtDocType(0x40);
    task.subject = QStringLiteral("Offer");
    const TSendRec r = f.store(task);
    f.show(CMessageViewPreview::Special::Task, r);
    f.pane.answers().onTaskSendStatus();
    EXPECT_EQ(opened, QStringList{QStringLiteral("%1 %2").arg(r.recno()).arg(f.folder)});
    windows = saved;
}
