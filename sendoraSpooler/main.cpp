// sendoraSpooler: the user's printer daemon for the virtual fax printer.
#include "sendoraSpooler/FaxProgramLauncher.h"
#include "sendoraSpooler/ServerDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to end 1 and the event loop watches end 0. Both stay -1 until main has made
// the pair, and the handler is installed only after that.
int g_endSignal[2] = {-1, -1};

// Runs in signal context, where Qt calls such as quit() are not allowed but write() is, so it only
// passes a byte on to the event loop.
void onEndSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endSignal[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sendoraSpooler"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Printer daemon of the virtual fax printer: takes the jobs that this user prints to it."));
    parser.addHelpOption();
    QCommandLineOption jobOpt(QStringLiteral("job-folder"), QStringLiteral("Folder in which each job gets a folder of its own."),
                              QStringLiteral("dir"));
    QCommandLineOption backendOpt(QStringLiteral("backend-user"),
                                  QStringLiteral("The print system's user for its backends (default: %1).").arg(sendora::kBackendUser),
                                  QStringLiteral("name"), sendora::kBackendUser);
    parser.addOption(jobOpt);
    parser.addOption(backendOpt);
    parser.process(app);

    // Needs the parsed command line, since the backend user is one of the callers let in. The job
    // root is replaced afterwards, and only if the option was given.
    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults(parser.value(backendOpt));
    if (parser.isSet(jobOpt))
        settings.jobRoot = parser.value(jobOpt);

    // Declared before the daemon, which keeps a reference to it and so must be destroyed first.
    ProcessLauncher launcher;
    sendora::ServerDaemon daemon(settings, launcher);
    QString error;
    if (!daemon.startServer(&error)) {
        std::fprintf(stderr, "sendoraSpooler: cannot listen on the local link %s: %s\n",
                     qPrintable(settings.linkName.isEmpty() ? QStringLiteral("in the temporary folder") : settings.linkName),
                     qPrintable(error));
        return 1;
    }
    // Ended by the session (SIGTERM, SIGINT, SIGHUP), the daemon still removes its socket file and
    // any private folder of its link on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endSignal) == 0) {
        auto* notifier = new QSocketNotifier(g_endSignal[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // Installed last, when the pair and its notifier exist. A signal that comes before exec()
        // leaves its byte waiting in the socket, and the loop quits once it runs.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    // After quit() this returns normally, so the daemon's destructor runs.
    return app.exec();
}
