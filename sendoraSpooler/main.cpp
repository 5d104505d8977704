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
    sendora::DaemonSettings settings = sendora::DaemonSettings::defaults();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Printer daemon of the virtual fax printer (127.0.0.1 only)."));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1."), QStringLiteral("port"),
                               QString::number(settings.port));
    QCommandLineOption jobOpt(QStringLiteral("job-folder"), QStringLiteral("Folder in which each job gets a folder of its own."),
                              QStringLiteral("dir"), settings.jobRoot);
    parser.addOption(portOpt);
    parser.addOption(jobOpt);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "sendoraSpooler: bad port '%s'\n", qPrintable(parser.value(portOpt)));
        return 2;
    }
    settings.port = uint16_t(port);
    settings.jobRoot = parser.value(jobOpt);

    ProcessLauncher launcher;
    sendora::ServerDaemon daemon(settings, launcher);
    QString error;
    if (!daemon.startServer(&error)) {
        std::fprintf(stderr, "sendoraSpooler: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(error));
        return 1;
    }
    return app.exec();
}
