#include "Platform/PrivilegedRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// An argument a shell would split or run: it must reach the script as it is.
const QString kNasty = QStringLiteral("/tmp/a b'; touch /tmp/pwned; echo \"$HOME\"");

TEST(PrivilegedRunner, ScriptAndArgumentsTravelAsAnArgumentVector)
{
    const QString script = QStringLiteral("/usr/share/qorvel/s.sh");
    EXPECT_EQ(PkexecRunner::commandLine(script, {kNasty, QStringLiteral("/opt")}, true),
              QStringList({QStringLiteral("/bin/sh"), script, kNasty, QStringLiteral("/opt")}));
    EXPECT_EQ(PkexecRunner::commandLine(script, {kNasty}, false),
              QStringList({QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/bin/sh"), script, kNasty}));
}

// As root the runner runs the script itself; elsewhere it would ask for a password.
TEST(PrivilegedRunner, RootRunsTheScriptAndReportsItsStatus)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root; otherwise pkexec would ask for a password";
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.sh"));
    const QString out = dir.filePath(QStringLiteral("arguments"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$1\"\necho done\nexit \"$2\"\n");
    }
    PkexecRunner runner;
    const auto ok = runner.runScript(script, {out, QStringLiteral("0"), kNasty});
    EXPECT_TRUE(ok.succeeded);
    EXPECT_FALSE(ok.refused);
    EXPECT_EQ(ok.output.trimmed(), QStringLiteral("done"));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split(u'\n')[2], kNasty);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pwned")));

    const auto failed = runner.runScript(script, {out, QStringLiteral("3")});
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_FALSE(failed.refused);

    EXPECT_FALSE(runner.runScript(dir.filePath(QStringLiteral("missing.sh")), {}).succeeded);
}

TEST(PrivilegedRunner, AScriptThatDoesNotEndIsEndedAtTheLimitAndReportedAsFailed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root; otherwise pkexec would ask for a password";
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hang.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("echo started\nexec sleep 60\n");
    }
    PkexecRunner runner;
    runner.setLimitMs(300);
    const auto result = runner.runScript(script, {});
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.refused);
    EXPECT_TRUE(result.output.contains(QStringLiteral("not finished within the limit"))) << result.output.toStdString();
}

}  // namespace
