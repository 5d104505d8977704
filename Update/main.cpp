// Qorvel Update: installs the client update package that the client downloaded, then starts the
// client again.
#include "Update/AppDelegate.h"

#include "Common/Appearance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorvel-update"));
    LoadLayoutInfo();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
