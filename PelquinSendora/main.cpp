// Pelquin Sendora, the fax program: started by the printer daemon with the path of a fax job list,
// or by the user without one.
//
//   pelquin-sendora [job list]
//
// Exit status 0 when the job was sent, the send dialog closed or the log-on was cancelled; 1 when the
// job could be neither sent nor shown in a dialog (it stays where it is).
#include "Client/Categories/IconTheme.h"
#include "PelquinSendora/AppDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useDistributionIconTheme();
    QApplication::setApplicationName(QStringLiteral("pelquin-sendora"));
    // Closing the send dialog ends the program; message boxes before it do not.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate(QCoreApplication::arguments());
    delegate.applicationWillFinishLaunching();
    int status = 0;
    switch (delegate.applicationDidFinishLaunching()) {
    case AppDelegate::Start::DialogShown:
        QApplication::setQuitOnLastWindowClosed(true);
        status = app.exec();
        break;
    case AppDelegate::Start::Sent:
    case AppDelegate::Start::Ended:
        status = delegate.exitStatus();
        break;
    }
    delegate.applicationWillTerminate();
    return status;
}
