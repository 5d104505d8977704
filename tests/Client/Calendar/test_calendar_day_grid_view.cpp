/*
 * Renders the day grid widget and reads single pixels back to check colours, selection, entries
 * and the red marks for entries out of sight. Each test lays out a day, hands its slots to the
 * grid, and then draws the grid into an image or grabs it. The sample points follow from the row
 * height and the time bar width, so changing either moves them. One test also sends a click and
 * reads the hit from the signal, and the last one saves a picture.
 */
#include "Calendar/CalendarDayFixture.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/Categories/ColorCustom.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace calendar_records;

namespace {

// The colour as it lands on an opaque picture.
QColor onPicture(const QColor& c)
{
    // Writing the pixel and reading it back gives the colour as 8-bit RGB. QColor compares its
    // colour model and wider channels too, so the original could differ from a pixel that looks
    // the same.
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::white);
    one.setPixelColor(0, 0, c);
    return one.pixelColor(0, 0);
}

TEST_F(HalfHourSlotsTest, BandsLinesSelectionAndEntries)
{
    LaidOutCalendarDay day({{at(9), at(10)}});
    CalendarViewDayGridView grid;
    grid.setRowHeight(10);
    grid.resize(300, 480);
    grid.setDays({&day.slots});
    // The rows are given in reverse order; row 30 must show as selected all the same.
    grid.setSelection(31, 30);
    QImage image(grid.size(), QImage::Format_ARGB32);
    grid.render(&image);
    // At 10 pixels a row, y = 205 is the middle of slot 20. The band samples end in 5 to stay
    // clear of the lines, and the line samples 160, 170 and 360 hit the top pixel of rows 16, 17
    // and 36.
    EXPECT_EQ(image.pixelColor(200, 205), onPicture(ColorCustom::calendarColorkWork(2)));
    EXPECT_EQ(image.pixelColor(200, 55), onPicture(ColorCustom::calendarColorNoWork(2)));
    EXPECT_EQ(image.pixelColor(200, 395), onPicture(ColorCustom::calendarColorNoWork(2)));
    EXPECT_EQ(image.pixelColor(200, 160), onPicture(ColorCustom::calendarColorLinHourNoWork(2)));
    EXPECT_EQ(image.pixelColor(200, 170), onPicture(ColorCustom::calendarColorLinHalfWork(2)));
    EXPECT_EQ(image.pixelColor(200, 360), onPicture(ColorCustom::calendarColorLinHourWork(2)));
    EXPECT_EQ(image.pixelColor(200, 305), QColor(215, 220, 234));
    EXPECT_EQ(image.pixelColor(1, 305), QColor(215, 220, 234));
    const int tbw = grid.metrics().timeBarWidth;
    // Slot 18 spans y = 180 to 189. The entry's outline lies on the first pixel after the time
    // bar, and its coloured bar begins within two pixels of it.
    EXPECT_EQ(image.pixelColor(tbw + 2, 185), QColor(0xFB, 0x68, 0x69));
    EXPECT_EQ(image.pixelColor(tbw, 185), QColor(Qt::black));

    QSignalSpy pressed(&grid, &CalendarViewDayGridView::pressed);
    // y = 195 is in the entry's second row, so the hit must name the same entry with row 19.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(150, 195));
    ASSERT_EQ(pressed.count(), 1);
    const auto hit = pressed.at(0).at(0).value<CalendarDayGridHit>();
    EXPECT_EQ(hit.entry, day.entries[0].get());
    EXPECT_EQ(hit.row, 19);
}

TEST_F(HalfHourSlotsTest, MarksShowEntriesOutsideTheVisibleRows)
{
    LaidOutCalendarDay day({{at(7), at(8)}, {at(20), at(21)}});
    QScrollArea area;
    // The scroll area takes ownership in setWidget and deletes the grid, so nothing here does.
    auto* grid = new CalendarViewDayGridView;
    grid->setRowHeight(10);
    grid->setDays({&day.slots});
    area.setWidget(grid);
    area.setWidgetResizable(true);
    area.resize(320, 200);
    area.show();
    // The viewport's height and the scroll range are settled only once the window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Looks for pure red in the right 12 pixels of the time bar, between two heights of the
    // viewport. The limits are in logical pixels and are scaled, because the grabbed image has
    // device pixels.
    auto redIn = [&](int top, int bottom) {
        const QImage shot = area.viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const int tbw = grid->metrics().timeBarWidth;
        for (int y = int(top * ratio); y < int(bottom * ratio) && y < shot.height(); ++y)
            for (int x = int((tbw - 12) * ratio); x < int(tbw * ratio); ++x)
                if (shot.pixelColor(x, y) == QColor(255, 0, 0))
                    return true;
        return false;
    };
    const int h = area.viewport()->height();
    area.verticalScrollBar()->setValue(100);  // rows 10 to 29 shown: 07:00 inside, 20:00 below
    // Lets the event loop run, so that the scrolled grid is repainted before the grab.
    QTest::qWait(10);
    EXPECT_FALSE(redIn(0, 12));
    EXPECT_TRUE(redIn(h - 12, h));
    area.verticalScrollBar()->setValue(250);  // rows 25 to 44: 07:00 above, 20:00 inside
    QTest::qWait(10);
    EXPECT_TRUE(redIn(0, 12));
    EXPECT_FALSE(redIn(h - 12, h));
}

TEST_F(HalfHourSlotsTest, ScreenshotOfABusyDay)
{
    LaidOutCalendarDay day({{at(8), at(9, 30)}, {at(8, 30), at(9)}, {at(9), at(11)}, {at(9), at(9, 30)}, {at(9), at(9, 30)},
                 {at(9, 30), at(10)}, {at(12), at(13)}, {at(-2), at(1)}, {at(23), at(26)}});
    for (size_t i = 0; i < day.entries.size(); ++i)
        day.entries[i]->setSymbolColor(int32_t(i));
    CalendarViewDayGridView grid;
    grid.setRowHeight(16);
    grid.resize(420, 48 * 16);
    grid.setDays({&day.slots});
    grid.setSelection(26, 27);
    grid.show();
    const QImage shot = grid.grab().toImage();
    // Saving does not create the directory. The platform name in the file name keeps runs on
    // different Qt platforms from overwriting each other's picture.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/day_grid_%1.png").arg(QGuiApplication::platformName())));
    // Every entry's box shows its left bar where the grid put it.
    const qreal ratio = shot.devicePixelRatio();
    // The entries have different symbol colours, yet the same bar colour is expected for each: the
    // symbol colour must not reach the bar.
    for (const CalendarDayGridBox& box : CalendarDayGridBoxes(day.slots, grid.metrics()))
        EXPECT_EQ(shot.pixelColor(QPoint(box.frame.x() + 2, box.frame.center().y()) * ratio), QColor(0xFB, 0x68, 0x69))
            << box.slot;
}

}  // namespace
