// The left area's margins and frame shadow with the favourites bar at the top or the bottom, the
// dividers of the two split views, and the tooltip window's timing.
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/TooltipWindow.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Common/Appearance.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

TEST(LeftPane, SplitFrameAndShadowRowsWithTheFavouritesBarAtTopOrBottom)
{
    ProfileHome home;
    CApplicationDelegate app;
    const QColor rows[] = {ColorCustom::programSurfaceFrameShadowLine1(), ColorCustom::programSurfaceFrameShadowLine2(),
                           ColorCustom::programSurfaceFrameShadowLine3(), ColorCustom::programSurfaceFrameShadowLine4()};
    struct Case
    {
        uint32_t barTop;
        QRect frame;    // bottom-left, as the area answers it
        QRect widget;   // the split view's geometry
        bool bottomRows;
    };
    const Case cases[] = {
        {1, QRect(0, 0, 300, 396), QRect(0, 4, 300, 396), false},
        {0, QRect(0, 4, 300, 392), QRect(0, 4, 300, 392), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barTop);
        app.preferences().setFavBarPosition(c.barTop);
        CMainClientSubViewLeftPane pane;
        pane.resize(300, 400);
        pane.resetFrame();  // as the main view does whenever it lays its panes out
        EXPECT_EQ(pane.getLeftFrame(), c.frame);
        EXPECT_EQ(pane.splitView()->geometry(), c.widget);
        const QImage picture = pane.grab().toImage();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(QColor(picture.pixel(150, i)).rgb(), rows[i].rgb()) << "top row " << i;
            if (c.bottomRows) {
                EXPECT_EQ(QColor(picture.pixel(150, 399 - i)).rgb(), rows[i].rgb()) << "bottom row " << i;
            }
        }
    }
}

TEST(SplitViews, DividerThicknessBySurfaceAndHowTheDividersAreDrawn)
{
    ProfileHome home;
    const int thickness[] = {3, 3, 5, 5, 5};
    for (uint16_t surface = 0; surface <= 4; ++surface) {
        SetSurfaceIndex(surface);
        CSplitView view;
        EXPECT_EQ(view.dividerThickness(), thickness[surface]) << surface;
        CMainSplitView main;
        EXPECT_EQ(main.dividerThickness(), thickness[surface]) << surface;
    }
    SetSurfaceIndex(0);

    // A side-by-side divider: a dark edge on each side of the surface's colour.
    CSplitView view;
    QImage side(3, 10, QImage::Format_RGB32);
    side.fill(Qt::magenta);
    {
        QPainter p(&side);
        EXPECT_TRUE(view.drawDividerInRect(p, side.rect()));
    }
    EXPECT_EQ(side.pixel(0, 5), ColorCustom::programSurfaceFrameShadowLine1().rgb());
    EXPECT_EQ(side.pixel(2, 5), ColorCustom::programSurfaceFrameShadowLine1().rgb());
    EXPECT_EQ(side.pixel(1, 5), ColorCustom::programSurfaceBackground().rgb());

    // The bevel: 4 points on every surface, fully covered, lightest row at the bottom.
    CHorizontalSplitView horizontal;
    EXPECT_EQ(horizontal.dividerThickness(), 4);
    QImage bevel(20, 4, QImage::Format_RGB32);
    bevel.fill(Qt::magenta);
    {
        QPainter p(&bevel);
        EXPECT_TRUE(horizontal.drawDividerInRect(p, bevel.rect()));
    }
    const int greys[] = {151, 179, 201, 215};  // top to bottom
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(bevel.pixel(x, y), qRgb(greys[y], greys[y], greys[y])) << x << "," << y;
}

TEST(TooltipWindow, ARestartedTimeClosesTheWindowOnceAndSizesTexts)
{
    // Set before any window exists: the first window keeps it.
    CTooltipWindow::setDefaultDuration(1.0);
    QPointer<CTooltipWindow> tip = CTooltipWindow::tipWithString(QStringLiteral("Saved"), QRect(100, 100, 80, 20), true);
    EXPECT_EQ(CTooltipWindow::defaultDuration(), 1.0);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->description(), QStringLiteral("TooltipWindow:\nSaved"));
    int closes = 0;
    QObject::connect(tip, &CTooltipWindow::closed, [&] { ++closes; });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return clock.elapsed() >= 400; }, 5000));
    ASSERT_EQ(closes, 0);
    // Shown again before its time ran out: the whole time starts over.
    tip->orderFrontWithDuration(1.0);
    EXPECT_GT(tip->remainingCloseMs(), 900);
    ASSERT_TRUE(waitFor([&] { return closes > 0; }, 10000));
    EXPECT_GE(clock.elapsed(), 1350);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(tip.isNull());  // a shown tip frees itself when closed

    // A window not shown belongs to the caller; another object is kept but not shown.
    CTooltipWindow* kept = CTooltipWindow::tipWithString(QStringLiteral("Kept"), QRect(0, 0, 50, 20), false);
    EXPECT_FALSE(kept->isVisible());
    kept->setTooltip(QVariant(42));
    EXPECT_EQ(kept->tooltip(), QVariant(42));
    EXPECT_EQ(kept->textField()->text(), QStringLiteral("Kept"));
    delete kept;

    EXPECT_EQ(CTooltipWindow::suggestedSizeForTooltip(QString()), QSize(0, 0));
    EXPECT_EQ(CTooltipWindow::suggestedSizeForTooltip(QVariant(7)), QSize(0, 0));
    const QSize size = CTooltipWindow::suggestedSizeForTooltip(QStringLiteral("Two words"));
    EXPECT_EQ(size.width(), QFontMetrics(QFont()).boundingRect(QRect(), Qt::TextExpandTabs, QStringLiteral("Two words")).width() + 4);
}
