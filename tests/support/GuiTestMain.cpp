// Entry of the test programs that drive widgets: one QApplication for the whole run (CTest sets the
// offscreen platform), then GoogleTest.
#include "Client/Categories/IconTheme.h"

#include "CountingApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CountingApplication app(argc, argv);
    useDistributionIconTheme();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
