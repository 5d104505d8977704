// Where a chat window opens: the place of the last one, pulled back onto a screen when it lies off
// every screen.
#include "Client/Chat/ChatWindowPlace.h"

#include <gtest/gtest.h>

namespace {

// Checks the two pure calculations that place a chat window: onScreen moves a saved rectangle back
// onto a screen, and besideOthers shifts a start point off the points already taken. Both get
// everything as arguments, so no window or real screen is needed.
TEST(ChatWindowPlace, APlaceOffEveryScreenIsPulledBack)
{
    const QList<QRect> screens = {QRect(0, 0, 1920, 1170), QRect(1920, 0, 1280, 1024)};
    const struct
    {
        const char* name;
        QRect saved;
        QPoint expected;
    } cases[] = {
        {"on the first screen", QRect(500, 300, 350, 400), QPoint(500, 300)},
        {"on the second screen", QRect(2500, 100, 350, 400), QPoint(2500, 100)},
        {"partly off the right edge, top edge reachable", QRect(3100, 100, 350, 400), QPoint(3100, 100)},
        {"right of every screen", QRect(4000, 100, 350, 400), QPoint(2850, 100)},
        {"below both screens, nearer the first", QRect(2000, 1500, 350, 400), QPoint(1570, 770)},
        {"below the second screen", QRect(2900, 1500, 350, 400), QPoint(2850, 624)},
        {"above the first screen", QRect(100, -600, 350, 400), QPoint(100, 0)},
        {"left of the first screen", QRect(-900, 300, 350, 400), QPoint(0, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the corner comes back; the size is used to fit the window in. Right of every
        // screen, x becomes 1920 + 1280 - 350 = 2850 while y stays 100.
        EXPECT_EQ(ChatWindowPlace::onScreen(c.saved, screens), c.expected);
    }
    // Without screens there is nothing to pull towards, so the place comes back unchanged.
    EXPECT_EQ(ChatWindowPlace::onScreen(QRect(-5000, -5000, 350, 400), {}), QPoint(-5000, -5000));
}

TEST(ChatWindowPlace, AWindowNeverStartsWhereAnotherStarts)
{
    const QPoint o(100, 50);
    const QPoint step(ChatWindowPlace::kStep, ChatWindowPlace::kStep);
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {}), o);
    // Only an exact match counts as taken; one pixel beside it is free.
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {QPoint(101, 50)}), o);
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {o}), o + step);
    // The list is in no useful order: after stepping off o, the entry already passed must be
    // compared again.
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {o + step, o}), o + 2 * step);
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {o, o + 2 * step}), o + step);
    // The same place taken twice still needs only one step.
    EXPECT_EQ(ChatWindowPlace::besideOthers(o, {o, o}), o + step);
}

}  // namespace
