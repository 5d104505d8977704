// A printed job from the backend program to the fax program's start: the print stream with its
// preamble on the backend's standard input, the daemon's pages and job list, and the backend's exit.
#include "PdfFixture.h"
#include "Platform/KeyedArchive.h"
#include "QVAPI/items/PrintCommand.h"
#include "cupsBackendPelquinSendora/BackendRun.h"
#include "sendoraSpooler/FaxProgramLauncher.h"
#include "cupsBackendPelquinSendora/SimpleProcessInfo.h"
#include "sendoraSpooler/ServerDaemon.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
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
    QTemporaryDir runtime;
    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults();
    settings.linkName = sendora::linkPath(runtime.path(), ::getpid());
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

    // A document over the page limit is cancelled with its cause, and nothing is started.
    const BackendRun tooLong = runBackendProgram(
        {QStringLiteral("5"), settings.userName, QStringLiteral("Long"), QStringLiteral("1"), QString()},
        makePdf(QList<QList<PrintedLine>>(300, {{QPointF(72, 72), QStringLiteral("Page")}})), backendEnvironment(spool.path()));
    EXPECT_EQ(tooLong.exitCode, 5) << tooLong.err.constData();
    EXPECT_TRUE(tooLong.err.contains("more than 255 pages for one fax")) << tooLong.err.constData();
    EXPECT_EQ(launcher.lists.size(), 1);

    // A job printed in another user's name is refused, and the print system hears of it.
    const BackendRun other = runBackendProgram(
        {QStringLiteral("6"), QStringLiteral("someone-else"), QStringLiteral("Offer"), QStringLiteral("1"), QString()},
        pdf, backendEnvironment(spool.path()));
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(launcher.lists.size(), 1);
}

// Waits until the daemon process listens on its socket file in the folder.
bool listensIn(const QString& folder, qint64 pid)
{
    return waitFor(
        [&] {
            QLocalSocket socket;
            socket.connectToServer(sendora::linkPath(folder, pid));
            return socket.waitForConnected(200);
        },
        10000);
}

TEST(PrintRoad, TwoUsersDaemonsRunSideBySideAndEachGetsItsUsersJobs)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "running a daemon as another user needs root";
    // Both daemon programs under one name of this test's own, one as this user and one as nobody,
    // each with a runtime folder of its user's alone. The program is a copy that nobody can reach
    // wherever the build lies.
    const QString name = QStringLiteral("qvdd%1").arg(::getpid());
    ProgramCopy program;
    ASSERT_TRUE(program.make(qorvelBinDir() + QStringLiteral("/sendoraSpooler"), name));
    const uid_t nobody = OtherUser::nobody();
    QTemporaryDir mineJobs;
    QTemporaryDir mineRuntime;
    FolderForUser theirJobs;
    FolderForUser theirRuntime;
    ASSERT_TRUE(theirJobs.give(nobody, 0700));
    ASSERT_TRUE(theirRuntime.give(nobody, 0700));
    QProcess mine;
    QProcess theirs;
    theirs.setChildProcessModifier([nobody] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(99);
    });
    for (QProcess* daemon : {&mine, &theirs}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), (daemon == &mine ? mineRuntime.path() : theirRuntime.path()));
        daemon->setProcessEnvironment(env);
        daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon->start(program.path, {QStringLiteral("--job-folder"), daemon == &mine ? mineJobs.path() : theirJobs.path()});
        ASSERT_TRUE(daemon->waitForStarted(5000));
    }
    EXPECT_TRUE(listensIn(mineRuntime.path(), mine.processId()));
    EXPECT_TRUE(listensIn(theirRuntime.path(), theirs.processId()));
    SimpleProcessInfo processes;
    ASSERT_TRUE(processes.obtainFreshProcessList());
    EXPECT_EQ(processes.processesWithName(name, ::geteuid()), QList<int64_t>({mine.processId()}));
    EXPECT_EQ(processes.processesWithName(name, nobody), QList<int64_t>({theirs.processId()}));
    EXPECT_EQ(processes.listeningSocketFiles(theirs.processId()),
              QStringList{sendora::linkPath(theirRuntime.path(), theirs.processId())});

    // Each user's job reaches that user's daemon, which answers for the document (no PDF here): the
    // other daemon would have refused the job as another user's.
    QTemporaryDir spool;
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    for (const QString& user : {QString::fromLocal8Bit(me->pw_name), QStringLiteral("nobody")}) {
        SCOPED_TRACE(user.toStdString());
        const BackendRun run = runBackendProgram({QStringLiteral("7"), user, QStringLiteral("Notes"), QStringLiteral("1"), QString()},
                                                 "plain text\n", backendEnvironment(spool.path(), 3, 20, name));
        EXPECT_EQ(run.exitCode, 5) << run.err.constData();
        EXPECT_TRUE(run.err.contains("cannot take the document")) << run.err.constData();
    }
    // Ended as a session ends it, each daemon takes its socket file away.
    for (QProcess* daemon : {&mine, &theirs}) {
        const QString link = sendora::linkPath(daemon == &mine ? mineRuntime.path() : theirRuntime.path(), daemon->processId());
        daemon->terminate();
        EXPECT_TRUE(daemon->waitForFinished(10000));
        EXPECT_EQ(daemon->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(daemon->exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(link)) << link.toStdString();
        if (daemon->state() != QProcess::NotRunning) {
            daemon->kill();
            daemon->waitForFinished(3000);
        }
    }
}

TEST(PrintRoad, NamesTakenByAnotherUserDoNotKeepTheDaemonFromStarting)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    // The test process stands for the daemon. Another user holds the old abstract name of its process
    // id, and cannot make the socket file in the user's runtime folder first.
    QTemporaryDir runtime;
    const QString link = sendora::linkPath(runtime.path(), ::getpid());
    const auto abstractSquatter = OtherUser::listenOn(sendora::linkName(::getpid()));
    ASSERT_TRUE(abstractSquatter);
    ASSERT_EQ(abstractSquatter->report(1), QByteArray("L"));
    const auto fileSquatter = OtherUser::listenOn(link);
    ASSERT_TRUE(fileSquatter);
    EXPECT_EQ(fileSquatter->report(1), QByteArray("E"));

    testDaemonProcessName();
    QTemporaryDir jobs;
    RecordingLauncher launcher;
    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults();
    settings.linkName = link;
    settings.jobRoot = jobs.path();
    sendora::ServerDaemon daemon(settings, launcher);
    QString error;
    ASSERT_TRUE(daemon.startServer(&error)) << error.toStdString();

    // The printing user's job reaches the daemon; the squatter hears nothing.
    QTemporaryDir spool;
    const BackendRun run = runBackendProgram(
        {QStringLiteral("8"), settings.userName, QStringLiteral("Offer"), QStringLiteral("1"), QString()},
        makePdf({{{QPointF(72, 72), QStringLiteral("Offer")}}}), backendEnvironment(spool.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(launcher.lists.size(), 1);
    EXPECT_EQ(abstractSquatter->finish(), QByteArray("0"));
}
