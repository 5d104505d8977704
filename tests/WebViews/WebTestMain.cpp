// Entry of the web views' tests: the program's URL schemes are registered before the QApplication,
// as in the client's own main; the engine's sandbox is off when the tests run as root (CI).
#include "Client/Categories/IconTheme.h"
#include "Client/WebViews/WebSchemes.h"

#include "support/CountingApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RegisterWebSchemes();
    CountingApplication app(argc, argv);
    useDistributionIconTheme();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
