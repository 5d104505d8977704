#include "Client/CustomControls/LazyIconStyle.h"
#include "Client/Categories/IconTheme.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Whether a picture was read: Qt loads all image format plugins at the first picture it reads, and the
// icon engine for the theme's drawings at the first theme icon.
bool pictureRead()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("/imageformats/") || mapped.contains("/iconengines/");
}

}  // namespace

TEST(LazyIconStyle, BarsAndClearButtonsAreMadeWithoutReadingAPictureAndTheirIconsDrawAsTheStylesOwn)
{
    ASSERT_FALSE(pictureRead());  // nothing in this test program has read a picture yet
    useDistributionIconTheme();  // as the program does: the clear button's icon comes from the theme
    const QString before = QApplication::style()->name();
    auto* lazy = new LazyIconStyle;
    QApplication::setStyle(lazy);
    {
        QMenuBar menuBar;
        menuBar.addMenu(QStringLiteral("File"));
        QToolBar toolBar;
        toolBar.addAction(QStringLiteral("One"));
        QLineEdit filter;
        filter.setClearButtonEnabled(true);
        EXPECT_FALSE(pictureRead());
    }
    for (const auto icon : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
                            QStyle::SP_LineEditClearButton}) {
        SCOPED_TRACE(int(icon));
        const QIcon made = lazy->standardIcon(icon);
        EXPECT_FALSE(made.isNull());
        const QImage expected = lazy->baseStyle()->standardIcon(icon).pixmap(16).toImage();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(made.pixmap(16).toImage(), expected);
    }
    QApplication::setStyle(QStyleFactory::create(before));
}
