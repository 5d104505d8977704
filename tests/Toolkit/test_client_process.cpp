#include "Common/ClientProcess.h"

#include "WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Copies of a harmless program under names of their own, so that no real client is touched; the
// process id in the name keeps test runs side by side apart.
const QByteArray kTestClientName = "qvtest-client-" + QByteArray::number(QCoreApplication::applicationPid());
const QLatin1String kTestClient(kTestClientName);

struct Program
{
    QProcess process;
    bool start(const QString& folder, const QString& name)
    {
        const QString path = folder + u'/' + name;
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return false;
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

    control.quit();
    // The client may be gone before the wait starts; then there is nothing left to wait for.
    EXPECT_TRUE(client.process.waitForFinished(5000) || client.process.state() == QProcess::NotRunning);
    EXPECT_FALSE(control.isRunning());
    EXPECT_EQ(lookalike.process.state(), QProcess::Running);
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
