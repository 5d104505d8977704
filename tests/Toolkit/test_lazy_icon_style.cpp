#include "Client/CustomControls/LazyIconStyle.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Whether an image format plugin is mapped into this process: Qt loads all of them at the first
// picture it reads.
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

}  // namespace

TEST(LazyIconStyle, BarsAreMadeWithoutReadingAPictureAndTheirIconsDrawAsTheStylesOwn)
{
    ASSERT_FALSE(imagePluginLoaded());  // nothing in this test program has read a picture yet
    const QString before = QApplication::style()->name();
    auto* lazy = new LazyIconStyle;
    QApplication::setStyle(lazy);
    {
        QMenuBar menuBar;
        menuBar.addMenu(QStringLiteral("File"));
        QToolBar toolBar;
        toolBar.addAction(QStringLiteral("One"));
        EXPECT_FALSE(imagePluginLoaded());
    }
    for (const auto icon : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(icon));
        const QIcon made = lazy->standardIcon(icon);
        EXPECT_FALSE(made.isNull());
        const QImage expected = lazy->baseStyle()->standardIcon(icon).pixmap(16).toImage();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(made.pixmap(16).toImage(), expected);
    }
    QApplication::setStyle(QStyleFactory::create(before));
}
