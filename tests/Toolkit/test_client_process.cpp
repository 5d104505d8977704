#include "Common/ClientProcess.h"

#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// Copies of a harmless program under names of their own, so that no real client is touched; the
// process id in the name keeps test runs side by side apart.
const QByteArray kTestClientName = "qvtest-client-" + QByteArray::number(QCoreApplication::applicationPid());
const QLatin1String kTestClient(kTestClientName);

struct Program
{
    QProcess process;
    // A program that ignores the termination signal stays until it is killed.
    bool start(const QString& folder, const QString& name, bool ignoresTerm = false)
    {
        const QString path = folder + u'/' + name;
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return false;
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An ignored signal stays ignored across exec.
        if (ignoresTerm)
            process.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        process.start(path, {QStringLiteral("60")});
        return process.waitForStarted();
    }
    ~Program()
    {
        process.kill();
        process.waitForFinished();
    }
};

TEST(ClientProcess, TheClientIsFoundByItsExecutableNameAndQuit)
{
    QTemporaryDir dir;
    ClientProcessControl control(kTestClient);
    EXPECT_FALSE(control.isRunning());

    // A program named like the client but not the client does not count.
    Program lookalike;
    ASSERT_TRUE(lookalike.start(dir.path(), QString::fromLatin1(kTestClientName + "-old")));
    EXPECT_FALSE(control.isRunning());

    Program client;
    ASSERT_TRUE(client.start(dir.path(), kTestClient));
    EXPECT_TRUE(control.isRunning());
    EXPECT_EQ(ClientProcess::runningProcesses(kTestClient), std::vector<pid_t>{pid_t(client.process.processId())});

    std::vector<bool> answers;
    bool returned = false;
    control.quit([&](bool ended) {
        // Answered from the event loop once quit() had returned, not from a loop inside it.
        EXPECT_TRUE(returned);
        answers.push_back(ended);
    });
    returned = true;
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(client.process.state(), QProcess::NotRunning);
    EXPECT_FALSE(control.isRunning());
    EXPECT_EQ(lookalike.process.state(), QProcess::Running);
    spinFor(50);
    EXPECT_EQ(answers.size(), 1u);
}

TEST(ClientProcess, AClientThatStaysIsReportedAfterTheLimit)
{
    QTemporaryDir dir;
    Program client;
    ASSERT_TRUE(client.start(dir.path(), kTestClient, true));
    ClientProcessControl control(kTestClient);
    control.setQuitWaitMs(300);
    std::vector<bool> answers;
    QElapsedTimer waited;
    waited.start();
    control.quit([&](bool ended) { answers.push_back(ended); });
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(client.process.state(), QProcess::Running);
}

TEST(ClientProcess, NoAnswerOnceTheControlIsGone)
{
    QTemporaryDir dir;
    Program client;
    ASSERT_TRUE(client.start(dir.path(), kTestClient, true));
    std::vector<bool> answers;
    {
        ClientProcessControl control(kTestClient);
        control.setQuitWaitMs(100);
        control.quit([&](bool ended) { answers.push_back(ended); });
    }
    spinFor(300);
    EXPECT_TRUE(answers.empty());

    // Nor is the control touched after an answer that ends it.
    auto control = std::make_unique<ClientProcessControl>(kTestClient);
    control->setQuitWaitMs(100);
    control->quit([&](bool ended) {
        answers.push_back(ended);
        control.reset();
    });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    spinFor(100);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(ClientProcess, UpdatePackageLivesInAPrivateFolder)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString folder = cache.path() + QStringLiteral("/qorvel/update");
    EXPECT_EQ(ClientProcess::updatePackagePath(), folder + QStringLiteral("/client-update.pkg"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Opened up by someone: closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(ClientProcess::updatePackageFolder(), folder);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link in its place is never followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_TRUE(ClientProcess::updatePackageFolder().isEmpty());
    EXPECT_TRUE(ClientProcess::updatePackagePath().isEmpty());
    qunsetenv("XDG_CACHE_HOME");
}

TEST(ClientProcess, ProgramsAreFoundBesideTheRunningOne)
{
    EXPECT_EQ(ClientProcess::executablePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/qorvel-client"));
    EXPECT_EQ(ClientProcess::installPrefix(), QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));
}

}  // namespace
