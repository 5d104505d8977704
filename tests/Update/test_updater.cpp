/*
 * Runs the update window against a stub client and a stub runner and checks its course: quit a
 * running client, install the package, start the client after a success, delete the package,
 * close. Both stubs write to one journal while the stepShown signal fills a list of texts, so work
 * and display are compared separately. Tests call start() and then wait for the close callback to
 * set a flag. Where the window must be examined during the installation, a promise holds the
 * runner. The last test starts the real program as a separate process.
 */
#include "Update/AppDialogUpdate.h"

#include "Common/Appearance.h"
#include "support/MaintenanceStubs.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace {

const QString kPrefix = QStringLiteral("/opt/qorvel-test-tree");

class UpdaterTest : public ::testing::Test
{
protected:
    UpdaterTest()
    {
        package = dir.filePath(QStringLiteral("client-update.pkg"));
        QFile f(package);
        // EXPECT and not ASSERT, because ASSERT returns from the function, which googletest does
        // not support in a constructor.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("package");
    }

    // The dialog starts its worker at once.
    void start(bool clientRunning, IPrivilegedRunner::Result result, std::function<void()> during = nullptr)
    {
        CAppDialogUpdate::Services s;
        s.client = std::make_unique<StubClient>(journal, clientRunning);
        auto runner = std::make_unique<StubRunner>(journal, std::move(result));
        // Has to be set before the runner is moved into the services, after which this function no
        // longer owns it.
        runner->during = std::move(during);
        s.runner = std::move(runner);
        s.script = QStringLiteral("/usr/share/qorvel/QorvelUpdateScript.sh");
        s.package = package;
        s.installPrefix = kPrefix;
        // Stands in for closing the program and is the sign the tests wait for.
        s.close = [this] { closed = true; };
        dialog = std::make_unique<CAppDialogUpdate>(std::move(s));
        // Connected before the window is shown, since tests compare the whole list of steps, the
        // first one included.
        QObject::connect(dialog.get(), &CAppDialogUpdate::stepShown, [this](const QString& t) { steps << t; });
        dialog->showWindow();
    }

    // The expected journal line: the script's name without its folder, then the package, then the
    // prefix. It is a method because the package's path differs for each test.
    QString run() const { return QStringLiteral("run QorvelUpdateScript.sh ") + package + u' ' + kPrefix; }

    QTemporaryDir dir;
    QString package;
    Journal journal;
    QStringList steps;
    bool closed = false;
    // Declared last and so destroyed first, while the journal, the steps and the flag its
    // callbacks write to still exist.
    std::unique_ptr<CAppDialogUpdate> dialog;
};

TEST_F(UpdaterTest, OnlyASucceededScriptStartsTheClientAgain)
{
    const QString quit = QStringLiteral("quit client"), startClient = QStringLiteral("start client");
    const struct
    {
        const char* name;
        bool running;
        IPrivilegedRunner::Result result;
        QStringList journal;
        // A client that was not running gives no quitting step, and a failed or refused run ends
        // the list at installing; there is no step for the failure itself.
        QStringList steps;
    } rows[] = {
        {"installed, client not running", false, StubRunner::succeeded(), {run(), startClient},
         {CAppDialogUpdate::stepInstalling(), CAppDialogUpdate::stepStarting()}},
        {"installed, client running", true, StubRunner::succeeded(), {quit, run(), startClient},
         {CAppDialogUpdate::stepQuitting(), CAppDialogUpdate::stepInstalling(), CAppDialogUpdate::stepStarting()}},
        {"script failed", true, StubRunner::failed(), {quit, run()},
         {CAppDialogUpdate::stepQuitting(), CAppDialogUpdate::stepInstalling()}},
        {"password request cancelled", false, StubRunner::refused(), {run()}, {CAppDialogUpdate::stepInstalling()}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        journal.clear();
        steps.clear();
        closed = false;
        // Every run deletes the package, and without one nothing would be installed, so it is made
        // again for each row.
        QFile f(package);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();

        start(r.running, r.result);
        ASSERT_TRUE(waitFor([&] { return closed; }));
        EXPECT_TRUE(dialog->isFinished());
        EXPECT_EQ(journal.lines(), r.journal);
        EXPECT_EQ(steps, r.steps);
        EXPECT_EQ(dialog->currentInfoLable()->text(), r.steps.last());
        // Installed or not, the package is of no use any more.
        EXPECT_FALSE(QFile::exists(package));
        dialog.reset();
    }
}

TEST_F(UpdaterTest, InstallationWaitsForTheClientsEndAndNotForAClosedWindow)
{
    start(true, StubRunner::succeeded());
    // The client's end comes from the event loop; nothing is installed before it.
    EXPECT_EQ(journal.lines(), QStringList{QStringLiteral("quit client")});
    // The window goes before the event loop has run, so the client's answer finds nobody to carry
    // on with the installation.
    dialog.reset();
    spinFor(50);
    EXPECT_EQ(journal.lines(), QStringList{QStringLiteral("quit client")});
    EXPECT_FALSE(closed);
    // The package is deleted only by a run that reaches its end; this one was broken off, so it
    // stays.
    EXPECT_TRUE(QFile::exists(package));
}

TEST_F(UpdaterTest, WithoutAPackageTheClientIsLeftAlone)
{
    // The client is reported as running, so an empty journal shows that the package is looked for
    // before the client is asked to quit.
    QFile::remove(package);
    start(true, StubRunner::succeeded());
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_TRUE(journal.lines().isEmpty());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(UpdaterTest, WindowShowsTheGermanTextsAndCannotBeCancelled)
{
    std::promise<void> release;
    // A shared future can be copied into the callback; std::function needs a callable that can be
    // copied, which a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    // Holds the runner until the promise is kept. The wait below still goes on meanwhile, so the
    // runner must be working on another thread than the window.
    start(false, StubRunner::succeeded(), [released] { released.wait(); });
    ASSERT_TRUE(waitFor([&] { return steps.contains(CAppDialogUpdate::stepInstalling()); }));

    EXPECT_EQ(dialog->window()->windowTitle(), QStringLiteral("qorvel® Client Setup"));
    EXPECT_EQ(dialog->infoLable()->text(), QStringLiteral("Ihr qorvel® Client wird aktualisiert."));
    EXPECT_TRUE(dialog->infoLable()->font().bold());
    EXPECT_EQ(dialog->waitTextLable()->text(), QStringLiteral("Bitte haben Sie etwas Geduld... "));
    QAbstractButton* cancel = dialog->getButton(DialogFlag::Cancel);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(dialog->getButton(DialogFlag::OK), nullptr);
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage.
    EXPECT_EQ(dialog->progressBar()->minimum(), 0);
    EXPECT_EQ(dialog->progressBar()->maximum(), 0);
    EXPECT_FALSE(closed);

    // Lets the held run end; only now may the window close.
    release.set_value();
    EXPECT_TRUE(waitFor([&] { return closed; }));
}

// The window while the package is installed, for a person to look at.
TEST_F(UpdaterTest, Screenshot)
{
    ProfileHome home;
    LoadLayoutInfo();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    start(true, StubRunner::succeeded(), [released] { released.wait(); });
    ASSERT_TRUE(waitFor([&] { return steps.contains(CAppDialogUpdate::stepInstalling()); }));
    // Grabbed while the runner is still held; after the release the window would move on to its
    // next step.
    const QImage shot = dialog->window()->grab().toImage();
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return closed; }));
    const QString out = qorvelArtefactDir();
    QDir().mkpath(out);
    EXPECT_TRUE(shot.save(out + QStringLiteral("/updater.png")));
}


// The program itself: without a package it leaves the client alone and ends by itself.
TEST(UpdaterProgram, EndsByItselfWithoutAPackage)
{
    QTemporaryDir cache;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A new, empty cache folder keeps whatever the user's own cache holds out of this run.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // Qt's offscreen platform needs no display, so the program can also run where there is no
    // desktop session.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(qorvelBinDir() + QStringLiteral("/qorvel-update"), {});
    // Also false when the program could not be started at all.
    ASSERT_TRUE(program.waitForFinished(30000)) << "the updater did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
