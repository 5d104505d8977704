// A printed job from the backend program to the fax program's start: the print stream with its
// preamble on the backend's standard input, the daemon's pages and job list, and the backend's exit.
#include "PdfFixture.h"
#include "Platform/KeyedArchive.h"
#include "QVAPI/items/PrintCommand.h"
#include "cupsBackendPelquinSendora/BackendRun.h"
#include "sendoraSpooler/FaxProgramLauncher.h"
#include "sendoraSpooler/ServerDaemon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RecordingLauncher : FaxProgramLauncher
{
    bool start(const QString&, const QStringList& arguments) override
    {
        lists += arguments;
        return true;
    }
    QStringList lists;
};

}  // namespace

TEST(PrintRoad, BackendToDaemonToFaxProgram)
{
    QTemporaryDir jobs;
    QTemporaryDir spool;
    RecordingLauncher launcher;
    // The test process stands for the user's daemon: it listens on its own link.
    testDaemonProcessName();
    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults();
    settings.jobRoot = jobs.path();
    sendora::ServerDaemon daemon(settings, launcher);
    ASSERT_TRUE(daemon.startServer());

    const QByteArray pdf = makePdf({{{QPointF(72, 72), QStringLiteral("@@NUMMER 0123")}}, {}});
    const BackendRun run = runBackendProgram(
        {QStringLiteral("5"), settings.userName, QStringLiteral("Offer"), QStringLiteral("1"), QString()},
        "%!PS-Adobe-3.0\n%%Creator: test\n" + pdf, backendEnvironment(spool.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(launcher.lists.size(), 1);
    EXPECT_EQ(launcher.lists[0], QDir(jobs.path()).absoluteFilePath(
                                     QDir(jobs.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0))
                                     + QStringLiteral("/%1.plist").arg(run.pid));

    QFile list(launcher.lists[0]);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QVariantMap map = PropertyList::read(list.readAll()).value_or(QVariant()).toMap();
    EXPECT_EQ(map.value(sendora::kTitle).toString(), QStringLiteral("Offer"));
    EXPECT_EQ(map.value(sendora::kPictureList).toList().size(), 2);
    const QVariantList commands = map.value(sendora::kCommands).toList();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(PrintCommand::unarchive(commands[0].toByteArray()).value_or(PrintCommand()).cmdStr(),
              QStringLiteral("NUMMER 0123"));
    EXPECT_TRUE(QDir(spool.path()).isEmpty());

    // A job printed in another user's name is refused, and the print system hears of it.
    const BackendRun other = runBackendProgram(
        {QStringLiteral("6"), QStringLiteral("someone-else"), QStringLiteral("Offer"), QStringLiteral("1"), QString()},
        pdf, backendEnvironment(spool.path()));
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(launcher.lists.size(), 1);
}
