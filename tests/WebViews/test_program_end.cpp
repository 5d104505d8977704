// The program's end with open documents that hold unsaved text, against the development server: File
// > Quit asks the composer, the appointment and the task window in turn, and the first Cancel keeps
// the program and what is still open; a termination signal saves the composer's draft and the
// changed appointment on the server without a question and ends the program.
#include "Client/AccountFixture.h"
#include "Client/ServerGate.h"
#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/ApplicationEnd.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/Composer/MessageEditorWindow.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainViewWindows.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "DevServer/DemoData.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/ComposerBodyText.h"
#include "WebViews/WebWait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <set>

namespace {

QString recordSubject(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    return subject;
}

// The client logged on as anna to a server with the demo folders, with a composer, an appointment
// and a task window open, each with a typed subject.
struct OpenDocuments
{
    ProfileHome home;
    SessionServer s;
    std::unique_ptr<CApplicationDelegate> app = std::make_unique<CApplicationDelegate>();
    QPointer<CDocumentEditor> composer;
    // Closed documents go by themselves.
    QPointer<CDocumentCalendar> appointment;
    QPointer<CDocumentTask> task;

    OpenDocuments()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QStringLiteral("anna"), QStringLiteral("s3cret"),
                      0, QDateTime(), true, 0, QString::number(s.ts.port()), false, true, false, 0, 0, 0, 0, 0, QString());
        Settings::setLastServer(&p);
        app->setDefaultServerPort(s.ts.port());
        app->applicationWillFinishLaunching();
        EXPECT_TRUE(app->applicationDidFinishLaunching());
        InstallMessageComposer([this] { return app->getAccount(); });
    }
    ~OpenDocuments()
    {
        InstallMessageComposer({});
        ModalLoop::clearAnswers();
        // The windows the end did not close go before the session they use.
        delete appointment.data();
        delete task.data();
        delete composer.data();
        // The program's end asked the application's run to end; with none running, the request
        // stays and every later wait of the test program would end at once. A run takes it.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        QCoreApplication::exec();
    }
    CAccount& account() { return *app->getAccount(); }

    void openAll()
    {
        for (const SpecialArchive f : {SpecialArchive::Drafts, SpecialArchive::Calendar, SpecialArchive::Tasks})
            folders[f] = account().specialArchive(f);
        MainViewWindows::installed().startEditorNew(0, QString());
        composer = qobject_cast<CDocumentEditor*>(app->documents().findOpenDialogByClass(CDocumentEditor::staticMetaObject));
        ASSERT_TRUE(composer);
        auto* view = dynamic_cast<CMessageViewEditor*>(composer->editorView());
        ASSERT_NE(view, nullptr);
        bool ready = false;
        QObject::connect(view, &CMessageViewEditor::contentReady, [&ready] { ready = true; });
        ASSERT_TRUE(waitFor([&] { return ready; }, kWebWaitMs));
        QLineEdit* subject = view->detailView()->subjectBox()->lineEdit();
        subject->setFocus();
        QTest::keyClicks(subject, QStringLiteral("Unsent words"));

        // 2027-01-11 09:00 server time.
        constexpr int32_t start = 1799658000;
        appointment = new CDocumentCalendar(account());
        bool opened = false;
        appointment->startNewCalendar(QString(), start, start + 3600, 0, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, kWebWaitMs));
        QLineEdit* what = appointment->editorView()->calDetailView()->subject();
        what->setFocus();
        QTest::keyClicks(what, QStringLiteral("Unsaved meeting"));

        task = new CDocumentTask(account());
        opened = false;
        task->startNewTask(QString(), false, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, kWebWaitMs));
        QLineEdit* todo = task->editorView()->taskDetailView()->subject();
        todo->setFocus();
        QTest::keyClicks(todo, QStringLiteral("Unsaved task"));
    }
    static bool shows(CDocument* document) { return document && document->window() && document->window()->isVisible(); }
    // The folders' paths, read while the session is there (the end logs it off).
    std::map<SpecialArchive, QString> folders;
    std::vector<QString> subjectsIn(SpecialArchive folder)
    {
        std::vector<QString> out;
        const QString path = folders[folder];
        for (const auto& [recno, bytes] : s.store().records(s.store().localPath(path).value_or(QString()), 34))
            out.push_back(recordSubject(bytes));
        return out;
    }
};

// Answers the next close question: which window asked and with what, then the answer.
void answerQuestion(std::vector<QString>& asked, int code)
{
    ModalLoop::answerNextWith([&asked, code](QWidget* window) {
        const auto* text = window->findChild<CMessageTextView*>();
        asked.push_back(text ? text->text() : window->windowTitle());
        ModalLoop::stop(window, code);
    });
}

// A new mail's composer, opened from the main view: the one that was not open before.
CMessageViewEditor* openNewComposer()
{
    const auto composers = [] {
        std::set<CMessageViewEditor*> all;
        for (QWidget* w : QApplication::topLevelWidgets())
            for (CMessageViewEditor* c : w->findChildren<CMessageViewEditor*>())
                all.insert(c);
        return all;
    };
    const std::set<CMessageViewEditor*> before = composers();
    MainViewWindows::installed().startEditorNew(0, QString());
    for (CMessageViewEditor* c : composers())
        if (!before.count(c))
            return c;
    return nullptr;
}

}  // namespace

TEST(ProgramEnd, QuitAsksEveryOpenDocumentAndTheFirstCancelKeepsTheProgram)
{
    OpenDocuments d;
    ASSERT_NO_FATAL_FAILURE(d.openAll());
    const QString askDraft = StringCustom::newWithResourceKey(QStringLiteral("IDS_ASKDRAFT"));
    const QString askSave = StringCustom::newWithResourceKey(QStringLiteral("IDS_CHANGESSAVE"));

    // Cancel at the composer: nothing closes, nothing else is asked.
    std::vector<QString> asked;
    answerQuestion(asked, DialogResult::Cancel);
    EXPECT_FALSE(d.app->end().requestTerminate());
    EXPECT_EQ(asked, std::vector<QString>{askDraft});
    EXPECT_TRUE(OpenDocuments::shows(d.composer) && OpenDocuments::shows(d.appointment) && OpenDocuments::shows(d.task));
    EXPECT_TRUE(d.account().isConnected());
    EXPECT_FALSE(d.app->end().isEnding());
    QDir().mkpath(qorvelArtefactDir());
    d.appointment->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/program_end_kept_appointment.png"));

    // No for the composer and the appointment, Cancel at the task: those two went, the task stays.
    asked.clear();
    answerQuestion(asked, DialogResult::No);
    answerQuestion(asked, DialogResult::No);
    answerQuestion(asked, DialogResult::Cancel);
    EXPECT_FALSE(d.app->end().requestTerminate());
    EXPECT_EQ(asked, (std::vector<QString>{askDraft, askSave, askSave}));
    EXPECT_FALSE(OpenDocuments::shows(d.composer));
    EXPECT_FALSE(OpenDocuments::shows(d.appointment));
    EXPECT_TRUE(OpenDocuments::shows(d.task));
    EXPECT_TRUE(d.account().isConnected());

    // Now the task agrees, and the program ends; nothing was saved.
    asked.clear();
    answerQuestion(asked, DialogResult::No);
    EXPECT_TRUE(d.app->end().requestTerminate());
    EXPECT_EQ(asked, std::vector<QString>{askSave});
    EXPECT_TRUE(d.app->end().isTerminated());
    EXPECT_FALSE(d.account().isConnected());
    EXPECT_TRUE(d.subjectsIn(SpecialArchive::Drafts).empty());
}

TEST(ProgramEnd, AYesSavesTheDraftFirstAndTheEndFollowsOnceItIsStored)
{
    OpenDocuments d;
    ASSERT_NO_FATAL_FAILURE(d.openAll());
    std::vector<QString> asked;
    answerQuestion(asked, DialogResult::OK);
    answerQuestion(asked, DialogResult::No);
    answerQuestion(asked, DialogResult::No);
    // The draft is on its way: the end waits for it.
    EXPECT_FALSE(d.app->end().requestTerminate());
    EXPECT_TRUE(d.app->end().isEnding());
    ASSERT_TRUE(waitFor([&] { return d.app->end().isTerminated(); }, kWebWaitMs));
    EXPECT_EQ(asked.size(), 3u);
    // The server took the draft's job before the end; it files it into the drafts by itself.
    const std::vector<QString> draft{QStringLiteral("Unsent words")};
    EXPECT_TRUE(waitFor([&] { return d.subjectsIn(SpecialArchive::Drafts) == draft; }, 10000));
}

TEST(ProgramEnd, ATerminationSignalKeepsTheDraftAndTheChangesWithoutAQuestion)
{
    OpenDocuments d;
    ASSERT_NO_FATAL_FAILURE(d.openAll());
    const size_t calendarBefore = d.subjectsIn(SpecialArchive::Calendar).size();
    d.app->end().installEndSignals();
    std::vector<QString> asked;
    answerQuestion(asked, DialogResult::Cancel);
    ::raise(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return d.app->end().isTerminated(); }, kWebWaitMs));
    EXPECT_TRUE(asked.empty()) << qPrintable(asked.front());
    EXPECT_TRUE(ModalLoop::clearAnswers());
    EXPECT_FALSE(d.account().isConnected());
    const std::vector<QString> draft{QStringLiteral("Unsent words")};
    EXPECT_TRUE(waitFor([&] { return d.subjectsIn(SpecialArchive::Drafts) == draft; }, 10000));
    const std::vector<QString> calendar = d.subjectsIn(SpecialArchive::Calendar);
    EXPECT_EQ(calendar.size(), calendarBefore + 1);
    EXPECT_NE(std::find(calendar.begin(), calendar.end(), QStringLiteral("Unsaved meeting")), calendar.end());
    const std::vector<QString> tasks = d.subjectsIn(SpecialArchive::Tasks);
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), QStringLiteral("Unsaved task")), tasks.end());
}

TEST(ProgramEnd, ATerminationSignalWhileAQuestionShowsStillKeepsTheChanges)
{
    OpenDocuments d;
    ASSERT_NO_FATAL_FAILURE(d.openAll());
    d.app->end().installEndSignals();
    std::vector<QString> asked;
    answerQuestion(asked, DialogResult::No);  // the composer's draft is not wanted
    // The appointment's question is open when the desktop session ends.
    ModalLoop::answerNextWith([&asked](QWidget* window) {
        const auto* text = window->findChild<CMessageTextView*>();
        asked.push_back(text ? text->text() : window->windowTitle());
        ::raise(SIGTERM);
    });
    d.app->end().requestTerminate();
    ASSERT_TRUE(waitFor([&] { return d.app->end().isTerminated(); }, kWebWaitMs));
    const QString askDraft = StringCustom::newWithResourceKey(QStringLiteral("IDS_ASKDRAFT"));
    const QString askSave = StringCustom::newWithResourceKey(QStringLiteral("IDS_CHANGESSAVE"));
    EXPECT_EQ(asked, (std::vector<QString>{askDraft, askSave}));
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(d.subjectsIn(SpecialArchive::Drafts).empty());
    const std::vector<QString> calendar = d.subjectsIn(SpecialArchive::Calendar);
    EXPECT_NE(std::find(calendar.begin(), calendar.end(), QStringLiteral("Unsaved meeting")), calendar.end());
    const std::vector<QString> tasks = d.subjectsIn(SpecialArchive::Tasks);
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), QStringLiteral("Unsaved task")), tasks.end());
}

// A new mail's body takes the writer's words at once, also while the server holds its template back:
// the template that comes late fills a body nobody wrote in and leaves a written one as it is.
TEST(ProgramEnd, ANewMailsBodyTakesWordsWhileTheServerHoldsItsTemplate)
{
    OpenDocuments d;
    const auto gate = ServerGate::install(d.s.ts.server(), op::ReadSysRecord, false);
    std::map<CMessageViewEditor*, bool> ready;
    const auto open = [&]() -> CMessageViewEditor* {
        CMessageViewEditor* c = openNewComposer();
        if (c)
            QObject::connect(c, &CMessageViewEditor::contentReady, [&ready, c] { ready[c] = true; });
        return c;
    };
    const auto plain = [](CMessageViewEditor* c) { return composerBodyText(*c); };
    CMessageViewEditor* written = open();
    CMessageViewEditor* untouched = open();
    ASSERT_TRUE(written && untouched && written != untouched);
    ASSERT_TRUE(waitFor([&] { return ready[written] && ready[untouched]; }, 5000)) << "the bodies waited for the server";
    EXPECT_GT(gate->held.load(), 0);

    ASSERT_TRUE(typeIntoComposerBody(*written, QStringLiteral("Meine eigenen Worte")));

    gate->release();
    EXPECT_TRUE(waitFor([&] { return plain(untouched).contains(QLatin1String("Sent with Qorvel")); }, kWebWaitMs))
        << plain(untouched).toStdString();
    spinFor(300);
    const QString kept = plain(written);
    EXPECT_TRUE(kept.contains(QLatin1String("Meine eigenen Worte"))) << kept.toStdString();
    EXPECT_FALSE(kept.contains(QLatin1String("Sent with Qorvel"))) << kept.toStdString();
}

// A template that comes while the empty body is still going in (the server answered just after the
// wait) takes that body's place once it is in, rather than being dropped.
TEST(ProgramEnd, ATemplateThatComesWhileTheEmptyBodyGoesInTakesItsPlace)
{
    OpenDocuments d;
    const auto gate = ServerGate::install(d.s.ts.server(), op::ReadSysRecord, false);
    QElapsedTimer opened;
    opened.start();
    CMessageViewEditor* composer = openNewComposer();
    ASSERT_NE(composer, nullptr);
    bool ready = false;
    QObject::connect(composer, &CMessageViewEditor::contentReady, [&ready] { ready = true; });
    // Shortly before the body stops waiting for the template, the gate opens as the empty body starts
    // to go in: the answer comes while it loads.
    spinFor(int(std::max<qint64>(0, 400 - opened.elapsed())));
    ASSERT_FALSE(ready) << "the body did not wait for its template";
    const QList<QWebEnginePage*> pages = composer->findChildren<QWebEnginePage*>();
    ASSERT_FALSE(pages.isEmpty());
    for (QWebEnginePage* page : pages)
        QObject::connect(page, &QWebEnginePage::loadStarted, [gate] { gate->release(); });
    ASSERT_TRUE(waitFor([&] { return ready; }, 5000));
    EXPECT_GT(gate->held.load(), 0);
    EXPECT_TRUE(waitFor([&] { return composerBodyText(*composer).contains(QLatin1String("Sent with Qorvel")); }, kWebWaitMs))
        << composerBodyText(*composer).toStdString();
}
