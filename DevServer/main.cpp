// qorvel-devserver: the development server on loopback.
#include "DevServer/ClientUpdateOffer.h"
#include "DevServer/DemoData.h"
#include "DevServer/DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <unistd.h>
#include <cstdio>

namespace {
// A signal handler may portably write only a volatile sig_atomic_t or a lock-free atomic, so it
// just sets this flag and leaves the shutdown to main.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

// Checks the options, then either does one job and exits (--offer-update, which wins over
// --make-demo when both are given) or serves until a signal arrives. The exit code is 2 for a bad
// command line, 1 for a job or start that failed, and 0 otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qorvel-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development server for Qorvel Client (loopback only)."));
    parser.addHelpOption();
    QCommandLineOption dataOpt(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                               QStringLiteral("Data directory (created when missing)."), QStringLiteral("dir"));
    // The default is below 1024, a range that many Unix systems reserve for privileged processes;
    // a higher port or 0 avoids that.
    QCommandLineOption portOpt(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one; default 267)."),
                               QStringLiteral("port"), QStringLiteral("267"));
    // Has no default value here, so that isSet can tell whether the command line overrides the
    // configured port.
    QCommandLineOption discoveryOpt(
        QStringLiteral("discovery-port"),
        QStringLiteral("UDP port on 127.0.0.1 that answers searches of the local network (0 picks a free one, "
                       "\"off\" answers none; default: server.ini [discovery] port, else 7564)."),
        QStringLiteral("port"));
    QCommandLineOption demoOpt(QStringLiteral("make-demo"),
                               QStringLiteral("Make the demo folders and entries of every configured user, then exit."));
    QCommandLineOption offerOpt(QStringLiteral("offer-update"),
                                QStringLiteral("Offer the file as the client update package (with --offered-vintern), then exit."),
                                QStringLiteral("file"));
    QCommandLineOption offeredOpt(QStringLiteral("offered-vintern"),
                                  QStringLiteral("Internal version of the offered client update (1 to 65535)."),
                                  QStringLiteral("number"));
    QCommandLineOption bigOpt(QStringLiteral("big-folder"),
                              QStringLiteral("With --make-demo: also a folder \"Big folder\" of that many mails for every user."),
                              QStringLiteral("count"));
    parser.addOption(bigOpt);
    parser.addOption(dataOpt);
    parser.addOption(offerOpt);
    parser.addOption(offeredOpt);
    parser.addOption(portOpt);
    parser.addOption(discoveryOpt);
    parser.addOption(demoOpt);
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that parsed.
    parser.process(app);
    // QCommandLineParser has no notion of a required option, hence the test by hand.
    if (!parser.isSet(dataOpt)) {
        std::fprintf(stderr, "qorvel-devserver: --data <dir> is required\n");
        return 2;
    }
    bool ok = false;
    // Text that is not a number, a negative value or an empty one clears ok. The upper limit makes
    // the later cast to uint16_t lossless: 65536 would otherwise turn into 0 and ask for a free
    // port.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "qorvel-devserver: bad port '%s'\n", qPrintable(parser.value(portOpt)));
        return 2;
    }

    // Built before the one-shot jobs because they take the data directory, and the demo job also
    // the configuration, from it. Nothing listens until start is called.
    DevServer server(parser.value(dataOpt));
    if (parser.isSet(discoveryOpt)) {
        const QString value = parser.value(discoveryOpt);
        const uint discovery = value.toUInt(&ok);
        // "off" fails the number conversion, so it has to be recognised before ok is looked at. It
        // is passed on as -1, since 0 already means a free port.
        if (value == QLatin1String("off")) {
            server.setDiscoveryPort(-1);
        } else if (!ok || discovery > 65535) {
            std::fprintf(stderr, "qorvel-devserver: bad discovery port '%s'\n", qPrintable(value));
            return 2;
        } else {
            server.setDiscoveryPort(int(discovery));
        }
    }
    QString error;
    if (parser.isSet(offerOpt)) {
        // Without --offered-vintern the value is empty and the conversion fails, so leaving the
        // option out gives the same message as a bad number.
        const uint vIntern = parser.value(offeredOpt).toUInt(&ok);
        if (!ok || vIntern == 0 || vIntern > 65535) {
            std::fprintf(stderr, "qorvel-devserver: --offer-update needs --offered-vintern from 1 to 65535\n");
            return 2;
        }
        QFile package(parser.value(offerOpt));
        if (!package.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "qorvel-devserver: cannot read %s\n", qPrintable(package.fileName()));
            return 1;
        }
        if (!DevClientUpdate::offer(server.dataDir(), package.readAll(), uint16_t(vIntern), &error)) {
            std::fprintf(stderr, "qorvel-devserver: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("qorvel-devserver: client update %u offered from %s\n", vIntern,
                    qPrintable(DevClientUpdate::packagePath(server.dataDir())));
        return 0;
    }
    if (parser.isSet(demoOpt)) {
        // The configuration is loaded here because this path does not go through start, and the
        // loop over the users below needs it. If loading fails, makeDemoData is not called.
        if (!server.config().load(server.dataDir(), &error) || !makeDemoData(server, &error)) {
            std::fprintf(stderr, "qorvel-devserver: %s\n", qPrintable(error));
            return 1;
        }
        // Looked at only inside the demo job; without --make-demo the option has no effect.
        if (parser.isSet(bigOpt)) {
            const int count = parser.value(bigOpt).toInt(&ok);
            if (!ok || count < 1 || count > 1000000) {
                std::fprintf(stderr, "qorvel-devserver: bad record count '%s'\n", qPrintable(parser.value(bigOpt)));
                return 2;
            }
            for (const DevUser& user : server.config().users) {
                // The first failure ends the run, and folders already made for earlier users stay.
                if (!makeBigFolder(server, user, count, &error)) {
                    std::fprintf(stderr, "qorvel-devserver: %s\n", qPrintable(error));
                    return 1;
                }
            }
        }
        std::printf("qorvel-devserver: demo data made in %s\n", qPrintable(server.dataDir()));
        return 0;
    }
    if (!server.start(uint16_t(port), &error)) {
        std::fprintf(stderr, "qorvel-devserver: %s\n", qPrintable(error));
        return 1;
    }
    // The port line lets scripts and tests that asked for a free port find it.
    std::printf("qorvel-devserver: listening on 127.0.0.1:%u\n", unsigned(server.port()));
    // A port of 0 means that no searches are answered, so no line is printed.
    if (server.discoveryPort())
        std::printf("qorvel-devserver: answering searches on UDP 127.0.0.1:%u\n", unsigned(server.discoveryPort()));
    // Standard output is usually fully buffered when it goes to a pipe; without the flush, a
    // waiting script would not see the port while the server runs.
    std::fflush(stdout);

    // Installed only after a successful start; until then both signals have their default effect
    // and end the process at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // No Qt event loop runs in this thread, so timers or queued signals that belong to it would
    // not be delivered. The flag is polled every 100 ms, which bounds how long a stop request
    // waits.
    while (!g_stop)
        ::usleep(100 * 1000);
    server.stop();
    return 0;
}
