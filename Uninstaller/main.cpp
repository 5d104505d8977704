// Qorvel Uninstaller: removes the client's install tree after asking the user.
#include "Uninstaller/AppDelegate.h"

#include "Common/Appearance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorvel-uninstaller"));
    LoadLayoutInfo();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
