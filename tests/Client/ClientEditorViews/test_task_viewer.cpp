// The task-request viewer on the development server: closing a report's window moves the report to
// the trash while a request stays, an answer given at once ends the window; and a request from anna
// to bernd, accepted by bernd in his viewer, reaches anna as an answer. Pictures of the editor, the
// list and the viewer go to the artefact folder.
#include "AccountFixture.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/EditorBodyPane.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/ClientContentViews/TaskGrid.h"
#include "Client/ClientEditorViews/TaskViewer.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainViewWindows.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Copies at most TSendRec::kSize bytes, so a longer array cannot write past the record. A shorter
// one, such as the empty array store() falls back to, leaves the remaining bytes as they were.
TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

// Builds a received task mail from bernd to anna. Kind and extended type together mark it as a
// task; command and request are separate arguments, and the accepted and answer marks are derived
// from them, so a caller cannot combine those freely.
DevMail taskMail(unsigned command, bool request, const QString& subject)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EXTENDED);
    mail.record.set_ExtDocType(SR_EXT_TASK);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    TSRTaskRec w;
    w.setRequest(request);
    w.setCommand(command);
    // A report is about a task its sender accepted; a status report is also marked as an answer.
    w.setAccepted(!request);
    w.setAnswer(command == TASKCMD_STATUS_REPORT);
    w.setStatus(1);
    w.setPercentCompleted(50);
    mail.record.setTask(w);
    mail.subject = subject;
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.toAddress = QStringLiteral("anna@qorvel.example");
    mail.plainBody = QStringLiteral("Bitte bis Freitag");
    return mail;
}

void savePicture(QWidget* window, const char* name)
{
    spinFor(50);  // the window lays itself out before the grab
    const QImage image = window->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // QImage::save does not create folders, so the path is made first.
    QDir().mkpath(qorvelArtefactDir());
    // The platform name is part of the file name, which keeps pictures from different Qt platforms
    // side by side instead of overwriting each other.
    const QString file = qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name) + u'-'
                         + QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(image.save(file)) << qPrintable(file);
}

// Holds what a viewer test needs: a fixed zone, a profile folder, a logged-on session and a mail
// folder. Members are destroyed in reverse order, so the session ends while profile and zone are
// still in place. The host returned by host() calls back into this object, so a Viewers must be
// declared before the viewers opened from it.
struct Viewers
{
    LocalZoneScope zone{"CET"};
    ProfileHome home;
    SessionServer s;
    QString folder;
    std::vector<std::pair<int32_t, uint32_t>> deletes;  // record number, flags

    Viewers()
    {
        // The ASSERT macros return from the function they stand in, which a constructor does not
        // allow, so a failed logon is reported here and the set-up carries on.
        EXPECT_TRUE(s.logon());
        folder = s.makeFolder(QStringLiteral("in"));
    }
    TSendRec store(const DevMail& mail)
    {
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(stored);
        // The record is read back from the store instead of being taken from the mail, so it is
        // the stored form, with the number it was filed under. If storing failed, the expectation
        // above has already reported it and the number 0 is looked up.
        return recordOf(s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, stored ? stored->recno : 0)
                            .value_or(QByteArray()));
    }
    MessageViewerHost host()
    {
        MessageViewerHost h;
        h.account = s.account.getApiAccount();
        // The deletion is only noted down and reported as successful at once. The stored mail
        // stays in its folder, so tests check the request to delete and not its effect on the
        // store.
        h.deleteEntry = [this](const QString&, int32_t position, uint32_t flags, std::function<void(bool)> done) {
            deletes.emplace_back(position, flags);
            done(true);
        };
        h.queryDeleteEntry = [] { return false; };
        return h;
    }
    std::unique_ptr<CDocumentTaskRead> open(const TSendRec& r)
    {
        auto* pane = new CMessageViewPreview;
        pane->setSession(&s.account);
        auto w = std::make_unique<CDocumentTaskRead>(host(), pane);
        bool shown = false;
        QObject::connect(pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
        w->openTaskViewer(r, folder);
        // That the item was shown is not enough: the pane must also be idle, so that a test does
        // not close or answer while loading is still going on. After ten seconds the expectation
        // fails, but the viewer is returned all the same.
        EXPECT_TRUE(waitFor([&] { return shown && pane->isIdle(); }, 10000));
        return w;
    }
    // Counts what the server has received for sending. The tests compare it with zero to prove
    // that an action sent nothing.
    size_t jobs() { return s.ts.server().receivedJobs().size(); }
};

}  // namespace

TEST(TaskViewer, ClosingAReportMovesItToTheTrashWhileARequestStays)
{
    const struct
    {
        const char* name;
        unsigned command;
        bool request;
        bool deleted;
    } rows[] = {
        {"request", TASKCMD_REQUEST, true, false},
        {"status report", TASKCMD_STATUS_REPORT, false, true},
        {"update report", TASKCMD_UPDATE_REPORT, false, true},
        {"completion report", TASKCMD_COMPLETION_REPORT, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row starts with an empty list of deletions and a server without
        // jobs, so the counts below belong to this row alone.
        Viewers f;
        const TSendRec r = f.store(taskMail(row.command, row.request, QStringLiteral("Inventur")));
        // Declared after f and therefore destroyed before it, which matters because the viewer's
        // host refers to f.
        auto w = f.open(r);
        EXPECT_EQ(w->window()->windowTitle(), QStringLiteral("Inventur - qorvel® Client"));
        EXPECT_TRUE(w->window()->close());
        if (row.deleted) {
            // This has to be an ASSERT: the next lines index the list, which would be out of
            // bounds if nothing had been deleted.
            ASSERT_EQ(f.deletes.size(), 1u);
            EXPECT_EQ(f.deletes[0].first, int32_t(r.recno()));
            EXPECT_EQ(f.deletes[0].second, 2u);
        } else {
            EXPECT_TRUE(f.deletes.empty());
        }
        // Closing the window must not send anything to the other side, whether or not the mail was
        // moved.
        EXPECT_EQ(f.jobs(), 0u);
    }
}

TEST(TaskViewer, AnAnswerGivenAtOnceEndsTheWindowAndCancelKeepsIt)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "answer at once");
        Viewers f;
        auto w = f.open(f.store(taskMail(TASKCMD_REQUEST, true, QStringLiteral("Inventur"))));
        // The reply has three outcomes packed into an optional: no value means cancel, and false
        // means answer at once. It is installed before onTaskAccept(), which asks the question.
        w->pane()->questions().taskAnswer = [cancel](bool) -> std::optional<bool> {
            if (cancel)
                return std::nullopt;
            return false;
        };
        bool finished = false;
        QObject::connect(&w->pane()->answers(), &CPreviewAnswers::answerFinished, [&finished] { finished = true; });
        w->onTaskAccept();
        // The signal is expected after a cancel as well, so one wait serves both passes of the
        // loop.
        ASSERT_TRUE(waitFor([&] { return finished; }, 20000));
        // Cancel leaves no job and an open window; an answer leaves exactly one job and a closed
        // window.
        EXPECT_EQ(f.jobs(), cancel ? 0u : 1u);
        EXPECT_EQ(w->window()->isVisible(), cancel);
    }
}

TEST(TaskEndToEnd, AnnaAsksBerndBerndAcceptsAnnaSeesTheAnswer)
{
    Viewers f;
    // anna sends the request from the task editor.
    CDocumentTask editor(f.s.account);
    bool opened = false;
    editor.startNewTask(QString(), true, [&opened] { opened = true; });
    // The editor opens asynchronously and reports through the callback, so its view and form are
    // not touched before this wait has succeeded.
    ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
    CMessageViewTaskEditor* view = editor.editorView();
    CMessageTaskDetailView* form = view->taskDetailView();
    form->setToText(QStringLiteral("\"Bernd Kurz\" <bernd>"));
    form->subject()->setText(QStringLiteral("Quartalsbericht"));
    form->dueDate()->setSelectedDate(QDateTime(QDate(2027, 1, 15), QTime(0, 0)));
    form->dueTime()->setCurrentIndex(34);
    form->startDate()->setSelectedDate(QDateTime(QDate(2027, 1, 11), QTime(0, 0)));
    form->status()->setCurrentIndex(1);
    form->percent()->setText(QStringLiteral("25 %"));
    qobject_cast<QTextEdit*>(view->body()->widget())->insertPlainText(QStringLiteral("Zahlen aus dem Vertrieb einarbeiten."));
    // QTemporaryDir removes its folder when it is destroyed. Declared in the test body, it
    // outlives the sending, so the attached file can still be read then.
    QTemporaryDir dir;
    const QString figures = dir.filePath(QStringLiteral("umsatz.csv"));
    {
        // The inner block ends before the file is attached, which closes it and writes out its
        // buffer; otherwise the attachment could be picked up while still empty.
        QFile out(figures);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Monat;Umsatz\n");
    }
    view->bodyPane()->addAttachmentFiles({figures});
    ASSERT_EQ(view->attachmentList()->count(), 1u);
    editor.window()->resize(900, 600);
    savePicture(editor.window(), "task-editor");
    // The optional separates "not reported yet" from "reported as failed": the wait looks for a
    // value, and the check after it looks at the value itself.
    std::optional<bool> sent;
    view->sendMessage([&sent](bool ok) { sent = ok; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }, 30000));
    ASSERT_TRUE(*sent);

    // bernd finds it in his in-box and accepts it at once in the viewer.
    CAccount bernd;
    bernd.setServerPort(f.s.ts.port());
    std::optional<LogonMessage> message;
    ASSERT_TRUE(bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &message));
    const QString berndIn = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("in");
    // Reads bernd's folder straight from the server's store, so that the delivery is proved
    // without relying on his client.
    const auto received = f.s.store().records(f.s.store().localPath(berndIn).value_or(QString()), 34);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(recordOf(received[0].second).Task().Request());

    // A host of its own is needed because the one from Viewers carries anna's account, and the
    // answer has to be sent as bernd.
    MessageViewerHost host;
    host.account = bernd.getApiAccount();
    host.deleteEntry = [](const QString&, int32_t, uint32_t, std::function<void(bool)> done) { done(true); };
    auto* pane = new CMessageViewPreview;
    pane->setSession(&bernd);
    CDocumentTaskRead viewer(host, pane);
    bool shown = false;
    // Connected before the viewer is opened, so the signal is not missed even if the item is shown
    // during the call.
    QObject::connect(pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    viewer.openTaskViewer(recordOf(received[0].second), berndIn);
    ASSERT_TRUE(waitFor([&] { return shown && pane->isIdle(); }, 10000));
    viewer.window()->resize(900, 600);
    savePicture(viewer.window(), "task-viewer");
    pane->questions().taskAnswer = [](bool) -> std::optional<bool> { return false; };
    bool answered = false;
    QObject::connect(&pane->answers(), &CPreviewAnswers::answerFinished, [&answered] { answered = true; });
    viewer.onTaskAccept();
    ASSERT_TRUE(waitFor([&] { return answered; }, 20000));
    EXPECT_FALSE(viewer.window()->isVisible());

    // anna's in-box holds bernd's answer, which her task list shows.
    const QString annaIn = f.s.store().userFolder(SessionServer::kAnnaId) + QStringLiteral("in");
    const auto answers = f.s.store().records(f.s.store().localPath(annaIn).value_or(QString()), 34);
    ASSERT_EQ(answers.size(), 1u);
    const TSendRec answer = recordOf(answers[0].second);
    // The answer is recognised by the accepted mark and the command together. The status is a set
    // of bits, so the received bit is tested by masking and not by comparing the whole value.
    EXPECT_TRUE(answer.Task().Accepted());
    EXPECT_EQ(answer.Task().Command(), unsigned(TASKCMD_ACCEPTED));
    EXPECT_TRUE(answer.Status() & SR_STATUS_RECEIVED);

    InitializeMessageGridHeaderInformations();
    CTaskGrid grid;
    grid.setSession(&f.s.account);
    MessageListSettings settings;
    settings.userId = f.s.account.getUserID();
    grid.setSettings(settings);
    grid.resize(900, 300);
    grid.show();
    CArchiveTreeCtrlData node;
    node.setArchivePath(annaIn);
    grid.setArchive(node, 0, GridDisplayType::Tasks);
    // The order of the two conditions matters: row 0 is only asked for once the model has exactly
    // one row. A row can be counted before its contents have arrived, hence the second condition.
    ASSERT_TRUE(waitFor(
        [&] { return grid.gridModel()->rowCount() == 1 && grid.gridModel()->rowAt(0)->isLoaded(); }, 10000));
    // Compares with contains, so the subject must have survived the way to bernd and back, while
    // other text may stand around it in the cell.
    EXPECT_TRUE(grid.gridModel()->rowAt(0)->getText(1).contains(QStringLiteral("Quartalsbericht")));
    savePicture(&grid, "task-list");
    bernd.logoff();
}

// The toolbar's icon-only buttons of a received request, clicked as a user does: the status report
// opens the status report editor on the shown task, print prints it, and delete takes it out of its
// folder and ends the window.
TEST(TaskViewer, TheStatusReportPrintAndDeleteButtonsDoTheirWork)
{
    Viewers f;
    // The installed windows are shared by the whole process. A copy is kept here because the next
    // statement replaces one of the callbacks.
    const MainViewWindows saved = MainViewWindows::installed();
    std::vector<int32_t> reported, printed;
    MainViewWindows::installed().startEditorStatus = [&reported](const TSendRec& r, const QString&) {
        reported.push_back(int32_t(r.recno()));
    };
    const TSendRec request = f.store(taskMail(TASKCMD_REQUEST, true, QStringLiteral("Inventur")));
    auto* pane = new CMessageViewPreview;
    pane->setSession(&f.s.account);
    MessageViewerHost host = f.host();
    // Only the print callback is replaced; the rest still comes from the fixture, so deletions are
    // recorded in f.deletes. It is set before the host is handed to the viewer.
    host.print = [&printed](QWidget*, const TSendRec&, const QString&, int32_t recordNo) { printed.push_back(recordNo); };
    CDocumentTaskRead w(host, pane);
    bool shown = false;
    QObject::connect(pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    w.openTaskViewer(request, f.folder);
    ASSERT_TRUE(waitFor([&] { return shown && pane->isIdle(); }, 10000));

    auto* toolbar = w.window()->findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    // Finds the button by the identifier of its toolbar item and clicks the real widget, so a
    // hidden or disabled button shows up as such. An ASSERT in a lambda only leaves the lambda:
    // after a failed lookup the test goes on, and the checks that follow the click fail too.
    const auto click = [&](const char* identifier) {
        auto* action = qobject_cast<QAction*>(w.window()->toolbarItem(QString::fromLatin1(identifier), false));
        ASSERT_NE(action, nullptr) << identifier;
        QWidget* button = toolbar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << identifier;
        EXPECT_TRUE(button->isVisible()) << identifier;
        EXPECT_TRUE(button->isEnabled()) << identifier;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const int32_t n = int32_t(request.recno());
    click("DLG_TASKVIEW_STATUSREPORT");
    // Checked right after the click without waiting, so the status report, like the print below,
    // has to be started within the click itself. The vector comparison also rules out a second
    // call.
    EXPECT_EQ(reported, std::vector<int32_t>{n});
    click("DLG_TASKVIEW_PRINT");
    EXPECT_EQ(printed, std::vector<int32_t>{n});
    EXPECT_TRUE(f.deletes.empty());
    click("DLG_TASKVIEW_DELETE");
    // Deleting may take a few turns of the event loop, so the test waits for both effects: the
    // recorded deletion and the closed window.
    EXPECT_TRUE(waitFor([&] { return !f.deletes.empty() && !w.window()->isVisible(); }, 10000));
    // The expectation above does not stop the test when the wait runs out, so this guards the
    // access to the first element.
    ASSERT_FALSE(f.deletes.empty());
    EXPECT_EQ(f.deletes[0].first, n);
    EXPECT_EQ(f.jobs(), 0u);
    // The installed callback refers to the local vector reported, so it must not stay in place
    // once the test has returned.
    MainViewWindows::installed() = saved;
}
