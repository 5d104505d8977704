// Qorvel Client.
//
//   qorvel-client [--server HOST] [--port N] [--user LOGIN] [--password PASSWORD] [--screenshot FILE]
//
// With --server the saved profile of that server is made or updated before the logon (as the connect
// dialog would), so that scripts can start the client against a server of their choice. With
// --screenshot the program writes a picture of its main window to FILE once the start folder is
// shown, and ends.
#include "Client/Application.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/InstallServices.h"
#include "Client/Notification.h"
#include "Common/Multimedia/MultimediaSoundPlayer.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

void storeProfile(const QCommandLineParser& args)
{
    const QString server = args.value(QStringLiteral("server"));
    std::unique_ptr<ServerEntry> profile;
    ServerEntryList saved;
    Settings::getLastServerEntries(&saved);
    for (const auto& entry : saved)
        if (entry && entry->getServer() == server)
            profile = std::make_unique<ServerEntry>(*entry);
    if (!profile)
        profile = std::make_unique<ServerEntry>(QString(), server, QString(), QString(), QString(), 0, QDateTime(), true, 0,
                                                QString(), false, true, false, 0, 0, 0, 0, 0, QString());
    if (args.isSet(QStringLiteral("port")))
        profile->setPortstring(args.value(QStringLiteral("port")));
    if (args.isSet(QStringLiteral("user")))
        profile->setLogin(args.value(QStringLiteral("user")));
    if (args.isSet(QStringLiteral("password"))) {
        profile->setPassword(args.value(QStringLiteral("password")));
        profile->setSafePassword(true);
    }
    Settings::setLastServer(profile.get());
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorvel-client"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser args;
    args.addHelpOption();
    args.addOptions({{QStringLiteral("server"), QStringLiteral("The server to log on to."), QStringLiteral("host")},
                     {QStringLiteral("port"), QStringLiteral("The server's port."), QStringLiteral("port")},
                     {QStringLiteral("user"), QStringLiteral("The login name."), QStringLiteral("login")},
                     {QStringLiteral("password"), QStringLiteral("The password."), QStringLiteral("password")},
                     {QStringLiteral("screenshot"), QStringLiteral("Write a picture of the main window and end."),
                      QStringLiteral("file")}});
    args.process(app);
    if (args.isSet(QStringLiteral("server")))
        storeProfile(args);

    MultimediaSoundPlayer::install();
    CApplicationDelegate delegate;
    InstallClientServices(delegate);
    delegate.applicationWillFinishLaunching();

    const QString screenshot = args.value(QStringLiteral("screenshot"));
    if (!screenshot.isEmpty()) {
        // Once the start folder is shown (the window is built by then), a picture and the end.
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &delegate, [&](const BusNotification& n) {
            if (n.message() != JixMessage::SelectFolder)
                return;
            QTimer::singleShot(500, &delegate, [&] {
                CMainClientWindow* window = delegate.mainWindow();
                const bool saved = window && window->grab().save(screenshot);
                std::fprintf(stdout, "qorvel-client: %s %s\n", saved ? "wrote" : "could not write", qPrintable(screenshot));
                std::fflush(stdout);
                delegate.requestTerminate();
            });
        });
    }

    int status = 0;
    QTimer::singleShot(0, &delegate, [&] {
        if (!delegate.applicationDidFinishLaunching())
            delegate.onTerminate();
    });
    status = app.exec();
    return status;
}
