/*
 * Drives the uninstall window through its buttons and checks the order of the work: quit the
 * client, run the script, show the finished view. The fixture gives a stub client and a stub
 * runner to a TaskManager, and that to the dialog; both stubs write to one journal, so their calls
 * can be compared as a list of lines. Answers arrive from the event loop, so a test clicks and
 * then waits with finished() before it looks at the result. Questions to the user are answered in
 * advance through ModalLoop. One test uses the real runner with a small shell script.
 */
#include "Uninstaller/UninstallDialogController.h"

#include "Common/Appearance.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/ToolbarImage.h"
#include "Platform/ResourceTable.h"
#include "support/MaintenanceStubs.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("/opt/qorvel-test-tree");
// The journal line expected for one run: the script's file name without its folder, then the
// prefix as its only argument.
const QString kRun = QStringLiteral("run uninstallQorvel.sh /opt/qorvel-test-tree");

QString text(const char* key)
{
    return UninstallDialogController::text(key);
}

// Opening for writing empties an existing file and fails on a folder. A failed ASSERT leaves only
// this function; the calling test goes on, with the failure recorded.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class UninstallerTest : public ::testing::Test
{
protected:
    // Builds a fresh window over stubs and shows it. It can be called again within one test, as
    // the table test does for each row.
    void make(bool clientRunning, IPrivilegedRunner::Result result, const QString& script = QString())
    {
        ASSERT_TRUE(desktop.isValid());
        // Only missing items are made. That brings back what an earlier row's run deleted, and it
        // lets a test put a folder named Qorvel.qz there beforehand, which touch could not open.
        for (const char* item : {"Qorvel.qz", "qorvel®", "Letter.odt"})
            if (!QFileInfo::exists(desktop.filePath(QString::fromUtf8(item))))
                touch(desktop.filePath(QString::fromUtf8(item)));
        // The plain pointer is taken before ownership moves on to the task and then the dialog. It
        // may be used only until that dialog is destroyed.
        auto stubRunner = std::make_unique<StubRunner>(journal, std::move(result));
        runner = stubRunner.get();
        auto task = std::make_unique<TaskManager>(std::make_unique<StubClient>(journal, clientRunning), std::move(stubRunner));
        // The task deletes files by name from this folder, so it must point at the temporary one
        // and not at the desktop of whoever runs the tests.
        task->setDesktopFolder(desktop.path());
        task->setInstallPrefix(kPrefix);
        task->setFinishPauseMs(0);
        if (!script.isEmpty())
            task->setScriptPath(script);
        dialog = std::make_unique<UninstallDialogController>(std::move(task));
        // Records the status instead of ending the process, which would take the test program with
        // it.
        dialog->setExitAction([this](int status) { exits.push_back(status); });
        dialog->showWindow();
    }
    // Runs after each test of the fixture and fails it if clearAnswers reports anything, so a test
    // has to use up the answers it queues.
    void TearDown() override { EXPECT_FALSE(ModalLoop::clearAnswers()); }

    QAbstractButton* start() const { return dialog->getButton(DialogFlag::OK); }
    // The script's end reaches the window from the event loop.
    bool finished() const
    {
        // Returns as soon as the title changes, or false after five seconds. Success and failure
        // share this title; only the description tells them apart.
        return QTest::qWaitFor([&] { return dialog->titleTextLabel()->text() == text("UFINISHED"); }, 5000);
    }
    QAbstractButton* cancel() const { return dialog->getButton(DialogFlag::Cancel); }

    // Also used after a declined question, to show that the window is back where it began, with
    // both buttons usable.
    void expectStartView()
    {
        EXPECT_EQ(dialog->titleTextLabel()->text(), text("UINIT_F"));
        EXPECT_EQ(dialog->descriptionTextLabel()->text(), text("UINIT_INFO_F"));
        EXPECT_TRUE(start()->isVisible());
        EXPECT_EQ(start()->text(), text("NEXT_STEP"));
        EXPECT_EQ(cancel()->text(), text("CANCEL"));
        EXPECT_TRUE(cancel()->isEnabled());
        EXPECT_FALSE(dialog->progressBar()->isVisible());
        EXPECT_FALSE(dialog->endTextLabel()->isVisible());
    }

    QTemporaryDir desktop;
    // Members are destroyed in reverse order, so the journal outlives the dialog and the stubs in
    // it that write here.
    Journal journal;
    StubRunner* runner = nullptr;
    std::unique_ptr<UninstallDialogController> dialog;
    std::vector<int> exits;
};

TEST_F(UninstallerTest, SuccessAndFailureShowTheirViewsAfterTheClientWasQuit)
{
    const struct
    {
        const char* name;
        IPrivilegedRunner::Result result;
        const char* description;
        // The bar's last value: 10 while the client is quitting, 30 while the script runs, 100
        // after success. A failed or refused run never gets past 30.
        int progress;
    } rows[] = {
        {"succeeded", StubRunner::succeeded(), "UFINISHED_INFO_F", 100},
        {"script failed", StubRunner::failed(), "UFINISHED_FAILED", 30},
        {"password request cancelled", StubRunner::refused(), "UFINISHED_FAILED", 30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        journal.clear();
        exits.clear();
        make(false, r.result);
        expectStartView();
        EXPECT_EQ(dialog->window()->windowTitle(), text("UNINSTALLER"));

        // What the window shows while the script runs.
        bool checkedDuring = false;
        // Called by the stub runner in the middle of its run. The flag proves that it was called
        // at all; without it, the expectations inside could be skipped unnoticed.
        runner->during = [&] {
            checkedDuring = true;
            EXPECT_FALSE(start()->isVisible());
            EXPECT_FALSE(cancel()->isEnabled());
            EXPECT_EQ(cancel()->text(), text("CANCEL"));
            EXPECT_TRUE(dialog->progressBar()->isVisible());
            EXPECT_EQ(dialog->progressBar()->value(), 30);
            EXPECT_EQ(dialog->descriptionTextLabel()->text(), text("UUNINST_INFO_F"));
        };
        QTest::mouseClick(start(), Qt::LeftButton);
        // The client's end is answered from the event loop: the script waits for it.
        EXPECT_EQ(journal.lines(), QStringList{QStringLiteral("quit client")});
        EXPECT_FALSE(checkedDuring);
        EXPECT_EQ(dialog->progressBar()->value(), 10);
        EXPECT_FALSE(cancel()->isEnabled());
        ASSERT_TRUE(finished());
        EXPECT_TRUE(checkedDuring);

        // The client is quit before the script runs; no question while it was not running.
        EXPECT_EQ(journal.lines(), QStringList({QStringLiteral("quit client"), kRun}));
        // Holds in all three rows: the two desktop items go even when the script failed or the
        // rights were refused, while the unrelated letter stays.
        EXPECT_FALSE(QFile::exists(desktop.filePath(QStringLiteral("Qorvel.qz"))));
        EXPECT_FALSE(QFile::exists(desktop.filePath(QStringLiteral("qorvel®"))));
        EXPECT_TRUE(QFile::exists(desktop.filePath(QStringLiteral("Letter.odt"))));

        EXPECT_EQ(dialog->titleTextLabel()->text(), text("UFINISHED"));
        EXPECT_EQ(dialog->descriptionTextLabel()->text(), text(r.description));
        EXPECT_TRUE(dialog->endTextLabel()->isVisible());
        EXPECT_EQ(dialog->endTextLabel()->text(), text("UFINISHED_INFO2_F"));
        EXPECT_FALSE(dialog->progressBar()->isVisible());
        // The bar is hidden by now but keeps its value, which shows how far the run came.
        EXPECT_EQ(dialog->progressBar()->value(), r.progress);
        EXPECT_EQ(cancel()->text(), text("COMPLETE"));
        EXPECT_TRUE(cancel()->isEnabled());
        EXPECT_TRUE(dialog->window()->isVisible());
        EXPECT_TRUE(exits.empty());

        // The one button left ends the program, without a question.
        QTest::mouseClick(cancel(), Qt::LeftButton);
        // The status is 0 in the failed rows too; the failure is reported only by the window's
        // text.
        EXPECT_EQ(exits, std::vector<int>{0});
        dialog.reset();
    }
}

TEST_F(UninstallerTest, RunningClientIsQuitOnlyAfterTheUserAgrees)
{
    make(true, StubRunner::succeeded());
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    ModalLoop::answerNext(DialogResult::Cancel);
    QTest::mouseClick(start(), Qt::LeftButton);
    // Declining must leave the client untouched, so the same window can be started a second time
    // below.
    EXPECT_TRUE(journal.lines().isEmpty());
    expectStartView();

    ModalLoop::answerNext(DialogResult::OK);
    QTest::mouseClick(start(), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(journal.lines(), QStringList({QStringLiteral("quit client"), kRun}));
    EXPECT_EQ(dialog->descriptionTextLabel()->text(), text("UFINISHED_INFO_F"));
}

TEST_F(UninstallerTest, AWindowClosedWhileTheClientQuitsRunsNoScript)
{
    make(true, StubRunner::succeeded());
    ModalLoop::answerNext(DialogResult::OK);
    QTest::mouseClick(start(), Qt::LeftButton);
    // Destroys the window between the request to quit and its answer, the only gap in which the
    // script has not started yet.
    dialog.reset();
    // Lets the event loop deliver a late answer; without this wait the check would pass even if
    // the answer still started the script.
    QTest::qWait(50);
    EXPECT_EQ(journal.lines(), QStringList{QStringLiteral("quit client")});
}

TEST_F(UninstallerTest, CancelOnTheStartViewAsksBeforeItEndsTheProgram)
{
    make(false, StubRunner::succeeded());
    ModalLoop::answerNext(DialogResult::Cancel);
    QTest::mouseClick(cancel(), Qt::LeftButton);
    EXPECT_TRUE(exits.empty());
    expectStartView();

    // Escape clicks Cancel as well.
    ModalLoop::answerNext(DialogResult::OK);
    // The key event goes straight to the window, so the test does not depend on which window has
    // the keyboard focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog->window(), &escape);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(journal.lines().isEmpty());
}

TEST_F(UninstallerTest, MissingScriptFailsWithoutAskingForRights)
{
    // The stub runner would report success, so the failure seen below can come only from the
    // script not being there. The journal has no run line: the runner was never asked, although
    // the client had already been quit.
    make(false, StubRunner::succeeded(), desktop.filePath(QStringLiteral("no-such-script.sh")));
    QTest::mouseClick(start(), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(journal.lines(), QStringList{QStringLiteral("quit client")});
    EXPECT_EQ(dialog->descriptionTextLabel()->text(), text("UFINISHED_FAILED"));
}

TEST_F(UninstallerTest, DesktopFolderOfTheSameNameStays)
{
    // Made before make(), which then leaves the name alone. The note inside would be lost if the
    // folder were removed with its contents, and the ordinary file beside it must still go.
    ASSERT_TRUE(QDir(desktop.path()).mkdir(QStringLiteral("Qorvel.qz")));
    touch(desktop.filePath(QStringLiteral("Qorvel.qz/notes.txt")));
    make(false, StubRunner::succeeded());
    QTest::mouseClick(start(), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(QFile::exists(desktop.filePath(QStringLiteral("Qorvel.qz/notes.txt"))));
    EXPECT_FALSE(QFile::exists(desktop.filePath(QStringLiteral("qorvel®"))));
}

TEST(UninstallerTexts, EveryKeyHasAText)
{
    for (const QString& key : UninstallDialogController::textKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(ResourceTable::lookup(key).isEmpty());
    }
}

// The start view and the finished view, for a person to look at.
TEST_F(UninstallerTest, Screenshot)
{
    // The look a new user gets: the program's default theme and surface.
    ProfileHome home;
    LoadLayoutInfo();
    CImageToolbar::setImageFolder(qorvelBinDir() + QStringLiteral("/../share/qorvel/images"));
    make(false, StubRunner::succeeded());
    // Taken before the click, since the same window later turns into the finished view.
    const QImage before = dialog->window()->grab().toImage();
    QTest::mouseClick(start(), Qt::LeftButton);
    ASSERT_TRUE(finished());
    const QImage after = dialog->window()->grab().toImage();
    CImageToolbar::setImageFolder(QString());

    // Leaves a margin of 10 pixels around and between the pictures: two views 400 wide give 830,
    // with the second one starting at 420.
    QImage both(before.width() + after.width() + 30, std::max(before.height(), after.height()) + 20,
                QImage::Format_ARGB32_Premultiplied);
    both.fill(QColor(90, 90, 90));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&both);
        p.drawImage(10, 10, before);
        p.drawImage(before.width() + 20, 10, after);
    }
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    EXPECT_TRUE(both.save(dir + QStringLiteral("/uninstaller.png")));
}


// The real privilege helper on the main thread (root only: elsewhere it would ask for a password).
// The script runs while the window's own event loop goes on: the task answers only once it ended.
TEST(UninstallerRunner, TaskRunsTheScriptThroughTheRealRunnerWithoutWaitingForIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("uninstall.sh"));
    const QString marker = dir.filePath(QStringLiteral("ran"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script and the test signal each other with files in the prefix: ran says it has
        // started, go lets it end, and fail makes it end with 4 instead of 0.
        f.write("touch \"$1/ran\"\nwhile [ ! -e \"$1/go\" ]; do sleep 0.02; done\n[ -e \"$1/fail\" ] && exit 4\nexit 0\n");
    }
    Journal journal;
    TaskManager task(std::make_unique<StubClient>(journal, false), std::make_unique<PkexecRunner>());
    task.setScriptPath(script);
    task.setInstallPrefix(dir.path());
    std::vector<bool> answers;
    task.DoUninstall([&](bool succeeded) { answers.push_back(succeeded); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
    // Keeps the event loop turning while the script is held, to give a premature answer the chance
    // to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(answers.empty()) << "answered before the script ended";
    touch(dir.filePath(QStringLiteral("go")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 5000));
    EXPECT_EQ(answers, std::vector<bool>{true});

    // The file go is still there, so this second run does not wait. It ends with 4, and the same
    // task must answer again, this time with false.
    touch(dir.filePath(QStringLiteral("fail")));
    task.DoUninstall([&](bool succeeded) { answers.push_back(succeeded); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 5000));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
