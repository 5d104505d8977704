/*
 * Checks the month control from its date grid to its drawn pixels. Tests that need holidays use a
 * fixture that puts an in-memory source into the shared cache and removes it afterwards; the
 * source counts its reads, which shows when the cache asks again. The grid, cell, path and button
 * tests work without that fixture. Drawing is checked by rendering onto a white image and
 * comparing single pixels or counting those of a colour.
 */
#include "Client/Calendar/HolidayCache.h"
#include "Client/Calendar/MonthControl.h"
#include "QVAPI/foundation/ServerTime.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holidays from memory, counting the reads.
class FixedHolidays : public CHolidays::Source
{
public:
    std::vector<QDate> days;
    // Raised before the failure check, so a failed read counts as well.
    int reads = 0;
    bool failing = false;

    // Answers for the whole year in which the range starts and ignores the range's end. A failure
    // is nullopt; a year without holidays is an empty list, which the cache treats as a successful
    // read.
    std::optional<std::vector<TSendRec>> records(uint32_t from, uint32_t) override
    {
        ++reads;
        if (failing)
            return std::nullopt;
        // Taken in local time, as the days below are also converted from their local midnight.
        const int year = DateCustom::dateWithQorvelTime(double(from)).toLocalTime().date().year();
        std::vector<TSendRec> found;
        for (const QDate& d : days) {
            if (d.year() != year)
                continue;
            TSendRec r;
            r.setSendTime(uint32_t(DateCustom::qorvelTime(d.startOfDay())));
            // The name carries the date, so a test can tell that a name belongs to the day it
            // asked for, such as "Holiday 2012-05-01".
            SetSRSubjectUnicode(&r, QStringLiteral("Holiday %1").arg(d.toString(Qt::ISODate)));
            found.push_back(r);
        }
        return found;
    }
    std::optional<int64_t> archiveTime() override { return 0; }
};

// The cache is one object for the whole process, so each test installs its own source and takes it
// away again. The fixture keeps a pointer to it, through which tests change the days or make reads
// fail while the cache is using it.
struct MonthControlTest : ::testing::Test
{
    std::shared_ptr<FixedHolidays> holidays = std::make_shared<FixedHolidays>();
    MonthControlTest() { CHolidays::sharedInstance().setSource(holidays); }
    ~MonthControlTest() override { CHolidays::sharedInstance().setSource(nullptr); }
};

TEST(MonthGrid, FirstCellTable)
{
    struct Case {
        QDate month, first;
        // Index of the month's first day, which is also the number of days shown before it. Weeks
        // start on Monday, so a month starting on a Sunday has 6.
        int dayOneAt;
    };
    const Case cases[] = {
        {QDate(2010, 2, 1), QDate(2010, 2, 1), 0},     // starts on a Monday
        {QDate(2010, 8, 15), QDate(2010, 7, 26), 6},   // starts on a Sunday
        {QDate(2010, 6, 1), QDate(2010, 5, 31), 1},    // starts on a Tuesday
        {QDate(2012, 1, 1), QDate(2011, 12, 26), 6},   // January: the previous month is last year's
        {QDate(2011, 12, 1), QDate(2011, 11, 28), 3},  // December: the next month is next year's
    };
    for (const Case& c : cases) {
        // The day within the month does not matter: 15 August 2010 gives the grid that starts on
        // 26 July.
        const auto cells = MonthControl::cellsFor(c.month);
        EXPECT_EQ(cells[0].date, c.first) << c.month.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(cells[size_t(c.dayOneAt)].date, QDate(c.month.year(), c.month.month(), 1));
        EXPECT_TRUE(cells[size_t(c.dayOneAt)].inMonth);
        // A month that starts on a Monday has its own first day in cell 0, so there is no greyed
        // day to check.
        if (c.dayOneAt > 0) {
            EXPECT_FALSE(cells[0].inMonth);
        }
        // Together with the first cell this fixes every date in the grid, including the steps
        // across month and year ends.
        for (size_t i = 1; i < cells.size(); ++i)
            EXPECT_EQ(cells[i - 1].date.addDays(1), cells[i].date);
    }
    // February 2010: four rows of its own days, then 1 to 14 March greyed.
    const auto february = MonthControl::cellsFor(QDate(2010, 2, 1));
    EXPECT_EQ(february[27].date, QDate(2010, 2, 28));
    EXPECT_EQ(february[28].date, QDate(2010, 3, 1));
    EXPECT_FALSE(february[28].inMonth);
    EXPECT_EQ(february[41].date, QDate(2010, 3, 14));
    const auto december = MonthControl::cellsFor(QDate(2011, 12, 1));
    // Three days of November and 31 of December fill cells 0 to 33, so 1 January is in cell 34 and
    // 8 January in the last, 41.
    EXPECT_EQ(december[41].date, QDate(2012, 1, 8));
}

TEST_F(MonthControlTest, ClickOnAGreyedDayShowsItsMonth)
{
    MonthControl control;
    control.resize(210, 180);
    control.setMonthValue(QDate(2011, 1, 10));
    control.setSelectedDate(QDate(2011, 1, 10));
    QSignalSpy selected(&control, &MonthControl::dateSelected);
    QSignalSpy changed(&control, &MonthControl::monthChanged);
    // January 2011 starts on a Saturday: cells 27-31 December, then January, then February.
    const int third = 38;
    // Five days of December and 31 of January come first, so 1 February has index 36 and 3
    // February index 38.
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.cellRect(third).center().toPoint());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toDate(), QDate(2011, 2, 3));
    EXPECT_EQ(control.selectedValue(), QDate(2011, 2, 3));
    EXPECT_EQ(control.monthValue(), QDate(2011, 2, 1));
    // The click moved the control to February without this signal; the arrow test below shows that
    // paging does send it.
    EXPECT_EQ(changed.count(), 0);
    // The title area is no day.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(MonthControlTest, ArrowsPageMonthsAndKeepTheSelection)
{
    MonthControl control;
    control.resize(210, 180);
    control.show();
    control.setMonthValue(QDate(2011, 1, 10));
    control.setSelectedDate(QDate(2011, 1, 10));
    QSignalSpy changed(&control, &MonthControl::monthChanged);
    QTest::mouseClick(control.leftButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    // The month value is the first of its month: it was set with 10 January, and one page back
    // gives 1 December of the year before.
    EXPECT_EQ(control.monthValue(), QDate(2010, 12, 1));
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2010, 12, 1));
    QTest::mouseClick(control.rightButton(), Qt::LeftButton);
    QTest::mouseClick(control.rightButton(), Qt::LeftButton);
    EXPECT_EQ(control.monthValue(), QDate(2011, 2, 1));
    // One page back and two forward, each with its own signal.
    EXPECT_EQ(changed.count(), 3);
    // Paging leaves the selection alone even when its day is out of sight: the February grid
    // begins on 31 January.
    EXPECT_EQ(control.selectedValue(), QDate(2011, 1, 10));
}

TEST_F(MonthControlTest, HolidaysAreReadOncePerYearAndNeverWhilePainting)
{
    holidays->days = {QDate(2011, 12, 26), QDate(2012, 1, 1), QDate(2012, 5, 1)};
    MonthControl control;
    control.resize(210, 180);
    // Reads are compared as differences, so those made while the control was being created do not
    // disturb the result.
    const int beforeJanuary = holidays->reads;
    control.setMonthValue(QDate(2012, 1, 1));  // touches 2011 and 2012
    EXPECT_TRUE(CHolidays::sharedInstance().isYearRead(2011));
    EXPECT_TRUE(CHolidays::sharedInstance().isYearRead(2012));
    const int afterJanuary = holidays->reads;
    EXPECT_EQ(afterJanuary - beforeJanuary, 2);

    // Rendering directly after the cache was reinitialized is the hard case: the paint must not
    // fetch anything, even though the cache was just reset.
    CHolidays::sharedInstance().reinitialize();
    const int beforePaint = holidays->reads;
    QImage image(control.size(), QImage::Format_ARGB32);
    control.render(&image);
    EXPECT_EQ(holidays->reads, beforePaint);

    control.setMonthValue(QDate(2012, 1, 1));
    const int reread = holidays->reads;
    control.setMonthValue(QDate(2012, 2, 1));
    control.render(&image);
    // February's grid, 30 January to 11 March, lies in 2012, which January's grid has already
    // brought in.
    EXPECT_EQ(holidays->reads, reread);
    // No grid shown here contains May; the day is known because a read covers the whole year.
    EXPECT_TRUE(CHolidays::sharedInstance().isKnownHoliday(2012, 5, 1));
    EXPECT_EQ(CHolidays::sharedInstance().getName(QDate(2012, 5, 1)), QStringLiteral("Holiday 2012-05-01"));
    EXPECT_FALSE(CHolidays::sharedInstance().isKnownHoliday(2012, 5, 2));
}

TEST_F(MonthControlTest, HolidayCacheYearsAndFailures)
{
    CHolidays& cache = CHolidays::sharedInstance();
    holidays->days = {QDate(2030, 5, 1)};
    // Years outside the cache's range are answered with false without asking the source. 2035 is
    // still inside, as the read below shows, and 2036 is not.
    EXPECT_FALSE(cache.isHoliday(1999, 1, 1));
    EXPECT_FALSE(cache.isHoliday(2036, 5, 1));
    EXPECT_EQ(holidays->reads, 0);
    EXPECT_TRUE(cache.isHoliday(2030, 5, 1));
    EXPECT_FALSE(cache.isHoliday(2035, 12, 31));
    // The source has no holiday for 2035, yet the year counts as read. Otherwise a year without
    // holidays would be asked for on each call.
    EXPECT_TRUE(cache.isYearRead(2035));
    const int reads = holidays->reads;
    EXPECT_FALSE(cache.isHoliday(2030, 5, 2));
    EXPECT_EQ(holidays->reads, reads);

    // A read that fails leaves the year unread, so it is asked again.
    holidays->failing = true;
    // The caller sees a failed read as "no holiday"; only isYearRead tells the two apart.
    EXPECT_FALSE(cache.isHoliday(2031, 1, 1));
    EXPECT_FALSE(cache.isYearRead(2031));
    holidays->failing = false;
    holidays->days = {QDate(2031, 1, 1)};
    EXPECT_TRUE(cache.isHoliday(2031, 1, 1));
}

// Draws a copy of the cell, since the text has to be set first, at 60 by 50 on white. The pixel
// positions in the tests below depend on this size.
QImage drawnCell(const CCalendarControlCell& cell, const QString& text = QStringLiteral("28"))
{
    QImage image(60, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CCalendarControlCell c = cell;
    c.setStringValue(text);
    c.draw(painter, QRectF(0, 0, 60, 50));
    return image;
}

// Counts exact matches only. Smoothed edges of a digit are blended with the background and are not
// counted, so the result is lower than the visible ink.
int inked(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

CCalendarControlCell cellOf(bool selected, bool enabled, bool today, bool holiday)
{
    CCalendarControlCell c;
    c.setSelected(selected);
    c.setEnabled(enabled);
    c.setToday(today);
    c.setHoliday(holiday);
    return c;
}

// The cases show which state wins. Selection decides the frame and the fill, with a fill of its
// own on a holiday. An enabled selected day has red bold text even when it is today. Without
// selection, today makes the text black and bold also on a holiday, while the fill stays that of
// the holiday.
TEST(MonthControlCell, ColourTable)
{
    struct Case {
        const char* name;
        bool selected, enabled, today, holiday;
        QColor text;
        bool bold;
        // Expected at the middle of the left border and just inside the upper left corner. The two
        // differ only for selected cells, which have a frame.
        QColor edge, inside;
    };
    const QColor white(Qt::white), frame(125, 132, 179);
    const Case cases[] = {
        {"selected", true, true, false, false, QColor(255, 0, 0), true, frame, QColor(215, 220, 234)},
        {"selected holiday", true, true, false, true, QColor(255, 0, 0), true, frame, QColor(242, 199, 202)},
        {"selected, disabled", true, false, false, false, QColor(0, 0, 0), false, frame, QColor(215, 220, 234)},
        {"today selected", true, true, true, false, QColor(255, 0, 0), true, frame, QColor(215, 220, 234)},
        {"today holiday", false, true, true, true, QColor(0, 0, 0), true, QColor(253, 237, 238), QColor(253, 237, 238)},
        {"holiday", false, true, false, true, QColor(0, 255, 0), false, QColor(253, 237, 238), QColor(253, 237, 238)},
        {"plain", false, true, false, false, QColor(0, 0, 0), false, white, white},
        {"other month", false, false, false, false, QColor(169, 169, 169), false, white, white},
        {"today in another month", false, false, true, false, QColor(0, 0, 0), true, white, white},
    };
    for (const Case& c : cases) {
        const CCalendarControlCell cell = cellOf(c.selected, c.enabled, c.today, c.holiday);
        EXPECT_EQ(cell.textColor(), c.text) << c.name;
        EXPECT_EQ(cell.boldText(), c.bold) << c.name;
        const QImage image = drawnCell(cell);
        EXPECT_EQ(image.pixelColor(0, 25), c.edge) << c.name;
        EXPECT_EQ(image.pixelColor(2, 2), c.inside) << c.name;
        EXPECT_GT(inked(image, c.text), 10) << c.name << ": the number is drawn in its colour";
    }
}

TEST(MonthControlCell, TodayIsBold)
{
    const int regular = inked(drawnCell(cellOf(false, true, false, false)), Qt::black);
    const int bold = inked(drawnCell(cellOf(false, true, true, false)), Qt::black);
    // Asks for more than a tenth of extra black pixels, so 100 in the regular face need at least
    // 111 in bold. A small difference in smoothing does not pass for bold.
    EXPECT_GT(bold, regular + regular / 10);
}

TEST(MonthControlCell, HighlightDrawsADot)
{
    CCalendarControlCell cell = cellOf(false, true, false, false);
    cell.setHighlighted(true);
    // Drawn without a number, so a black pixel can come only from the dot.
    const QImage dot = drawnCell(cell, QString());
    // The strip below the number: 10 points high, the dot a third of that, centred.
    EXPECT_EQ(dot.pixelColor(30, 45), QColor(Qt::black));
    EXPECT_EQ(dot.pixelColor(30, 25), QColor(Qt::white));
    EXPECT_EQ(dot.pixelColor(20, 45), QColor(Qt::white));
}

// Fills the path so that both variants should look alike. A flipped path is drawn in Qt's own
// coordinates, with y growing downwards; for the other the painter is turned so that y grows
// upwards.
QImage filled(const QPainterPath& path, bool flipped)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!flipped) {
        // The shift has to come before the mirroring: a point at height y then lands at 40 - y. In
        // the reverse order it would land at -(y + 40), above the image.
        painter.translate(0, 40);
        painter.scale(1, -1);
    }
    painter.fillPath(path, Qt::black);
    return image;
}

TEST(MonthControlPaths, CornerMasksLookTheSameFlippedOrNot)
{
    struct Case {
        uint32_t mask;
        bool upperLeft, upperRight, lowerLeft, lowerRight;  // rounded as seen
    };
    // Single corners show a mix-up of top and bottom or left and right, the diagonal pair shows
    // that bits combine, and 15 and 0 are the two extremes.
    for (const Case& c : {Case{CORNER_UPPER_LEFT, true, false, false, false}, Case{CORNER_LOWER_RIGHT, false, false, false, true},
                          Case{CORNER_UPPER_RIGHT | CORNER_LOWER_LEFT, false, true, true, false}, Case{15, true, true, true, true},
                          Case{0, false, false, false, false}}) {
        for (bool flipped : {true, false}) {
            QPainterPath path;
            AppendRoundedRect(path, QRectF(0, 0, 40, 40), c.mask, 12, flipped);
            const QImage image = filled(path, flipped);
            // With a radius of 12 the pixel next to a rounded corner lies outside the arc and
            // stays white; at a square corner it is filled.
            EXPECT_EQ(image.pixelColor(1, 1) == Qt::white, c.upperLeft) << c.mask << " flipped " << flipped;
            EXPECT_EQ(image.pixelColor(38, 1) == Qt::white, c.upperRight) << c.mask << " flipped " << flipped;
            EXPECT_EQ(image.pixelColor(1, 38) == Qt::white, c.lowerLeft) << c.mask << " flipped " << flipped;
            EXPECT_EQ(image.pixelColor(38, 38) == Qt::white, c.lowerRight) << c.mask << " flipped " << flipped;
            // Proves that something was filled at all, as an empty path would pass for four
            // rounded corners.
            EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::black));
        }
    }
}

TEST(MonthControlPaths, RadiusIsClampedAndAPlainMaskIsARectangle)
{
    QPainterPath huge, half;
    // The radius is limited to half the shorter side: 20 high gives 10, so 1000 and 10 make the
    // same path. The radius of 9 below gives another path, which shows that the comparison can
    // tell them apart.
    AppendRoundedRect(huge, QRectF(2, 3, 40, 20), 15, 1000, true);
    AppendRoundedRect(half, QRectF(2, 3, 40, 20), 15, 10, true);
    EXPECT_EQ(huge, half);
    QPainterPath more;
    AppendRoundedRect(more, QRectF(2, 3, 40, 20), 15, 9, true);
    EXPECT_NE(more, half);

    QPainterPath plain;
    AppendRoundedRect(plain, QRectF(2, 3, 40, 20), 0, 10, false);
    ASSERT_GT(plain.elementCount(), 1);
    // The outline starts in the middle of the top edge, at 2 + 40 / 2 = 22, even when no corner is
    // rounded. The radius of 10 has no effect with an empty mask.
    EXPECT_EQ(QPointF(plain.elementAt(0)), QPointF(22, 3));
    EXPECT_EQ(QPointF(plain.elementAt(plain.elementCount() - 1)), QPointF(2, 3));
    EXPECT_EQ(plain.boundingRect(), QRectF(2, 3, 40, 20));

    const QPainterPath empty = PathWithString(QString(), QFont());
    // An empty text gives a path with a single element at the origin, not one without elements.
    EXPECT_EQ(empty.elementCount(), 1);
    EXPECT_EQ(empty.currentPosition(), QPointF(0, 0));
}

TEST(MonthControlButtons, ArrowDirectionAndPressedColour)
{
    auto tipSide = [](int direction, QSize size) {
        CCalendarButton button(direction);
        button.resize(size);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // DrawChildren alone leaves out the window background, which would otherwise cover the
        // white that the pixel tests compare with.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Dark pixels on the left half and on the right half of the triangle's column span.
        int left = 0, right = 0;
        // The arrow's colour, 35 in each channel, is far below the limit of 128, so the arrow
        // counts and the white ground does not.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    (x < image.width() / 2 ? left : right) += 1;
        return std::make_pair(left, right);
    };
    // The flat side holds more ink than the tip: it faces away from the arrow's direction.
    for (int direction : {0, 1}) {
        // Direction 0 points to the right like 1; -1, checked after the loop, points to the left.
        const auto [left, right] = tipSide(direction, QSize(30, 30));
        EXPECT_GT(left, right) << direction;
    }
    const auto [left, right] = tipSide(-1, QSize(30, 30));
    EXPECT_LT(left, right);
    // Wider than high: the triangle stays in the centred square.
    CCalendarButton wide(1);
    // In a button of 90 by 30 the centred square covers x from 30 to 60, so columns 20 and 70 must
    // stay white over the full height.
    wide.resize(90, 30);
    QImage image(wide.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    wide.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(image.pixelColor(20, y), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(70, y), QColor(Qt::white));
    }
    EXPECT_EQ(wide.arrowColor(), QColor(35, 35, 35));
    wide.setDown(true);
    // Pressing darkens the colour to 0.7 of its value: 35 becomes 24.5, rounded to 25.
    EXPECT_EQ(wide.arrowColor().red(), qRound(35 * 0.7));
}

TEST_F(MonthControlTest, Screenshot)
{
    holidays->days = {QDate(2010, 8, 12)};
    MonthControl control;
    control.resize(240, 200);
    // A fixed day, so the picture does not depend on when the test runs.
    control.setToday(QDate(2010, 8, 20));
    control.setMonthValue(QDate(2010, 8, 1));
    control.setSelectedDate(QDate(2010, 8, 11));
    control.show();
    const QImage shot = control.grab().toImage();
    QDir().mkpath(qorvelArtefactDir());
    // The platform's name is part of the file name, so runs on different platforms do not
    // overwrite each other's picture.
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/month_control_%1.png").arg(QGuiApplication::platformName())));
    // The selected day's frame and the holiday's fill are in their cells only.
    const qreal ratio = shot.devicePixelRatio();
    auto seen = [&](int cell, const QColor& colour) {
        // Cell rectangles are in logical points but the picture is in device pixels; at a ratio of
        // 2 a cell at x = 30 starts at pixel 60.
        const QRect area = QRectF(control.cellRect(cell).topLeft() * ratio, control.cellRect(cell).size() * ratio).toRect();
        // Stays off the border pixels, where a neighbouring cell's frame or fill could reach in
        // and give a false match.
        for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
            for (int x = area.left() + 2; x < area.right() - 1; ++x)
                if (shot.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    // 1 August is in cell 6, so 11 August is in cell 16, the third column of the third row. The
    // 10th is neither selected nor a holiday and serves as the comparison for both colours.
    const int eleventh = 2 * 7 + 2, twelfth = 2 * 7 + 3, tenth = 2 * 7 + 1;  // 26 July is the first cell
    EXPECT_TRUE(seen(eleventh, QColor(215, 220, 234)));
    EXPECT_FALSE(seen(tenth, QColor(215, 220, 234)));
    EXPECT_TRUE(seen(twelfth, QColor(253, 237, 238)));
    EXPECT_FALSE(seen(tenth, QColor(253, 237, 238)));
}

}  // namespace
