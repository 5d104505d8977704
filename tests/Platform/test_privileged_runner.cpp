/*
 * Checks how the runner starts a shell script with root's rights: the argument vector it builds,
 * the blocking runScript, and startScript, which answers through a callback. The tests write small
 * scripts into a temporary folder, run them and compare output, exit status and the succeeded and
 * refused flags. Those that run a script skip themselves without root. startScript needs an
 * application object and a turning event loop, and its runner has to live until the answer has
 * come, because destroying the runner ends the script unanswered.
 */
#include "Platform/PrivilegedRunner.h"
#include "Toolkit/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <unistd.h>

namespace {

// An argument a shell would split or run: it must reach the script as it is.
const QString kNasty = QStringLiteral("/tmp/a b'; touch /tmp/pwned; echo \"$HOME\"");

TEST(PrivilegedRunner, ScriptAndArgumentsTravelAsAnArgumentVector)
{
    const QString script = QStringLiteral("/usr/share/qorvel/s.sh");
    // With true the shell is started directly, with false pkexec is put in front. Either way an
    // argument stays one list element, whatever blanks or quotes it holds.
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
        // The inner scope closes the file, which writes its buffered text out before the shell
        // reads it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes its arguments, one to a line, into the file named by the first, prints "done" and
        // exits with the second as its status.
        f.write("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$1\"\necho done\nexit \"$2\"\n");
    }
    PkexecRunner runner;
    const auto ok = runner.runScript(script, {out, QStringLiteral("0"), kNasty});
    EXPECT_TRUE(ok.succeeded);
    EXPECT_FALSE(ok.refused);
    EXPECT_EQ(ok.output.trimmed(), QStringLiteral("done"));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The lines are the arguments in order: the output path, "0", then the nasty one at index 2.
    // It has no line break of its own, so it must fill exactly that line.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split(u'\n')[2], kNasty);
    // This file would appear if a shell had run the "touch" inside the argument.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pwned")));

    const auto failed = runner.runScript(script, {out, QStringLiteral("3")});
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.exitStatus, 3);
    // A script that ran and failed is told apart from one that was refused.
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
        // exec turns the shell into sleep, so the process the runner ends is the one that sleeps;
        // a child of the shell could live on and hold the output open.
        f.write("echo started\nexec sleep 60\n");
    }
    PkexecRunner runner;
    runner.setLimitMs(300);
    const auto result = runner.runScript(script, {});
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.refused);
    EXPECT_TRUE(result.output.contains(QStringLiteral("not finished within the limit"))) << result.output.toStdString();
}

// Started scripts answer through the event loop; an application object is made once, when first needed.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they have to last as long as the
    // application object; hence they are static too.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TEST(PrivilegedRunner, AStartedScriptAnswersLaterAndARunnerThatGoesEndsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root; otherwise pkexec would ask for a password";
    ensureApplication();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.sh"));
    // The script writes its process number here. exec keeps that number, so it also names the
    // later sleep.
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // "hang" keeps running, as the same process, until it is ended.
        f.write("echo started\necho $$ > \"$2\"\n[ \"$1\" = hang ] && exec sleep 60\nexit \"$1\"\n");
    }
    std::optional<IPrivilegedRunner::Result> got;
    // Writes into a local by reference; that local is declared before the runner and therefore
    // outlives it.
    const auto keep = [&](const IPrivilegedRunner::Result& r) { got = r; };
    auto runner = std::make_unique<PkexecRunner>();

    runner->startScript(script, {QStringLiteral("3"), pidFile}, keep);
    // The answer must not arrive before startScript has returned, so callers need not expect to be
    // called back in the middle of their own code.
    EXPECT_FALSE(got) << "answered inside the call";
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }, 10000));
    EXPECT_FALSE(got->succeeded);
    EXPECT_FALSE(got->refused);
    EXPECT_EQ(got->exitStatus, 3);
    EXPECT_EQ(got->output.trimmed(), QStringLiteral("started"));

    got.reset();
    runner->startScript(dir.filePath(QStringLiteral("missing.sh")), {}, keep);
    // A script that cannot be run is answered by the same late route, not inside the call.
    EXPECT_FALSE(got);
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }, 10000));
    EXPECT_FALSE(got->succeeded);

    // At the limit the script is ended and reported as failed.
    got.reset();
    runner->setLimitMs(300);
    runner->startScript(script, {QStringLiteral("hang"), pidFile}, keep);
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }, 10000));
    EXPECT_FALSE(got->succeeded);
    EXPECT_TRUE(got->output.contains(QStringLiteral("not finished within the limit"))) << got->output.toStdString();

    // A runner that goes ends its script, and its answer never comes.
    got.reset();
    // The runs before left a number in this file; once it is removed, a file with content can only
    // come from the new script.
    QFile::remove(pidFile);
    // With the 300 ms limit still set, the script could be ended by the limit instead of by the
    // runner going away.
    runner->setLimitMs(PkexecRunner::kDefaultLimitMs);
    runner->startScript(script, {QStringLiteral("hang"), pidFile}, keep);
    // The shell creates the file empty before echo fills it, so its size is tested and not its
    // existence.
    ASSERT_TRUE(waitFor([&] { return QFile(pidFile).size() > 0; }, 10000));
    QFile written(pidFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const pid_t pid = written.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    runner.reset();
    // Signal 0 delivers nothing and just asks whether the process exists. One that has ended but
    // was not waited for would still count, so the runner has to collect it before its destructor
    // returns.
    EXPECT_NE(::kill(pid, 0), 0) << "the script still runs";
    // Turns the event loop for a while, so that a late answer would have its chance to show up.
    spinFor(200);
    EXPECT_FALSE(got);
}

}  // namespace
