/*
 * Checks where popup windows land, how a group box draws its frame around its title, and how a
 * document window looks on two surfaces. Positions go in measured from the bottom left and are
 * compared with Qt's top-left ones, so the expected values are built from the screen height. The
 * drawing tests grab a widget into an image and compare single pixels with the colours the code
 * reports.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/GroupBox.h"
#include "Platform/BottomLeft.h"
#include "ProfileHome.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QWidget* viewOfSize(int width, int height)
{
    auto* view = new QWidget;
    view->resize(width, height);
    return view;
}

TEST(PopupWindow, TopLeftLandsAtThePoint)
{
    const int screenHeight = screenHeightForFrames();
    ASSERT_GT(screenHeight, 400);

    // Without a reference window the point is in bottom-left screen terms.
    CPopupWindow onScreen(viewOfSize(120, 80), QPointF(300, 350), nullptr);
    EXPECT_EQ(onScreen.size(), QSize(120, 80));
    // A point 350 above the bottom edge lies screenHeight - 350 below the top edge, and the
    // popup's top left corner goes there.
    EXPECT_EQ(onScreen.pos(), QPoint(300, screenHeight - 350));
    EXPECT_TRUE(onScreen.windowFlags().testFlag(Qt::FramelessWindowHint));

    // With one, in the bottom-left terms of that window's content.
    CWindow reference(QRect(100, 100, 400, 300));
    reference.show();
    CPopupWindow below(viewOfSize(150, 60), QPointF(20, 50), &reference);
    // The reference's content top is at screenHeight - 400; the point is 250 below it.
    EXPECT_EQ(below.pos(), QPoint(120, screenHeight - 400 + 250));
}

TEST(PopupWindow, StaysWhereItIsWhenShouldResizeBottomIsOff)
{
    const int screenHeight = screenHeightForFrames();
    CWindow reference(QRect(100, 100, 400, 300));
    reference.show();
    CPopupWindow popup(viewOfSize(150, 60), QPointF(20, 50), &reference);
    const QPoint first = popup.pos();

    // Content frame, as the window was made with.
    reference.setGeometry(BottomLeft::toTopLeft(QRect(140, 90, 400, 300), screenHeight));
    // Switched off after the reference has moved, so the explicit update has a new place to go to
    // and must ignore it.
    popup.setShouldResizeBottom(false);
    popup.updatePosition();
    EXPECT_EQ(popup.pos(), first);

    popup.setShouldResizeBottom(true);
    popup.updatePosition();
    // The reference now starts at x = 140 with its bottom at 90, so its content top is 90 + 300 =
    // 390 above the screen's bottom. The point is 50 up in a height of 300, hence 250 below that
    // top, and x is 140 + 20 = 160.
    EXPECT_EQ(popup.pos(), QPoint(160, screenHeight - 390 + 250));
}

// Bottom-left: the top edge of the frame is 5 points under the box's top (kTitleRoom), so its row
// from the top is 5.
TEST(GroupBox, TopEdgeHasAGapForTheTitle)
{
    // Only a visible title with text opens a gap; an empty title and a hidden one must both leave
    // the frame closed.
    const struct
    {
        const char* title;
        bool titleVisible;
    } rows[] = {{"Connection", true}, {"W", true}, {"", true}, {"Hidden", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        CBox box;
        box.resize(240, 80);
        box.setTitle(QString::fromUtf8(row.title));
        box.setTitleVisible(row.titleVisible);
        const QImage picture = box.grab().toImage();
        const QColor stroke = CBox::strokeColor();
        const bool gap = row.titleVisible && row.title[0] != '\0';
        const int edgeRow = gap ? 5 : 0;
        // Without a gap start and end are both 240, so the range is empty: every column must show
        // the stroke and the search for title pixels finds none.
        const int gapStart = gap ? 10 : 240;
        // With a title 60 pixels wide the gap covers columns 10 to 73.
        const int gapEnd = gap ? 10 + box.titleWidth() + 4 : 240;
        if (gap) {
            // A gap running to the right edge would leave no frame after the title to check.
            ASSERT_LT(gapEnd, 240);
        }
        for (int x = 0; x < 240; ++x) {
            const bool inGap = x >= gapStart && x < gapEnd;
            // Works in both directions: the stroke must be present outside the gap and absent
            // inside it.
            ASSERT_EQ(picture.pixelColor(x, edgeRow) == stroke, !inGap) << "x " << x;
        }
        // Sides and bottom are closed.
        for (int y = edgeRow; y < 80; ++y) {
            ASSERT_EQ(picture.pixelColor(0, y), stroke) << "y " << y;
            ASSERT_EQ(picture.pixelColor(239, y), stroke) << "y " << y;
        }
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(picture.pixelColor(x, 79), stroke) << "x " << x;
        // The title is drawn in its colour inside the gap.
        int titlePixels = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = gapStart; x < gapEnd; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The title's colour is recognised by blue exceeding red by more than 60, which
                // still holds for many of the softened edge pixels and never for grey ones.
                if (c.blue() - c.red() > 60)
                    ++titlePixels;
            }
        EXPECT_EQ(titlePixels > 0, gap);
    }
}

TEST(CustomWindowPictures, DocumentWindowWithAGroupBoxOnTwoSurfaces)
{
    ProfileHome home;
    // The surface index is global, so it is put back at the end for the tests that follow.
    const uint16_t saved = GetSurfaceIndex();
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    for (const uint16_t surface : {uint16_t(0), uint16_t(3)}) {
        SCOPED_TRACE(surface);
        SetSurfaceIndex(surface);
        CWindow window(QRect(0, 0, 360, 220));
        auto* content = new CWindowContentView;
        window.setContentView(content);
        auto* box = new CBox(content);
        box->setTitle(QStringLiteral("Connection"));
        box->setGeometry(20, 24, 320, 110);
        auto* closed = new CBox(content);
        closed->setGeometry(20, 150, 320, 50);
        window.show();
        const QImage picture = window.grab().toImage();
        // This point is below both boxes, as the lower one ends at 150 + 50 = 200, so the bare
        // surface must show there.
        EXPECT_EQ(picture.pixelColor(180, 210), ColorCustom::programSurfaceBackground());
        EXPECT_TRUE(picture.save(dir + QStringLiteral("/custom_window_surface_%1.png").arg(surface)));
    }
    SetSurfaceIndex(saved);
}

}  // namespace
