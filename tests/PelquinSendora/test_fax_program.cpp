// The fax program as a program: started with a job list it logs on with the saved profile, sends the
// job and ends with status 0; and the whole print road from the backend program through the printer
// daemon program to the fax program and the development server.
#include "PrintRoad.h"
#include "SendoraFixture.h"
#include "cupsBackendPelquinSendora/BackendRun.h"
#include "sendoraSpooler/PdfFixture.h"
#include "support/TestPaths.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QString ownUserName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QFile::decodeName(user->pw_name) : QString();
}

}  // namespace

TEST(FaxProgram, StartedWithANumberedJobItSendsItAndExitsWithZero)
{
    FaxServer server;
    JobFolder job({{"NUMMER 0123", 0}}, 3);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qorvelBinDir() + QStringLiteral("/pelquin-sendora"), {job.list});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The server answers from this process's event loop's threads; the program ends on its own.
    const bool ended = waitFor([&] { return program.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(3000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const auto jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].failed) << jobs[0].failure.toStdString();
    EXPECT_EQ(jobs[0].content, server.pageLines(jobs[0], 3, {"@@NUMMER 0123\r\n"}));
    EXPECT_EQ(server.sentPageCount(jobs[0]), 3);
    EXPECT_FALSE(QFileInfo::exists(job.folder));
}

TEST(FaxProgram, APrintedDocumentTravelsFromTheBackendToTheServer)
{
    FaxServer server;
    const FaxProgramsEnded ended;
    SpoolerProcess spooler;
    ASSERT_TRUE(spooler.start());
    QTemporaryDir spool;
    const QByteArray pdf = makePdf({{{QPointF(72, 72), QStringLiteral("@@NUMMER 0123")}},
                                    {{QPointF(72, 72), QStringLiteral("The second page")}}});
    const BackendRun run = runBackendProgram({QStringLiteral("12"), ownUserName(), QStringLiteral("Offer"),
                                              QStringLiteral("1"), QString()},
                                             pdf, backendEnvironment(spool.path(), 3, 20, spooler.name));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();

    ASSERT_TRUE(waitFor([&] { return !server.jobs().empty(); }, 20000));
    const auto jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].failed) << jobs[0].failure.toStdString();
    EXPECT_EQ(jobs[0].content, server.pageLines(jobs[0], 2, {"@@NUMMER 0123\r\n"}));
    EXPECT_EQ(server.sentPageCount(jobs[0]), 2);
    // The fax program removed what the daemon made for the job.
    EXPECT_TRUE(waitFor([&] { return spooler.jobFolders().isEmpty(); }, 5000)) << spooler.jobFolders().join(u' ').toStdString();
}
