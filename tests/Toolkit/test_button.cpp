/*
 * Checks how a push button places its picture and title, what it paints, and how its hover fade
 * runs. The geometry tests ask the cell or the button for rectangles and compare them with
 * worked-out numbers. The drawing tests grab a button that was never shown and sample single
 * pixels, mostly against the theme's highlight colour. Pointer entry and exit are synthetic
 * events, and the fade is mostly stepped by calling the timer function by hand, so those results
 * do not depend on timing. The last test paints a row of buttons in different states and saves the
 * picture.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/Button.h"
#include "Common/ToolbarImage.h"
#include "PictureFixtures.h"
#include "Platform/BottomLeft.h"
#include "ProfileHome.h"
#include "WaitFor.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// sendEvent() delivers the event before it returns, so the event may live on the stack and the
// caller can check the button's state on its next line.
void sendEnter(QWidget& w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&w, &event);
}

void sendLeave(QWidget& w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

// The colour in the middle of a drawn button.
QColor centre(QWidget& w)
{
    // grab() paints the widget at once, even one that was never shown, so a state set just before
    // is already in the picture.
    const QImage image = w.grab().toImage();
    return pixelAt(image, image.width() / 2, image.height() / 2);
}

// Labels a table row in failure output. The switch has no default, so a compiler that checks enum
// switches can point out a position added later; the last return covers values outside the enum.
const char* positionName(ImagePosition p)
{
    switch (p) {
    case ImagePosition::NoImage: return "NoImage";
    case ImagePosition::ImageOnly: return "ImageOnly";
    case ImagePosition::ImageLeft: return "ImageLeft";
    case ImagePosition::ImageRight: return "ImageRight";
    case ImagePosition::ImageBelow: return "ImageBelow";
    case ImagePosition::ImageAbove: return "ImageAbove";
    case ImagePosition::ImageOverlaps: return "ImageOverlaps";
    }
    return "?";
}

}  // namespace

// Bottom-left rectangles: ImageAbove puts the picture near the top edge.
TEST(ButtonGeometry, ImageRectangleForEachPosition)
{
    // Centring halves the free room: (100 - 16) / 2 = 42 and (40 - 16) / 2 = 12. ImageLeft stays 5
    // points from the left edge and ImageAbove 3 from the top, so y = 40 - 16 - 3 = 21. The origin
    // of the bounds is added: the 32-point picture lands at y = 20 + 40 - 32 - 3 = 25. An empty
    // expected rectangle means that the position, or a picture of zero size, gives no place for a
    // picture.
    const struct
    {
        QRectF bounds;
        ImagePosition position;
        QSizeF picture;
        QRectF expected;
    } rows[] = {
        {{0, 0, 100, 40}, ImagePosition::ImageOnly, {16, 16}, {42, 12, 16, 16}},
        {{0, 0, 100, 40}, ImagePosition::ImageLeft, {16, 16}, {5, 12, 16, 16}},
        {{0, 0, 100, 40}, ImagePosition::ImageAbove, {16, 16}, {42, 21, 16, 16}},
        {{10, 20, 100, 40}, ImagePosition::ImageOnly, {16, 16}, {52, 32, 16, 16}},
        {{10, 20, 100, 40}, ImagePosition::ImageAbove, {32, 32}, {44, 25, 32, 32}},
        // Odd room rounds down.
        {{0, 0, 41, 41}, ImagePosition::ImageOnly, {16, 16}, {12, 12, 16, 16}},
        {{0, 0, 41, 41}, ImagePosition::ImageLeft, {16, 16}, {5, 12, 16, 16}},
        // A picture larger than the bounds keeps its size.
        {{0, 0, 20, 20}, ImagePosition::ImageOnly, {32, 32}, {-6, -6, 32, 32}},
        {{0, 0, 100, 40}, ImagePosition::ImageRight, {16, 16}, {}},
        {{0, 0, 100, 40}, ImagePosition::ImageBelow, {16, 16}, {}},
        {{0, 0, 100, 40}, ImagePosition::ImageOverlaps, {16, 16}, {}},
        {{0, 0, 100, 40}, ImagePosition::NoImage, {16, 16}, {}},
        {{0, 0, 100, 40}, ImagePosition::ImageOnly, {0, 0}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(positionName(row.position));
        EXPECT_EQ(CButtonCell::imageRectForBounds(row.bounds, row.position, row.picture), row.expected);
    }
}

TEST(ButtonGeometry, TitleRectangleBesideOrBelowThePicture)
{
    const QSizeF title(30, 14);
    // Beside the picture the room is 79 by 34, so x = 21 + floor((79 - 30) / 2) = 45 and y = 3 +
    // (34 - 14) / 2 = 13. Below it the room is 94 by 24, so x = 3 + 32 = 35 and y = 5. The
    // adjustment is added after centring, and a positive height moves the title up: {0, 4} turns y
    // 5 into 9.
    const struct
    {
        ImagePosition position;
        QRectF image;
        QSizeF adjustment;
        QRectF expected;
    } rows[] = {
        // Beside: x from 21 to 100, y from 3 to 37.
        {ImagePosition::ImageLeft, {5, 12, 16, 16}, {0, 0}, {45, 13, 30, 14}},
        {ImagePosition::ImageLeft, {5, 12, 16, 16}, {2, -1}, {47, 12, 30, 14}},
        // Below: the lower 24 points, 3 in from each side.
        {ImagePosition::ImageAbove, {42, 21, 16, 16}, {0, 0}, {35, 5, 30, 14}},
        {ImagePosition::ImageAbove, {42, 21, 16, 16}, {0, 4}, {35, 9, 30, 14}},
        // Without a picture beside or above, the title is centred in the whole button.
        {ImagePosition::NoImage, {}, {0, 0}, {35, 13, 30, 14}},
        {ImagePosition::ImageOnly, {42, 12, 16, 16}, {0, 0}, {35, 13, 30, 14}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(positionName(row.position));
        // The picture's rectangle is passed in, so these rows do not depend on the picture
        // calculation tested above.
        EXPECT_EQ(CButtonCell::titleRectForBounds(QRectF(0, 0, 100, 40), row.position, row.image, title, row.adjustment),
                  row.expected);
    }
}

TEST(ButtonGeometry, SheetPictureSizeComesFromTheSheet)
{
    // A rectangle appears once both sheet and index are set. Its 32-point size then gives y = (40
    // - 32) / 2 = 4, while x keeps the left margin of 5.
    CButton button;
    button.resize(100, 40);
    button.setImagePosition(ImagePosition::ImageLeft);
    EXPECT_TRUE(button.imageRectForBounds(QRectF(0, 0, 100, 40)).isEmpty());  // no picture yet
    button.setImageToolbar(kSheetBitmap32);
    EXPECT_TRUE(button.imageRectForBounds(QRectF(0, 0, 100, 40)).isEmpty());  // sheet without index
    button.setImageIndex(6);
    EXPECT_EQ(button.imageRectForBounds(QRectF(0, 0, 100, 40)), QRectF(5, 4, 32, 32));
}

// A fresh button has no title adjustment: its title sits exactly in the middle.
TEST(ButtonGeometry, PlainTitleIsCentred)
{
    CButton button;
    button.setText(QStringLiteral("Connect"));
    const QRectF title = button.titleRectForBounds(QRectF(0, 0, 100, 40));
    // Stops here if the text measures nothing, because centring an empty title would prove
    // nothing. The width depends on the installed font, so the expected position is computed from
    // it: a width of 45 would give floor(27.5) = 27.
    ASSERT_GT(title.width(), 0);
    EXPECT_EQ(title.x(), std::floor((100 - title.width()) / 2));
    EXPECT_EQ(title.y(), std::floor((40 - title.height()) / 2));
}

// Sets surface and theme anew for each test, because both are set through free functions and not
// on the button. The order of the members matters: home is built before the button and destroyed
// after it.
class ButtonDrawing : public ::testing::Test
{
protected:
    ButtonDrawing()
    {
        SetSurfaceIndex(0);
        SetCurrentThemeNumber(0);
        button.resize(40, 20);
    }

    ProfileHome home;
    CButton button;
    const QColor highlight = ColorCustom::layoutSelectionLarge();
};

// Left cap 4 red columns, middle 8 green, right cap 4 blue: on screen 1, 38 and 1 points.
TEST_F(ButtonDrawing, CapsAreOnePointWideWhateverTheirWidthInThePicture)
{
    QImage picture = canvas(16, 10);
    {
        // The inner block ends the painter before the picture is handed to the button.
        QPainter p(&picture);
        p.fillRect(0, 0, 4, 10, QColor(255, 0, 0));
        p.fillRect(4, 0, 8, 10, QColor(0, 255, 0));
        p.fillRect(12, 0, 4, 10, QColor(0, 0, 255));
    }
    button.setBackgroundImage(picture);
    button.setBackgroundDef(QSizeF(4, 4));
    const QImage drawn = button.grab().toImage();
    ASSERT_EQ(drawn.width(), 40);
    // The 10-point picture must fill all 20 rows, hence samples at the top, middle and bottom.
    // Columns 1 and 38 lie right beside the caps, so a cap wider than one point fails there.
    for (int y : {0, 10, 19}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(colourNear(pixelAt(drawn, 0, y), QColor(255, 0, 0)));
        for (int x : {1, 2, 20, 37, 38})
            EXPECT_TRUE(colourNear(pixelAt(drawn, x, y), QColor(0, 255, 0))) << "x " << x;
        EXPECT_TRUE(colourNear(pixelAt(drawn, 39, y), QColor(0, 0, 255)));
    }
}

TEST_F(ButtonDrawing, PressedShowsThePressedPictureUnderThePressedFill)
{
    button.setBackgroundImage(solidImage(8, 8, Qt::white));
    button.setBackgroundImage2(solidImage(8, 8, Qt::black));
    EXPECT_TRUE(colourNear(centre(button), Qt::white));
    // The centre must now be the highlight and not the black of the second picture, which shows
    // that the fill is painted over the picture.
    button.setDown(true);
    EXPECT_TRUE(colourNear(centre(button), highlight));
}

TEST_F(ButtonDrawing, NothingButFillsWithoutPictureAndTitle)
{
    const QImage idle = button.grab().toImage();
    // A bare widget of the same size serves as reference, so the test holds for whatever palette
    // is in use.
    const QImage background = [&] {
        QWidget plain;
        plain.resize(40, 20);
        return plain.grab().toImage();
    }();
    // QImage can treat equal pixels in different formats as unequal, so both sides are converted
    // to one format first.
    EXPECT_EQ(idle.convertToFormat(QImage::Format_ARGB32), background.convertToFormat(QImage::Format_ARGB32));
    button.setDown(true);
    EXPECT_TRUE(colourNear(centre(button), highlight));
}

// Increment 3, maximum 20: shown from the first tick; seven ticks to reach the top and seven to leave.
TEST_F(ButtonDrawing, HoverFadeCountsTicks)
{
    // Entering starts the timer while the value is still 0, so nothing shows yet. The ticks then
    // give 3, 6, 9, 12, 15, 18 and, capped, 20, where the timer stops.
    sendEnter(button);
    EXPECT_TRUE(button.isFadeTimerActive());
    EXPECT_FALSE(button.showsHoverHighlight());
    button.fadeTimerFunction();
    EXPECT_TRUE(button.showsHoverHighlight());
    EXPECT_TRUE(colourNear(centre(button), highlight));
    for (int tick = 2; tick <= 7; ++tick)
        button.fadeTimerFunction();
    EXPECT_FALSE(button.isFadeTimerActive());
    EXPECT_EQ(button.cell().flags.fadeValue, 20);

    sendLeave(button);
    EXPECT_TRUE(button.isFadeTimerActive());
    // From 20 the six ticks give 17, 14, 11, 8, 5 and 2, all above 0 and so still highlighted. The
    // seventh would give -1, is held at 0 and ends both highlight and timer.
    for (int tick = 1; tick <= 6; ++tick) {
        button.fadeTimerFunction();
        EXPECT_TRUE(button.showsHoverHighlight()) << "tick " << tick;
    }
    button.fadeTimerFunction();
    EXPECT_FALSE(button.showsHoverHighlight());
    EXPECT_FALSE(button.isFadeTimerActive());
    EXPECT_EQ(button.cell().flags.fadeValue, 0);
    EXPECT_FALSE(colourNear(centre(button), highlight));
}

TEST_F(ButtonDrawing, OutAndInAgainWithinSixTicksKeepsTheHighlight)
{
    // Leaving for 1, 3 or 6 ticks brings the value down to 17, 11 or 2, so coming back takes 1, 3
    // or 6 ticks. Six is the last count before the highlight goes out.
    for (int back : {1, 3, 6}) {
        SCOPED_TRACE(back);
        sendEnter(button);
        for (int tick = 0; tick < 7; ++tick)
            button.fadeTimerFunction();
        sendLeave(button);
        for (int tick = 0; tick < back; ++tick)
            button.fadeTimerFunction();
        sendEnter(button);
        EXPECT_TRUE(button.isFadeTimerActive());
        // The check comes before the tick, so the moment right after re-entry is covered too. The
        // count of 7 ends the loop even if the timer fails to stop.
        for (int tick = 0; tick < 7 && button.isFadeTimerActive(); ++tick) {
            EXPECT_TRUE(button.showsHoverHighlight()) << "tick " << tick;
            button.fadeTimerFunction();
        }
        EXPECT_TRUE(button.showsHoverHighlight());
        EXPECT_EQ(button.cell().flags.fadeValue, 20);
        // Fades out completely, so that the next round starts from 0 again.
        sendLeave(button);
        for (int tick = 0; tick < 7; ++tick)
            button.fadeTimerFunction();
    }
}

// The real timer, let run: 7 ticks of 20 ms each way.
TEST_F(ButtonDrawing, FadeTimerRunsToItsEndAndStops)
{
    // Here the ticks come from the timer itself, about 140 ms each way. A timer that does not stop
    // fails the assertion once the limit is reached.
    sendEnter(button);
    ASSERT_TRUE(waitFor([&] { return !button.isFadeTimerActive(); }, 3000));
    EXPECT_EQ(button.cell().flags.fadeValue, 20);
    sendLeave(button);
    ASSERT_TRUE(waitFor([&] { return !button.isFadeTimerActive(); }, 3000));
    EXPECT_EQ(button.cell().flags.fadeValue, 0);
}

TEST_F(ButtonDrawing, OnStateShowsHoverOnlyWithDrawStateFlagOne)
{
    for (int16_t flag : {int16_t(1), int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(flag);
        CButton on;
        on.resize(40, 20);
        on.setCheckable(true);
        on.setState(1);
        on.setDrawStateFlag(flag);
        sendEnter(on);
        EXPECT_EQ(on.isFadeTimerActive(), flag == 1);
        // Sets the fade by hand, because with flags 0 and 2 no timer raises it. A missing
        // highlight then comes from the flag and not from a value of 0.
        on.setFadeValue(10);
        EXPECT_EQ(on.showsHoverHighlight(), flag == 1);
        EXPECT_EQ(colourNear(centre(on), highlight), flag == 1);
        on.setDown(true);
        EXPECT_TRUE(colourNear(centre(on), highlight));
    }
}

TEST_F(ButtonDrawing, EnabledChangeAndSwitchingOffOutsideResetTheFade)
{
    // The fade is put above 0 before the changes, so that a reset can be seen. Both directions of
    // a real enabled change reset it; repeating the current state does not.
    button.setFadeValue(20);
    button.setEnabled(true);  // no change
    EXPECT_EQ(button.cell().flags.fadeValue, 20);
    button.setEnabled(false);
    EXPECT_EQ(button.cell().flags.fadeValue, 0);
    button.setFadeValue(9);
    button.setEnabled(true);
    EXPECT_EQ(button.cell().flags.fadeValue, 0);

    button.setCheckable(true);
    button.setState(1);
    button.setFadeValue(9);
    sendEnter(button);
    button.setState(0);  // the pointer is inside: kept
    EXPECT_GT(button.cell().flags.fadeValue, 0);
    button.setState(1);
    sendLeave(button);
    // Set again after leaving, so that the 0 checked below comes from switching off with the
    // pointer outside.
    button.setFadeValue(9);
    button.setState(0);
    EXPECT_EQ(button.cell().flags.fadeValue, 0);
}

TEST_F(ButtonDrawing, DisabledButtonStartsNoFadeOnEnter)
{
    button.setEnabled(false);
    // The pointer is still tracked while the button is disabled, although no fade starts.
    sendEnter(button);
    EXPECT_FALSE(button.isFadeTimerActive());
    EXPECT_TRUE(button.isMouseInside());
}

// A row of buttons as a window shows them, kept as a picture to look at.
TEST(ButtonArtefact, RowOfButtons)
{
    ProfileHome home;
    SetSurfaceIndex(0);
    SetCurrentThemeNumber(0);
    SetThemeAlphaValue(1.0f);
    CImageToolbar::setImageFolder(QString());

    QImage background(24, 24, QImage::Format_ARGB32_Premultiplied);
    {
        background.fill(QColor(236, 236, 236));
        QPainter p(&background);
        p.setPen(QColor(170, 170, 170));
        // With a one-point pen, a 23 by 23 rectangle covers the outermost pixels of the 24 by 24
        // picture. The caps of 1 point set below keep that border from being stretched.
        p.drawRect(0, 0, 23, 23);
    }
    QWidget row;
    row.setAutoFillBackground(true);
    QPalette palette = row.palette();
    palette.setColor(QPalette::Window, Qt::white);
    row.setPalette(palette);
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(8);
    // The row is the parent and so deletes the buttons. Fixed sizes keep the layout from
    // stretching them, and a sheet of kNoImage leaves the picture unset.
    const auto add = [&](const QString& title, uint32_t sheet, uint32_t index, ImagePosition position, QSize size) {
        auto* b = new CButton(&row);
        b->setText(title);
        b->setBackgroundImage(background);
        b->setBackgroundDef(QSizeF(1, 1));
        if (sheet != kNoImage) {
            b->setImageToolbar(sheet);
            b->setImageIndex(index);
        }
        b->setImagePosition(position);
        b->setFixedSize(size);
        layout->addWidget(b);
        return b;
    };
    add(QStringLiteral("Plain"), kNoImage, kNoImage, ImagePosition::NoImage, QSize(80, 24));
    add(QStringLiteral("Send"), kSheetToolbar, 3, ImagePosition::ImageLeft, QSize(80, 24));
    add(QStringLiteral("Inbox"), kSheetBitmap32, 6, ImagePosition::ImageAbove, QSize(70, 56));
    CButton* hovered = add(QStringLiteral("Hovered"), kSheetToolbar, 1, ImagePosition::ImageLeft, QSize(90, 24));
    CButton* pressed = add(QStringLiteral("Pressed"), kNoImage, kNoImage, ImagePosition::NoImage, QSize(80, 24));
    CButton* disabled = add(QStringLiteral("Disabled"), kSheetToolbar, 3, ImagePosition::ImageLeft, QSize(95, 24));
    add(QString(), kSheetToolbar, 5, ImagePosition::ImageOnly, QSize(24, 24));
    row.adjustSize();

    sendEnter(*hovered);
    // One tick is enough for the highlight, since a value of 3 is already above 0.
    hovered->fadeTimerFunction();
    pressed->setDown(true);
    disabled->setEnabled(false);

    const QImage shot = row.grab().toImage();
    // save() does not create folders, so the path is made first; mkpath() also succeeds when it
    // already exists.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/buttons-row.png")));

    // The pressed and hovered buttons show the highlight; the plain one its own background.
    const auto middle = [&](QWidget* w) { return pixelAt(shot, w->geometry().center().x(), w->geometry().top() + 2); };
    // The samples lie 2 points below the top edge, past the one-point border and away from the
    // middle, where the title is drawn. Item 0 of the layout is the plain button, which was added
    // first.
    EXPECT_TRUE(colourNear(middle(pressed), ColorCustom::layoutSelectionLarge()));
    EXPECT_TRUE(colourNear(middle(hovered), ColorCustom::layoutSelectionLarge()));
    EXPECT_TRUE(colourNear(middle(layout->itemAt(0)->widget()), QColor(236, 236, 236)));
}
