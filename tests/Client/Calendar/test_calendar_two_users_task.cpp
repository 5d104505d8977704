// A task request between two users, anna and bernd, each with a session of their own on one
// development server: anna assigns, bernd answers and reports from his own main view and task windows.
#include "Calendar/TwoUsersFixture.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/ClientEditorViews/TaskViewer.h"
#include "Client/ClientContentViews/TaskGrid.h"
#include "Client/MainViewPanes.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"

#include <QCheckBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace two_users_fixture;

namespace {

constexpr uint32_t kDeletedBits = 0xC00;

// bernd at his desk: his main view in a window of its own, his task list, and the task windows
// opening for him.
struct BerndsDesk
{
    TwoUsers& f;
    MainViewPaneFactories savedPanes = MainViewPaneFactories::installed();
    std::unique_ptr<QWidget> window;
    CMainClientView* view = nullptr;

    explicit BerndsDesk(TwoUsers& users) : f(users)
    {
        InstallTaskGrid();
        InstallTaskWindows([this] { return &f.bernd; });
    }
    ~BerndsDesk()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->findChild<CMessageViewTaskEditor*>())
                w->hide();
        window.reset();
        MainViewPaneFactories::installed() = savedPanes;
    }

    bool showFolder(const QString& path)
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CMainClientView(&f.bernd, window.get());
        layout->addWidget(view);
        view->setViewType(2);
        view->setLayoutType(1);
        view->setShowNavigator(true);
        view->setShowPreview(true);
        view->initializeContent();
        window->show();
        f.bernd.events().start(view);
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(path));
        return waitFor([&] { return view->folders().shownArchive().compare(path, Qt::CaseInsensitive) == 0; }, 10000) &&
               waitFor([&] { return f.bernd.events().registrationsSettled(); }, 10000);
    }
    CMessageGrid* taskList() const { return view ? view->subViewGrid()->taskList() : nullptr; }
    // The row of the task list whose subject ends with the text; -1 while there is none.
    int rowOf(const QString& subject) const
    {
        CMessageGrid* list = taskList();
        for (int i = 0; list && i < list->getItemCount(); ++i)
            if (const MessageRowPtr row = list->loadItem(i); row && row->isLoaded() && row->getText(1).endsWith(subject))
                return i;
        return -1;
    }
    // Opens the row's task with a double click, as bernd does; the task window it opened.
    CMessageViewTaskEditor* open(int row) const
    {
        CMessageGrid* list = taskList();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        CMessageViewTaskEditor* editor = nullptr;
        waitFor([&] { return (editor = openTaskEditor()) && !editor->taskDetailView()->subject()->text().isEmpty(); }, 20000);
        return editor;
    }
    static CMessageViewTaskEditor* openTaskEditor()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* editor = w->findChild<CMessageViewTaskEditor*>())
                    return editor;
        return nullptr;
    }
    // Types the percentage and saves and closes with the toolbar, as bernd does.
    static bool reportPercent(CMessageViewTaskEditor* editor, const QString& percent)
    {
        QLineEdit* field = editor->taskDetailView()->percent();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, percent);
        QTest::keyClick(field, Qt::Key_Return);
        auto* window = qobject_cast<CWindow*>(editor->window());
        auto* save = window ? qobject_cast<CToolbarItem*>(window->toolbarItem(QStringLiteral("DLG_TASKEDIT_SAVEANDCLOSE"), false)) : nullptr;
        if (!save || !save->view())
            return false;
        QTest::mouseClick(save->view(), Qt::LeftButton);
        return waitFor([] { return openTaskEditor() == nullptr; }, 20000);
    }
};

}  // namespace

// Road of a task request: anna assigns a task to bernd and keeps an updated copy; bernd accepts it
// from his in-box: the task is in his task list and anna's copy says he accepted. bernd reports 50 %
// and then completes it from his list: anna's copy follows each report, and she gets the reports.
TEST(CalendarTwoUsers, AnAssignedTaskIsAcceptedReportedOnAndCompletedWhileTheRequestersCopyFollows)
{
    TwoUsers f;
    BerndsDesk desk(f);
    const QString annaTasks = f.special(SpecialArchive::Tasks);
    const QString berndTasks = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("todo");
    const QString berndTrash = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("system\\trash");
    const QString subject = QStringLiteral("Budget review 2027");
    const auto tasksIn = [&](const QString& folder) {
        std::vector<TSendRec> out;
        for (const auto& [n, r] : f.records(folder))
            if (subjectOf(r).endsWith(subject) && (r.Status() & kDeletedBits) != kDeletedBits)
                out.push_back(r);
        return out;
    };
    const auto onlyTask = [&](const QString& folder) {
        const std::vector<TSendRec> found = tasksIn(folder);
        return found.size() == 1 ? std::optional<TSendRec>(found[0]) : std::nullopt;
    };

    // anna: New Task › Assign Task, to bernd, Send; "Keep an updated copy" stays checked.
    {
        CDocumentTask doc(f.s.account);
        bool opened = false;
        doc.startNewTask(QString(), true, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
        CMessageTaskDetailView* form = doc.editorView()->taskDetailView();
        EXPECT_TRUE(form->keepCopy()->isChecked());
        EXPECT_TRUE(form->sendStatus()->isChecked());
        auto* field = dynamic_cast<CContactTokenField*>(form->toField());
        ASSERT_NE(field, nullptr);
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("bernd"));
        QTest::keyClicks(form->subject(), subject);
        auto* body = qobject_cast<QTextEdit*>(doc.editorView()->body()->widget());
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, QStringLiteral("Figures by Friday"));
        std::optional<bool> sent;
        doc.editorView()->sendMessage([&sent](bool ok) { sent = ok; });
        ASSERT_TRUE(waitFor([&] { return sent.has_value(); }, 30000));
        ASSERT_TRUE(*sent);
        doc.finalizeDocument();
    }
    // bernd's request and anna's copy share the request's tracking id; the copy is hers, not received.
    std::optional<TSendRec> request;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& [n, r] : f.records(f.berndIn))
            if (r.Task().Request() && subjectOf(r).endsWith(subject))
                request = r;
        return request.has_value();
    }, 20000));
    EXPECT_NE(request->TrackingID(1), 0u);
    ASSERT_TRUE(waitFor([&] { return onlyTask(annaTasks).has_value(); }, 20000)) << tasksIn(annaTasks).size();
    {
        const TSendRec copy = *onlyTask(annaTasks);
        EXPECT_EQ(copy.TrackingID(0), request->TrackingID(0));
        EXPECT_EQ(copy.TrackingID(1), request->TrackingID(1));
        EXPECT_FALSE(IsReceived(copy));
        EXPECT_TRUE(copy.Task().Request());
        EXPECT_TRUE(copy.Task().KeepUpdatedCopy());
        EXPECT_FALSE(copy.Task().Accepted());
        // The copy is the task itself, under its own subject.
        EXPECT_EQ(subjectOf(copy), subject);
    }

    // bernd opens the request and accepts it at once ("send the answer now").
    {
        MessageViewerHost host;
        host.account = f.bernd.getApiAccount();
        auto* preview = new CMessageViewPreview;
        preview->setSession(&f.bernd);
        CDocumentTaskRead window(host, preview);
        bool shown = false;
        QObject::connect(preview, &CMessageViewPreview::itemShown, [&shown] { shown = true; });
        window.openTaskViewer(*request, f.berndIn);
        ASSERT_TRUE(waitFor([&] { return shown && preview->isIdle(); }, 10000));
        ModalLoop::answerNextWith([](QWidget* w) {
            if (auto* now = w->findChild<QRadioButton*>(QStringLiteral("mRadioCellAccept")))
                now->setChecked(true);
            QTest::keyClick(w, Qt::Key_Return);
        });
        std::optional<bool> given;
        QObject::connect(&preview->answers(), &CPreviewAnswers::answerFinished, [&given](bool ok) { given = ok; });
        preview->answers().onTaskAccept();
        ASSERT_TRUE(waitFor([&] { return given.has_value(); }, 20000));
        EXPECT_TRUE(*given);
        ModalLoop::clearAnswers();
    }
    // The task is bernd's own now: in his task folder, received from anna, accepted, to be opened in
    // the task editor; the answered request went to his trash.
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks).has_value(); }, 20000)) << tasksIn(berndTasks).size();
    {
        const TSendRec task = *onlyTask(berndTasks);
        EXPECT_TRUE(IsReceived(task));
        EXPECT_TRUE(task.Task().Accepted());
        EXPECT_EQ(task.Task().Command(), 7u);
        EXPECT_EQ(task.TrackingID(1), request->TrackingID(1));
        EXPECT_EQ(subjectOf(task), subject);
    }
    EXPECT_TRUE(waitFor([&] { return tasksIn(f.berndIn).empty() && tasksIn(berndTrash).size() == 1; }, 20000));
    // anna's copy says he accepted.
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks) && onlyTask(annaTasks)->Task().Accepted(); }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_ACCEPTED));

    // bernd's task list shows it; he opens it from there, types 50 % and saves.
    ASSERT_TRUE(desk.showFolder(berndTasks));
    ASSERT_TRUE(waitFor([&] { return desk.rowOf(subject) >= 0; }, 10000));
    CMessageViewTaskEditor* editor = desk.open(desk.rowOf(subject));
    ASSERT_NE(editor, nullptr);
    // The task brought anna's text along.
    auto* text = qobject_cast<QTextEdit*>(editor->body()->widget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(waitFor([&] { return text->toPlainText().contains(QStringLiteral("Figures by Friday")); }, 10000))
        << qPrintable(text->toPlainText());
    ASSERT_TRUE(BerndsDesk::reportPercent(editor, QStringLiteral("50")));
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks)->Task().PercentCompleted() == 50; }, 20000));
    EXPECT_EQ(onlyTask(berndTasks)->Task().Status(), unsigned(TASKSTATUS_IN_PROGRESS));
    EXPECT_EQ(onlyTask(berndTasks)->Task().Command(), 7u);
    // anna's copy follows the update report, which also reaches her in-box.
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks)->Task().PercentCompleted() == 50; }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Status(), unsigned(TASKSTATUS_IN_PROGRESS));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_UPDATE_REPORT));
    const auto reportsOf = [&](unsigned command) {
        size_t n = 0;
        for (const auto& [i, r] : f.records(f.annaIn))
            n += IsReceived(r) && r.Task().Command() == command && subjectOf(r).endsWith(subject);
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return reportsOf(TASKCMD_UPDATE_REPORT) == 1; }, 20000));

    // He opens it again (still his task, so the editor opens) and completes it: 100 %.
    ASSERT_TRUE(waitFor([&] { return desk.rowOf(subject) >= 0; }, 10000));
    editor = desk.open(desk.rowOf(subject));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->taskDetailView()->percent()->text(), QStringLiteral("50 %"));
    ASSERT_TRUE(BerndsDesk::reportPercent(editor, QStringLiteral("100")));
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks)->Task().Status() == TASKSTATUS_COMPLETED; }, 20000));
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks)->Task().Status() == TASKSTATUS_COMPLETED; }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().PercentCompleted(), 100u);
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_COMPLETION_REPORT));
    EXPECT_TRUE(waitFor([&] { return reportsOf(TASKCMD_COMPLETION_REPORT) == 1; }, 20000));
    // His list shows the task completed.
    ASSERT_TRUE(waitFor([&] {
        const int row = desk.rowOf(subject);
        return row >= 0 && desk.taskList()->loadItem(row)->data()->isCompletedTask();
    }, 10000));
    saveArtefact(*desk.window, QStringLiteral("task-two-users-bernd-list.png"));
}

// Escape in the recipient field of an appointment or a task window closes the window, as in its other
// fields (with nothing typed, without a question).
TEST(CalendarTwoUsers, EscapeInTheRecipientFieldClosesTheWindow)
{
    TwoUsers f;
    MainViewWindows::installed().startNewCalendar(f.annaCal, kMonday9, kMonday9 + kHour, AppointmentKind::Meeting, false);
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    auto* to = dynamic_cast<CContactTokenField*>(TwoUsers::openEditor()->calDetailView()->toField());
    ASSERT_NE(to, nullptr);
    to->editor()->setFocus();
    QTest::keyClick(to->editor(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return TwoUsers::openEditor() == nullptr; }, 10000));

    CDocumentTask doc(f.s.account);
    bool opened = false;
    doc.startNewTask(QString(), true, [&opened] { opened = true; });
    ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
    auto* field = dynamic_cast<CContactTokenField*>(doc.editorView()->taskDetailView()->toField());
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(doc.window()->isVisible());
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !doc.window() || !doc.window()->isVisible(); }, 10000));
}
