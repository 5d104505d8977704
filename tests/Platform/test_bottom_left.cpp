#include "Platform/BottomLeft.h"

#include <gtest/gtest.h>

TEST(BottomLeft, FramesAndPointsTurnAroundTheContainerHeight)
{
    // A 24-high button 11 above the bottom of a 50-high bar sits 15 below its top.
    EXPECT_EQ(BottomLeft::toTopLeft(QRect(395, 11, 100, 24), 50), QRect(395, 15, 100, 24));
    EXPECT_EQ(BottomLeft::toTopLeft(QRectF(0, 0, 10, 50), 50), QRectF(0, 0, 10, 50));
    EXPECT_EQ(BottomLeft::fromTopLeft(BottomLeft::toTopLeft(QRectF(3.5, 7.25, 20, 4), 100), 100),
              QRectF(3.5, 7.25, 20, 4));
    // A pop-up whose top-left corner belongs at a point 30 above the bottom of a 200-high screen.
    EXPECT_EQ(BottomLeft::toTopLeft(QPointF(12, 30), 200), QPointF(12, 170));
}
