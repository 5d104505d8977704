// Entry of the test programs that drive widgets: one QApplication for the whole run (CTest sets the
// offscreen platform), then GoogleTest. Each run keeps its preferences in a folder of its own: CTest
// runs tests side by side, and one test's stored choice must not reach another's.
#include "Client/Categories/IconTheme.h"

#include "CountingApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    CountingApplication app(argc, argv);
    useDistributionIconTheme();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
