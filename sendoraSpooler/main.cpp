// sendoraSpooler: the user's printer daemon for the virtual fax printer.
#include "sendoraSpooler/FaxProgramLauncher.h"
#include "sendoraSpooler/ServerDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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

    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults(parser.value(backendOpt));
    if (parser.isSet(jobOpt))
        settings.jobRoot = parser.value(jobOpt);

    ProcessLauncher launcher;
    sendora::ServerDaemon daemon(settings, launcher);
    QString error;
    if (!daemon.startServer(&error)) {
        std::fprintf(stderr, "sendoraSpooler: cannot listen on the local link %s: %s\n",
                     qPrintable(settings.linkName.isEmpty() ? QStringLiteral("in the temporary folder") : settings.linkName),
                     qPrintable(error));
        return 1;
    }
    return app.exec();
}
