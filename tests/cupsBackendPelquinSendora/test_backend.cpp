// The backend: its device line and usage, the copies argument, the print stream cut at its "%PDF"
// line, and whole runs of the program against a test daemon on the local link (or none): the test
// process stands for the user's daemon, found by its name and owner, and listens on its link.
#include "BackendRun.h"
#include "Platform/RequestLink.h"
#include "cupsBackendPelquinSendora/BackendJob.h"
#include "sendoraLink/ServerProtocol.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "support/OtherUser.h"
#include "support/TestPaths.h"

#include <QLocalSocket>
#include <QTimer>

#include <limits>

#include <pwd.h>
#include <unistd.h>

namespace {

// A daemon that records every request and answers as told.
struct TestDaemon
{
    QTemporaryDir runtime;  // the user's runtime folder, where the link's socket file is made

    // The handler captures this, so a TestDaemon has to stay where it was built. The last argument
    // admits only peers with the effective user id of the test process.
    explicit TestDaemon(LinkServer::Limits limits = {})
        : server(
              [this](const QByteArray& bytes) {
                  const std::optional<sendora::FaxJobRequest> request = sendora::decodeRequest(bytes);
                  // A request that does not decode fails the test without being recorded. It still
                  // gets the answer below, so the backend has a reply to end on.
                  EXPECT_TRUE(request.has_value());
                  if (request)
                      requests.push_back(*request);
                  return sendora::encodeAnswer(answer);
              },
              limits, [](const RequestLink::PeerCredentials& peer) { return peer.uid == ::geteuid(); })
    {
        // The name must be set before a backend looks through the process table. The process id in
        // the link's path below then ties the process it finds to this socket.
        testDaemonProcessName();
        EXPECT_TRUE(server.listen(sendora::linkPath(runtime.path(), ::getpid())));
    }
    // Declared after runtime, so the folder exists when the constructor listens and is removed
    // only after the server is gone.
    LinkServer server;
    std::vector<sendora::FaxJobRequest> requests;
    // Read anew for each request, so a test may change it after construction as long as it does so
    // before running the backend.
    sendora::FaxJobAnswer answer = sendora::FaxJobAnswer::accepted();
};

QByteArray binaryPdf()
{
    QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Length 6 >>\nstream\n");
    // The length is given because the bytes start with a NUL: taken as a C string they would be
    // empty. The six bytes match the /Length 6 above and hold a NUL, a high byte and a CR LF,
    // which any text handling would damage.
    pdf += QByteArray("\0\x01\xff\r\n\0", 6);
    pdf += "\nendstream\nendobj\n%%EOF\n";
    return pdf;
}

// The title holds "%PDF" inside a line, which must not start the document. The last six bytes,
// "%PDF\r\n", do form such a line; tests that want a preamble without one cut them off with
// left(size() - 6).
const QByteArray kPreamble("%!PS-Adobe-3.0\n%%Title: x %PDF in a line\n\x1b%-12345X@PJL JOB\n%PDF\r\n");

// The user the tests run as, who prints the jobs.
QString testUser()
{
    // A user id without an entry gives a null pointer and so an empty name. The entry lies in
    // static storage, so the name is copied out at once.
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

// The five arguments stand in the order of the usage text: job id, user, title, copies, options. A
// sixth, the file, is appended by the test that needs it. The default "2x" and the umlaut in the
// title make ordinary runs check number parsing and text encoding too.
QStringList jobArguments(const char* copies = "2x", const QString& user = testUser())
{
    return {QStringLiteral("17"), user, QStringLiteral("Angebot \u00fcber alles"), QString::fromLatin1(copies),
            QStringLiteral("media=a4")};
}

// Written once for each try that finds no daemon to take the job, so tests count the tries by
// repeating it.
const QByteArray kWaiting("INFO: Warte auf Pelquin Sendora Backend ... \n");
const QByteArray kNotRunning("ERROR: User mode printer daemon not running\n");

}  // namespace

TEST(Backend, CopiesAsTheCLibraryReadsThem)
{
    // Leading blanks and one sign are accepted, then digits up to the first other character: "2x"
    // gives 2, while "- 4" gives 0 because a blank follows the sign. A leading zero does not mean
    // octal, and values beyond 32 bits stop at the nearest limit.
    const struct
    {
        const char* text;
        int32_t copies;
    } rows[] = {
        {"3", 3},   {"2x", 2},  {"x", 0},   {"", 0},       {" \t7", 7},
        {"-2", -2}, {"+4", 4},  {"- 4", 0}, {"0009", 9},   {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(backend::copiesFromArgument(QByteArray(row.text)), row.copies);
    }
}

TEST(Backend, PrintStreamFromItsPdfLine)
{
    // The line end is put at index 65534 and the array cut to 65535 bytes, so "%PDF" starts at
    // offset 65535. A first read of 65536 bytes then ends just after the "%", and the match has to
    // carry over into the next read.
    QByteArray farAway(70000, 'p');  // the "%PDF" line starts across the first read's end
    farAway[65534] = '\n';
    farAway.truncate(65535);
    const struct
    {
        const char* what;
        QByteArray in;
        QByteArray out;
    } rows[] = {
        {"preamble dropped, binary kept", kPreamble.left(kPreamble.size() - 6) + binaryPdf(), binaryPdf()},
        {"PDF from the first byte", binaryPdf(), binaryPdf()},
        {"the first of two PDF lines", "x\n%PDF-1\n%PDF-2\n", "%PDF-1\n%PDF-2\n"},
        {"\"%PDF\" inside a line does not count", "a %PDF b\n%PD\n%PDF c", "%PDF c"},
        {"a line that ends in \"%PDF\"", "%PDF", "%PDF"},
        {"across a read's end", farAway + QByteArray("%PDF-1.7\n\0z", 11), QByteArray("%PDF-1.7\n\0z", 11)},
        {"no PDF line", kPreamble.left(kPreamble.size() - 6), ""},
        {"nothing", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QBuffer in;
        in.setData(row.in);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QBuffer out;
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Input without a PDF line also counts as spooled, with empty output. Refusing such a job
        // is left to the daemon.
        EXPECT_EQ(backend::spoolFromPdfLine(in, out), backend::SpoolResult::Spooled);
        EXPECT_EQ(out.data(), row.out);
    }
}

TEST(Backend, DeviceLineAndUsage)
{
    QTemporaryDir spool;
    const QProcessEnvironment env = backendEnvironment(spool.path());
    const BackendRun device = runBackendProgram({}, {}, env);
    EXPECT_EQ(device.exitCode, 0);
    EXPECT_EQ(device.out,
              "file pelquinSendora:/ \"Virtual PDF Printer\" \"PelquinSendora\" \"MFG:Generic;MDL:PelquinSendora "
              "Printer;DES:Generic PelquinSendora Printer;CLS:PRINTER;CMD:POSTSCRIPT;\"\n");

    // One argument is too few and seven are one too many, as a job has five or six. The usage goes
    // to standard error, leaving standard output for device lines only.
    for (const QStringList& arguments : {QStringList{QStringLiteral("1")}, QStringList(7, QStringLiteral("x"))}) {
        const BackendRun usage = runBackendProgram(arguments, {}, env);
        EXPECT_EQ(usage.exitCode, 0);
        EXPECT_EQ(usage.err, "Usage: pelquinSendora job-id user title copies options [file]\n");
        EXPECT_TRUE(usage.out.isEmpty());
    }
}

TEST(Backend, JobOnStandardInputReachesTheDaemon)
{
    TestDaemon daemon;
    QTemporaryDir spool;
    const BackendRun run = runBackendProgram(jobArguments(), kPreamble + binaryPdf(),
                                             backendEnvironment(spool.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(daemon.requests.size(), 1u);
    const sendora::FaxJobRequest& request = daemon.requests[0];
    // The cut is made at the first line starting with "%PDF", here the preamble's last one, so its
    // six bytes stay in front of the real document.
    EXPECT_EQ(request.pdf, "%PDF\r\n" + binaryPdf());
    EXPECT_EQ(request.userName, testUser());
    EXPECT_EQ(request.title, QStringLiteral("Angebot \u00fcber alles"));
    EXPECT_EQ(request.copies, 2);
    // The request carries the backend's process id, not the job id "17" from the arguments.
    EXPECT_EQ(request.jobId, run.pid);
    // The spool folder went with the job.
    EXPECT_TRUE(QDir(spool.path()).isEmpty());
}

TEST(Backend, FileArgumentIsSentAsItStands)
{
    TestDaemon daemon;
    QTemporaryDir spool;
    QTemporaryFile file;
    // Opening creates the file and gives it its name. The close further down writes out buffered
    // bytes before the backend reads them; the file itself stays until the object goes.
    ASSERT_TRUE(file.open());
    file.write(kPreamble + binaryPdf());
    file.close();
    QStringList arguments = jobArguments("3");
    arguments << file.fileName();
    const BackendRun run = runBackendProgram(arguments, {}, backendEnvironment(spool.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(daemon.requests.size(), 1u);
    // Unlike a job on standard input, a named file is not cut at its PDF line, so the preamble
    // arrives too.
    EXPECT_EQ(daemon.requests[0].pdf, kPreamble + binaryPdf());
    EXPECT_EQ(daemon.requests[0].copies, 3);
    EXPECT_TRUE(QDir(spool.path()).isEmpty());

    // A file that cannot be read cancels the job with exit code 5 before the daemon hears of it,
    // so the count of requests stays at one.
    arguments.last() = spool.filePath(QStringLiteral("missing.pdf"));
    EXPECT_EQ(runBackendProgram(arguments, {}, backendEnvironment(spool.path())).exitCode, 5);
    EXPECT_EQ(daemon.requests.size(), 1u);
}

TEST(Backend, ARefusedDocumentCancelsTheJobAndARefusedJobFails)
{
    using sendora::FaxJobAnswer;
    const struct
    {
        FaxJobAnswer answer;
        int exitCode;
        // Each control character becomes one blank: the "\n" after "page 3" gives one, the final
        // "\r\x1b" two. A line break let through would make the print system read "ERROR: forged"
        // as a message of its own.
        QByteArray error;
    } rows[] = {
        {FaxJobAnswer::documentRefused(QStringLiteral("the printed document is not a readable PDF document")), 5,
         "ERROR: The fax printer cannot take the document: the printed document is not a readable PDF document\n"},
        // The daemon's text reaches the log as one line.
        {FaxJobAnswer::documentRefused(QStringLiteral("page 3\nERROR: forged\r\x1b")), 5,
         "ERROR: The fax printer cannot take the document: page 3 ERROR: forged  \n"},
        {FaxJobAnswer::refused(QStringLiteral("the fax program does not start")), 1,
         "ERROR: The printer daemon refused the job: the fax program does not start\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error.constData());
        TestDaemon daemon;
        daemon.answer = row.answer;
        QTemporaryDir spool;
        // Input without a PDF line spools to nothing, yet an empty document is still sent, so the
        // exit code and message come from the daemon's answer alone.
        const BackendRun run = runBackendProgram(jobArguments(), "no pdf at all\n", backendEnvironment(spool.path()));
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.err, row.error);
        ASSERT_EQ(daemon.requests.size(), 1u);
        EXPECT_TRUE(daemon.requests[0].pdf.isEmpty());
        EXPECT_TRUE(QDir(spool.path()).isEmpty());
    }
}

TEST(Backend, WithoutDaemonItWaitsABoundedTimeAndFails)
{
    // The test process is named as the daemon but does not listen: so is a daemon still starting.
    testDaemonProcessName();
    QTemporaryDir spool;
    // Four tries 50 ms apart give four waiting lines and then the final error. The whole wait
    // stays far below the 30 seconds runBackendProgram allows.
    const BackendRun run = runBackendProgram(jobArguments(), binaryPdf(), backendEnvironment(spool.path(), 4, 50));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kWaiting.repeated(4) + kNotRunning);
    EXPECT_TRUE(QDir(spool.path()).isEmpty());
}

TEST(Backend, AJobGoesOnlyToADaemonOfThePrintingUser)
{
    TestDaemon daemon;
    QTemporaryDir spool;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Were the tests run as nobody, the daemon would belong to the printing user and the refusal
    // below would prove nothing.
    ASSERT_NE(nobody->pw_uid, ::geteuid());
    // The test's daemon runs as the test's user, not as the printing user.
    const BackendRun run = runBackendProgram(jobArguments("1", QStringLiteral("nobody")), binaryPdf(),
                                             backendEnvironment(spool.path(), 2, 20));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kWaiting.repeated(2) + kNotRunning);
    EXPECT_TRUE(daemon.requests.empty());

    const BackendRun unknown = runBackendProgram(jobArguments("1", QStringLiteral("no-such-user-here")), binaryPdf(),
                                                 backendEnvironment(spool.path(), 2, 20));
    EXPECT_EQ(unknown.exitCode, 1);
    // No waiting line comes first: an unknown user ends the run before any try to connect.
    EXPECT_EQ(unknown.err, "ERROR: The printing user is not known on this machine\n");
    EXPECT_TRUE(daemon.requests.empty());
}

TEST(Backend, ASquattingListenerOfAnotherUserGetsNothing)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    // The daemon is there by name and owner but does not listen yet; another user's program listens
    // on the abstract name of its process id and on a socket file of that name in a folder of its own.
    testDaemonProcessName();
    FolderForUser folder;
    ASSERT_TRUE(folder.give(OtherUser::nobody(), 0755));
    std::vector<std::unique_ptr<OtherUser>> squatters;
    for (const QString& name : {sendora::linkName(::getpid()), sendora::linkPath(folder.path(), ::getpid())}) {
        squatters.push_back(OtherUser::listenOn(name));
        ASSERT_TRUE(squatters.back());
        // Wait until each listener reports that it is up. Otherwise the backend could finish
        // before there was anything to connect to, and the test would pass for the wrong reason.
        ASSERT_EQ(squatters.back()->report(1), QByteArray("L")) << name.toStdString();
    }
    QTemporaryDir spool;
    const BackendRun run = runBackendProgram(jobArguments(), binaryPdf(), backendEnvironment(spool.path(), 2, 20));
    EXPECT_EQ(run.exitCode, 1);
    // The output is the same as when nothing listens at all: the other user's sockets do not count
    // as the daemon's link.
    EXPECT_EQ(run.err, kWaiting.repeated(2) + kNotRunning);
    for (const auto& squatter : squatters)
        EXPECT_EQ(squatter->finish(), QByteArray("0"));
}

TEST(Backend, AnotherUserCannotEvenReachTheDaemonsLinkAndJobsGoThrough)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    // The link lies in a folder of the user's alone: another user's connections cannot be made.
    TestDaemon daemon;
    const auto idle = OtherUser::connectTo(daemon.server.name(), 8);
    ASSERT_TRUE(idle);
    // One mark is expected for each of the eight attempts, none of them a connection.
    EXPECT_EQ(idle->report(8), QByteArray(8, '-'));
    QTemporaryDir spool;
    const BackendRun run = runBackendProgram(jobArguments(), binaryPdf(), backendEnvironment(spool.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(daemon.requests.size(), 1u);
}

TEST(Backend, ABusyDaemonIsTriedAgainWithinTheWait)
{
    LinkServer::Limits limits;
    limits.connectionsPerPeer = 1;
    TestDaemon daemon(limits);
    // The test's user holds the daemon's one slot for a while.
    auto holder = std::make_unique<QLocalSocket>();
    holder->connectToServer(daemon.server.name());
    ASSERT_TRUE(holder->waitForConnected(2000));
    // The timer fires only while the event loop runs, which here means while runBackendProgram
    // waits. The slot is therefore still taken when the backend starts.
    QTimer::singleShot(800, [&] { holder->abort(); });
    QTemporaryDir spool;
    // 250 tries at 20 ms allow about five seconds, well beyond the 800 ms for which the slot is
    // held.
    const BackendRun run = runBackendProgram(jobArguments(), binaryPdf(), backendEnvironment(spool.path(), 250, 20));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // At least one waiting line shows that the backend did meet the busy daemon. Their number
    // depends on timing, so only the start is compared.
    EXPECT_TRUE(run.err.startsWith(kWaiting)) << run.err.constData();
    EXPECT_EQ(daemon.requests.size(), 1u);
}

TEST(Backend, ABackendKilledWhileReadingLeavesNoSpoolFile)
{
    TestDaemon daemon;
    QTemporaryDir spool;
    QProcess backend;
    backend.setProcessEnvironment(backendEnvironment(spool.path()));
    // Started by hand because runBackendProgram closes the input and waits for the end, while this
    // backend must still be reading when it is killed.
    backend.start(qorvelBinDir() + QStringLiteral("/cupsBackendPelquinSendora"), jobArguments());
    ASSERT_TRUE(backend.waitForStarted(10000));
    backend.write(kPreamble + binaryPdf().left(20));  // the rest of the job never comes
    ASSERT_TRUE(backend.waitForBytesWritten(5000));
    spinFor(300);
    EXPECT_EQ(backend.state(), QProcess::Running);
    // The folder has to look empty while the backend is still running, since a killed process gets
    // no chance to clean up after itself.
    EXPECT_TRUE(QDir(spool.path()).isEmpty()) << QDir(spool.path()).entryList().join(u' ').toStdString();
    backend.kill();
    ASSERT_TRUE(backend.waitForFinished(5000));
    EXPECT_TRUE(QDir(spool.path()).isEmpty());
    // A job cut off in the middle is never passed on, although its PDF line had already arrived.
    EXPECT_TRUE(daemon.requests.empty());
}

// The spool root named here does not exist, and the backend is expected to give up with the
// cancelling exit code 5 without contacting the daemon.
TEST(Backend, SpoolFolderThatCannotBeMadeCancelsTheJob)
{
    TestDaemon daemon;
    QTemporaryDir spool;
    const BackendRun run = runBackendProgram(
        jobArguments(), binaryPdf(),
        backendEnvironment(spool.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(daemon.requests.empty());
}
