/*
 * Checks the custom buttons in three layers: the pure functions that lay out and hit-test a
 * button, the glow that pulses under the pointer, and the drawn result. The fixture writes picture
 * sheets of one flat colour, so a single pixel tells how an icon was drawn. Pointer events are
 * sent straight to the widget, and the glow is mostly stepped by calling onTimer by hand, which
 * makes the levels exact. Three tests leave out part of this and wait for the real timer or use
 * the real cursor. Drawing is checked on a transparent canvas, where an untouched pixel keeps
 * alpha 0.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Common/ToolbarImage.h"

#include "PictureFixtures.h"
#include "ProfileHome.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ButtonGeometry;

namespace {

// Which cell is used does not matter for the colour, since the fixture fills the cells of a sheet
// alike. It has to be below the 430 cells written.
constexpr uint32_t kCell = 3;
const QColor kCellColour(30, 160, 90);

// Solid one-colour sheets, so that a pixel tells whether the icon was drawn plain, tinted or faded.
class ButtonFixture : public ::testing::Test
{
protected:
    // Runs before each test of the fixture: the pictures are written and the alpha and surface set
    // before a button is made. Colours that depend on the surface are therefore those of surface 0
    // unless a test changes it.
    void SetUp() override
    {
        for (const char* file : {"TOOLBAR-16x16-32.png", "SYM-32.png"})
            folder.writeSheet(QString::fromLatin1(file), 16, 16, 430,
                              [](QImage& cell, int) { cell.fill(kCellColour); });
        folder.write(QStringLiteral("glow_small.png"), solidImage(24, 24, Qt::white));
        SetThemeAlphaValue(1.0f);
        SetSurfaceIndex(0);
    }
    // GoogleTest runs this even when a failed ASSERT has left the test early, so a changed surface
    // does not leak into the next test.
    void TearDown() override { SetSurfaceIndex(0); }

    ProfileHome home;
    PictureFolder folder;
};

// The event reaches the widget before this returns, but the real cursor stays where it is. Tests
// that depend on the cursor move it themselves.
void enter(QWidget& w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

void mouse(QWidget& w, QEvent::Type type, QPointF at)
{
    // On a release the left button is named as the cause but is no longer among the buttons held,
    // which is how Qt reports a real one.
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The button drawn on a transparent canvas, without any window background.
QImage render(QWidget& w)
{
    QImage image = canvas(w.width(), w.height());
    // Empty render flags leave out the window background that Qt would draw by default. With it,
    // the checks for alpha 0 would fail.
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------------

TEST(ButtonGeometry, CellWidthAddsMarginsIconTitleAndMenu)
{
    // The widths add up from left to right: margin 5, icon 16, gap 5 if both icon and title are
    // there, title, margin 5, and 10 more for a menu. With everything that is 5 + 16 + 5 + 40 + 5
    // + 10 = 81.
    const struct
    {
        const char* name;
        bool image;
        qreal title;
        bool menu;
        qreal width;
    } rows[] = {
        {"nothing", false, 0, false, 10},
        {"icon only", true, 0, false, 26},
        {"title only", false, 40, false, 50},
        {"icon and title", true, 40, false, 71},
        {"icon and menu", true, 0, true, 36},
        {"everything", true, 40, true, 81},
        {"title and menu", false, 40, true, 60},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cellWidth(r.image, 16, r.title, r.menu), r.width);
    }
}

TEST(ButtonGeometry, APictureNeedsASheetAndAnIndex)
{
    const struct
    {
        int32_t sheet;
        uint32_t index;
        bool has;
    } rows[] = {{5, 3, true}, {0, 3, false}, {0x7FFFFFFF, 3, false}, {5, 0x7FFFFFFF, false}, {2, 0, true}};
    // A sheet of 0 or 0x7FFFFFFF means no picture, and so does an index of 0x7FFFFFFF. Index 0 is
    // a valid cell.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sheet << "/" << r.index);
        EXPECT_EQ(hasImage(r.sheet, r.index), r.has);
    }
}

TEST(ButtonGeometry, ImageAndTitleSitFiveApartAndCentredRoundedDown)
{
    // In a height of 35 the icon's top is (35 - 16) / 2 = 9.5, rounded down to 9. The title starts
    // at 5 + 16 + 5 = 26. Bounds that do not start at 0 shift both: 4 + (24 - 16) / 2 = 8. Without
    // a picture the image rectangle has no size and the title moves to the left margin, 3 + 5 = 8.
    const struct
    {
        QRectF bounds;
        bool image;
        QRectF imageRect;
        QRectF titleRect;
    } rows[] = {
        {{0, 0, 80, 36}, true, {5, 10, 16, 16}, {26, 10, 30, 15}},
        {{0, 0, 80, 35}, true, {5, 9, 16, 16}, {26, 10, 30, 15}},
        {{3, 4, 80, 24}, true, {8, 8, 16, 16}, {29, 8, 30, 15}},
        {{3, 4, 80, 24}, false, {3, 4, 0, 0}, {8, 8, 30, 15}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bounds.height() << " " << r.image);
        const QRectF image = imageRectForBounds(r.bounds, r.image, QSizeF(16, 16));
        EXPECT_EQ(image, r.imageRect);
        // The title is placed from the image rectangle just computed, so the two functions have to
        // be called in this order.
        EXPECT_EQ(titleRectForBounds(r.bounds, image, QSizeF(30, 15)), r.titleRect);
    }
    EXPECT_TRUE(titleRectForBounds(QRectF(0, 0, 80, 36), QRectF(5, 10, 16, 16), QSizeF()).isEmpty());
}

TEST(ButtonGeometry, ArrowHitStripOfToolbarAndButtonBar)
{
    // The arrow cell sits in the bottom right corner. A toolbar button answers over the cell's
    // width and the full height. A button bar button answers only inside the cell less 5 on the
    // left, 4 on the right and 3 above and below: x 49 to 56, y 11 to 21. The left and top edges
    // belong to the area and the right and bottom ones do not, so 49 hits and 56 misses.
    const QSizeF cell(16, 16);
    const QRectF toolbar(0, 0, 60, 36);  // arrow (44, 20, 16, 16); strip x 44 to 60, all the height
    const QRectF bar(0, 0, 60, 24);      // arrow (44, 8, 16, 16); hit area (49, 11, 7, 10)
    const struct
    {
        const char* name;
        QRectF bounds;
        HitStyle style;
        bool menu;
        QPointF point;
        uint32_t answer;
    } rows[] = {
        {"toolbar strip, top edge", toolbar, HitStyle::Toolbar, true, {44, 0}, kArrowHit},
        {"toolbar strip, far corner", toolbar, HitStyle::Toolbar, true, {59.9, 35.9}, kArrowHit},
        {"toolbar strip, above the arrow", toolbar, HitStyle::Toolbar, true, {50, 5}, kArrowHit},
        {"toolbar left of the strip", toolbar, HitStyle::Toolbar, true, {43.9, 30}, kNoHit},
        {"toolbar right edge", toolbar, HitStyle::Toolbar, true, {60, 30}, kNoHit},
        {"toolbar without menu", toolbar, HitStyle::Toolbar, false, {50, 30}, kNoHit},
        {"bar, shrunk arrow corner", bar, HitStyle::ButtonBar, true, {49, 11}, kArrowHit},
        {"bar, shrunk arrow far corner", bar, HitStyle::ButtonBar, true, {55.9, 20.9}, kArrowHit},
        {"bar, arrow's left margin", bar, HitStyle::ButtonBar, true, {48.9, 15}, kNoHit},
        {"bar, arrow's right margin", bar, HitStyle::ButtonBar, true, {56, 15}, kNoHit},
        {"bar, arrow's top margin", bar, HitStyle::ButtonBar, true, {52, 10.9}, kNoHit},
        {"bar, arrow's bottom margin", bar, HitStyle::ButtonBar, true, {52, 21}, kNoHit},
        {"bar, above the arrow", bar, HitStyle::ButtonBar, true, {52, 2}, kNoHit},
        {"bar without menu", bar, HitStyle::ButtonBar, false, {52, 15}, kNoHit},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hitTestAtPoint(r.point, r.bounds, r.menu, cell, r.style), r.answer);
    }
    EXPECT_EQ(popupArrowRectForBounds(toolbar, true, cell), QRectF(44, 20, 16, 16));
    EXPECT_TRUE(popupArrowRectForBounds(toolbar, false, cell).isEmpty());
}

TEST(ButtonGeometry, DropDownMarkPointsDownInTheBottomRightCorner)
{
    // The mark is measured from the bottom right corner of the bounds, so the numbers below hold
    // for 60 by 36 only. The triangle's base lies 4 below the first dot and is 5 wide, with the
    // apex at its middle and 3 further down.
    const DropDownMark m = dropDownMark(QRectF(0, 0, 60, 36));
    // X = 60 - 16 + 11, Y = 36 - 16
    EXPECT_EQ(m.dots[0], QPointF(55, 20));
    EXPECT_EQ(m.dots[5], QPointF(59, 22));
    EXPECT_EQ(m.triangle[0], QPointF(55, 24));
    EXPECT_EQ(m.triangle[1], QPointF(57.5, 27));
    EXPECT_EQ(m.triangle[2], QPointF(60, 24));
    EXPECT_GT(m.triangle[1].y(), m.triangle[0].y());  // the apex is below the base
}

// ---- glow ----------------------------------------------------------------------------------

TEST(ButtonGlow, PulsesUpAndDownInStepsOfTenWhileThePointerStays)
{
    GlowFlags glow;
    // Set by hand, because no button and no pointer event take part here.
    glow.stopGlowing = false;
    std::vector<int> levels;
    for (int i = 0; i < 24; ++i) {
        EXPECT_TRUE(glow.tick());
        levels.push_back(glow.fadeValue);
    }
    // The tick that turns the direction leaves the level as it is, so 100 and 0 appear twice. That
    // makes 10 ticks up, 1 at the top, 10 down, 1 at the bottom and 2 up again, 24 in all.
    const std::vector<int> expected = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 90,
                                       80, 70, 60, 50, 40, 30, 20, 10, 0,   0,   10, 20};
    EXPECT_EQ(levels, expected);
}

TEST_F(ButtonFixture, LeavingAtFullGlowReachesZeroAtTheFifthTickAndStopsAtTheSixth)
{
    CToolbarButton button;
    button.resize(40, 36);
    button.setIconToolbar(kSheetToolbar, kCell);
    button.show();
    enter(button);
    ASSERT_TRUE(button.isAnimating());
    // Ten ticks of 10 reach 100. No event loop runs in between, so the real timer adds no ticks of
    // its own.
    for (int i = 0; i < 10; ++i)
        button.onTimer();
    ASSERT_EQ(button.glowFlags().fadeValue, 100);
    leave(button);
    // After a leave the level falls by 20 a tick, twice the pace of the pulse. At 0 the animation
    // still counts as running until one more tick ends it.
    const int expected[] = {80, 60, 40, 20, 0};
    for (int level : expected) {
        button.onTimer();
        EXPECT_EQ(button.glowFlags().fadeValue, level);
        EXPECT_TRUE(button.isAnimating());
    }
    button.onTimer();
    EXPECT_FALSE(button.isAnimating());
    EXPECT_EQ(button.glowFlags().fadeValue, 0);
    // The direction is back to rising, ready for the next time the pointer enters.
    EXPECT_EQ(button.glowFlags().direction, 1);
}

TEST_F(ButtonFixture, TheGlowStopsWhenThePointerIsGoneThoughNoLeaveCame)
{
    const struct
    {
        const char* name;
        // Makes the pointer go away without sending the button a leave event by hand. The glow has
        // to end by itself in each case.
        std::function<void(QWidget& window, CToolbarButton& button)> goAway;
    } cases[] = {
        // Within the same window: the platform announces no leave, only a move would.
        {"the pointer moved elsewhere", [](QWidget& window, CToolbarButton&) { QCursor::setPos(window.mapToGlobal(QPoint(250, 150))); }},
        {"a dialog blocks the window",
         [](QWidget&, CToolbarButton&) {
             // Shown with show() and not exec(), so the test goes on while the dialog blocks the
             // window. It deletes itself when it is closed at the end of the round.
             auto* dialog = new QDialog;
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->setWindowModality(Qt::ApplicationModal);
             dialog->show();
         }},
        {"the window hides", [](QWidget& window, CToolbarButton&) { window.hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(100, 100, 300, 200);
        auto* button = new CToolbarButton(&window);
        button->setGeometry(10, 10, 40, 36);
        button->setIconToolbar(kSheetToolbar, kCell);
        window.show();
        // The sent enter event does not move the cursor, so it is put over the button as well.
        // Otherwise the glow could end before the case has taken the pointer away.
        QCursor::setPos(button->mapToGlobal(QPoint(20, 18)));
        enter(*button);
        ASSERT_TRUE(button->isAnimating());
        // Long enough for several ticks of 40 ms, which shows that the glow does not end by itself
        // while the pointer is still there.
        spinFor(150);  // pulsing while the pointer stays
        EXPECT_TRUE(button->isAnimating());
        c.goAway(window, *button);
        EXPECT_TRUE(waitFor([&] { return !button->isAnimating(); }, 2000));
        EXPECT_EQ(button->glowFlags().fadeValue, 0);
        // An application modal dialog left open would block the window of the next round too.
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
        // Takes the cursor off the place where the next window opens, so the next round starts
        // with the pointer outside.
        QCursor::setPos(QPoint(0, 0));
    }
}

TEST_F(ButtonFixture, TheTimerTicksAtOnceThenEveryFortyMilliseconds)
{
    CButtonBarButton button;
    button.resize(40, 24);
    button.show();
    enter(button);
    // The timer is found as a child object of the button, so it has to keep the button as its
    // parent.
    auto* timer = button.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->remainingTime(), 0) << "the first tick is due at once";
    ASSERT_TRUE(waitFor([&] { return button.glowFlags().fadeValue == 10; }, 3000));
    // Read after the first tick, because the timer starts with no delay and takes up the regular
    // interval from then on.
    EXPECT_EQ(timer->interval(), CGlowButton::kFadeIntervalMs);
    // Nine more ticks lead from 10 to 100, about 9 x 40 = 360 ms. The limit of 3000 leaves room
    // for a slow machine.
    EXPECT_TRUE(waitFor([&] { return button.glowFlags().fadeValue == 100; }, 3000));
    leave(button);
    EXPECT_TRUE(waitFor([&] { return !button.isAnimating(); }, 3000));
    EXPECT_EQ(button.glowFlags().fadeValue, 0);
}

TEST_F(ButtonFixture, AButtonWhoseWindowClosesStopsGlowingAtTheNextTick)
{
    QWidget window;
    auto* button = new CToolbarButton(&window);
    button->resize(40, 36);
    window.show();
    enter(*button);
    button->onTimer();
    button->onTimer();
    ASSERT_TRUE(button->isAnimating());
    window.close();
    // No leave event is sent by the test. Two ticks have brought the level to 20, and this single
    // tick must bring it to 0 and stop, not fade it out step by step.
    button->onTimer();
    EXPECT_FALSE(button->isAnimating());
    EXPECT_EQ(button->glowFlags().fadeValue, 0);
}

TEST_F(ButtonFixture, APressStopsTheGlowAtOnce)
{
    CToolbarButton button;
    button.resize(40, 36);
    button.show();
    enter(button);
    button.onTimer();
    // The press ends the glow within the event itself, with no further tick. The pressed flag then
    // holds until the release.
    mouse(button, QEvent::MouseButtonPress, QPointF(5, 5));
    EXPECT_FALSE(button.isAnimating());
    EXPECT_EQ(button.glowFlags().fadeValue, 0);
    EXPECT_TRUE(button.glowFlags().mousePressed);
    mouse(button, QEvent::MouseButtonRelease, QPointF(5, 5));
    EXPECT_FALSE(button.glowFlags().mousePressed);
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(ButtonFixture, ADisabledToolbarButtonUnderThePointerShowsTheDisabledLookWithoutGlow)
{
    CToolbarButton button;
    button.setIconToolbar(kSheetToolbar, kCell);
    // 26 is margin, icon and margin, 5 + 16 + 5. The icon therefore starts at x 5 and, in a height
    // of 36, at y 10.
    button.resize(26, 36);
    button.show();
    const QPoint iconCentre(5 + 8, 10 + 8);

    button.setEnabled(false);
    enter(button);
    EXPECT_FALSE(button.isAnimating());
    const QColor disabled = pixelAt(render(button), iconCentre.x(), iconCentre.y());
    // The disabled look is the plain icon at half opacity, 128 of 255, with no tint although the
    // pointer is inside.
    EXPECT_TRUE(colourNear(disabled, QColor(kCellColour.red(), kCellColour.green(), kCellColour.blue(), 128), 2));

    // The leave comes before the button is enabled, so that the enter after it is a fresh one and
    // starts the glow.
    leave(button);
    button.setEnabled(true);
    enter(button);
    EXPECT_TRUE(button.isAnimating());
    const QColor hovered = pixelAt(render(button), iconCentre.x(), iconCentre.y());
    EXPECT_EQ(hovered.alpha(), 255);
    EXPECT_FALSE(colourNear(hovered, kCellColour, 2)) << "an enabled button under the pointer is tinted";
}

TEST_F(ButtonFixture, ToolbarIconColourFollowsTheState)
{
    // Each state against a reference drawing of the sheet call the state asks for.
    const auto reference = [](bool disabled, const QColor& tint) {
        QImage image = canvas(16, 16);
        QPainter p(&image);
        // An invalid QColor means no tint: isValid() supplies the flag, and the rows without a
        // tint pass a default QColor().
        CImageToolbar::drawBitmapInView(p, QRectF(0, 0, 16, 16), kSheetToolbar, kCell, disabled, tint.isValid(), tint);
        p.end();
        return pixelAt(image, 8, 8);
    };
    const struct
    {
        const char* name;
        bool inside, down, checked, enabled;
        QColor tint;
        bool disabledLook;
    } rows[] = {
        {"plain", false, false, false, true, QColor(), false},
        {"hovered", true, false, false, true, ColorCustom::layoutMouseOver(), false},
        {"pressed", true, true, false, true, ColorCustom::layoutPressed(), false},
        {"on", false, false, true, true, ColorCustom::layoutTabPressed(), false},
        {"disabled", false, false, false, false, QColor(), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CToolbarButton button;
        button.setIconToolbar(kSheetToolbar, kCell);
        button.resize(26, 36);
        button.setCheckable(true);
        button.setChecked(r.checked);
        button.setEnabled(r.enabled);
        button.show();
        if (r.inside)
            enter(button);
        button.setDown(r.down);
        // Entering has started the glow. It is stopped so that nothing but the icon's own colour
        // reaches the compared pixel.
        button.stopFadeAnimation();  // the icon alone
        // Pixel (13, 18) of the button is pixel (8, 8) of the icon, which starts at (5, 10), so
        // both sides look at the same spot.
        EXPECT_TRUE(colourNear(pixelAt(render(button), 13, 18), reference(r.disabledLook, r.tint), 2));
    }
}

TEST_F(ButtonFixture, APaletteTitleStaysBlackInEveryStateAndOnEverySurface)
{
    QObject item;
    for (uint16_t surface : {0, 3}) {
        SetSurfaceIndex(surface);
        const struct
        {
            const char* name;
            bool inside, pressed, enabled;
        } rows[] = {
            {"normal", false, false, true},
            {"hovered", true, false, true},
            {"pressed", true, true, true},
            {"disabled", false, false, false},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "surface " << surface << " " << r.name);
            CToolbarButton palette;
            palette.setText(QStringLiteral("MWM"));
            palette.initializeWithToolbarPaletteItem(&item);
            palette.resize(80, 36);
            palette.setEnabled(r.enabled);
            palette.show();
            if (r.inside)
                enter(palette);
            if (r.pressed)
                mouse(palette, QEvent::MouseButtonPress, QPointF(10, 10));
            palette.stopFadeAnimation();
            EXPECT_EQ(palette.titleColor(), QColor(Qt::black));

            // Every drawn title pixel is black: no surface colour and no shadow.
            const QImage image = render(palette);
            // Rounded outwards to whole pixels, so that letter edges that cover part of a pixel
            // still count as inside the title.
            const QRect title = palette.titleRectForBounds(QRectF(palette.rect())).toAlignedRect();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = pixelAt(image, x, y);
                    // Very faint edge pixels are neither counted nor compared.
                    if (c.alpha() < 40)
                        continue;
                    ++inked;
                    EXPECT_TRUE(title.contains(x, y));
                    // Compared with black of the pixel's own alpha, so smoothed letter edges pass
                    // and a grey or coloured letter does not.
                    ASSERT_TRUE(colourNear(c, QColor(0, 0, 0, c.alpha()), 3)) << x << "," << y;
                }
            // Without this, a button that drew no title would pass the loop above.
            EXPECT_GT(inked, 10);

            // The same button shown in a window toolbar takes the surface's colours.
            CToolbarButton inToolbar;
            inToolbar.setText(QStringLiteral("MWM"));
            inToolbar.initializeWithToolbarItem(&item);
            inToolbar.setEnabled(r.enabled);
            inToolbar.show();
            if (r.inside)
                enter(inToolbar);
            if (r.pressed)
                mouse(inToolbar, QEvent::MouseButtonPress, QPointF(10, 10));
            // Disabled is decided first. The pressed row also has the pointer inside, so it
            // expects the hovered colour and not one of its own.
            const QColor expected = !r.enabled  ? CToolbarButton::disabledTitleColor()
                                    : r.inside ? ColorCustom::programSurfaceToolbarTextHovered()
                                               : ColorCustom::programSurfaceToolbarText();
            EXPECT_EQ(inToolbar.titleColor(), expected);
        }
    }
}

// A disabled title stands off its bar on every surface, less than an enabled one does.
TEST_F(ButtonFixture, DisabledToolbarTitlesAreReadableOnEverySurface)
{
    const uint16_t saved = GetSurfaceIndex();
    // The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    for (uint16_t surface = 0; surface <= 4; ++surface) {
        SCOPED_TRACE(surface);
        SetSurfaceIndex(surface);
        const QColor top = ColorCustom::programSurfaceTopBarGrad1(), bottom = ColorCustom::programSurfaceTopBarGrad2();
        // The bar is a gradient, so its middle stands for it. On surface 0 the levels 68 and 24
        // give 46 / 255, about 0.18. The enabled text at 204 / 255 = 0.8 is then about 0.62 away,
        // and the disabled title has to stay between 0.2 and that.
        const qreal bar = (luminance(top) + luminance(bottom)) / 2;
        const qreal enabled = std::abs(luminance(ColorCustom::programSurfaceToolbarText()) - bar);
        const qreal disabled = std::abs(luminance(CToolbarButton::disabledTitleColor()) - bar);
        EXPECT_GT(disabled, 0.2);
        EXPECT_LT(disabled, enabled);
        // Against each end of the gradient too.
        EXPECT_GT(std::abs(luminance(CToolbarButton::disabledTitleColor()) - luminance(top)), 0.12);
        // The limit at the ends is lower than at the middle, because one end of the gradient lies
        // closer to the title's grey.
        EXPECT_GT(std::abs(luminance(CToolbarButton::disabledTitleColor()) - luminance(bottom)), 0.12);
    }
    SetSurfaceIndex(saved);
}

TEST_F(ButtonFixture, ButtonBarTitleBrightensUnderThePointerOnlyInAToolbar)
{
    QObject item;
    CButtonBarButton button;
    button.setText(QStringLiteral("Bold"));
    button.show();
    EXPECT_EQ(button.titleColor(), QColor(Qt::black));
    button.initializeWithToolbarItem(&item);
    // Only a button told that it belongs to a toolbar leaves black. 0.8 is the toolbar text of
    // surface 0, level 204. The hovered grey below is 0.95, not the full white that
    // programSurfaceToolbarTextHovered gives on that surface.
    EXPECT_EQ(button.titleColor(), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    enter(button);
    EXPECT_EQ(button.titleColor(), QColor::fromRgbF(0.95f, 0.95f, 0.95f));
}

// A disabled button of a reading pane's or a dialog's bar shows it in its title too, not only in
// its icon: its darkest title pixel is far paler than the enabled one's.
TEST_F(ButtonFixture, ADisabledButtonBarTitleIsPale)
{
    const auto darkest = [](bool enabled) {
        CButtonBarButton button;
        button.setText(QStringLiteral("Reply"));
        button.resize(80, 24);
        button.setEnabled(enabled);
        button.show();
        const QImage image = render(button);
        // Starts at the palest value and keeps the lowest grey found. Pixels with an alpha of 200
        // or less are left out, as their colour would depend on what lies beneath. If none is
        // left, 255 comes back.
        int d = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 30; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    d = std::min(d, qGray(image.pixel(x, y)));
        return d;
    };
    const int enabled = darkest(true);
    // Also proves that an enabled title was drawn at all, since an empty image would give 255.
    EXPECT_LT(enabled, 80);
    EXPECT_GT(darkest(false), enabled + 60);
}

TEST_F(ButtonFixture, ButtonBarBezelShowsWhileThePointerIsInsideOrTheStateIsOn)
{
    const struct
    {
        const char* name;
        bool inside, checked, bezel;
    } rows[] = {{"idle", false, false, false}, {"hovered", true, false, true}, {"on", false, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CButtonBarButton button;
        button.resize(40, 24);
        button.setCheckable(true);
        button.setChecked(r.checked);
        button.show();
        if (r.inside)
            enter(button);
        const QImage image = render(button);
        // Inside the bezel, away from the icon: the theme's large selection colour or nothing.
        const QColor fill = pixelAt(image, 30, 12);
        if (r.bezel) {
            EXPECT_TRUE(colourNear(fill, ColorCustom::layoutSelectionLarge(), 2));
            // 40 % of 255 is 102. The colour beneath is not compared, only how strongly the edge
            // covers the canvas.
            EXPECT_NEAR(pixelAt(image, 0, 12).alpha(), 102, 1) << "dark outer edge at 40 %";
        } else {
            EXPECT_EQ(fill.alpha(), 0);
        }
    }
}

TEST_F(ButtonFixture, SwatchInTheOnStateShowsTheThickAndTheThinFrame)
{
    // Walks inwards from the left edge at half height. The thick frame at x 2 appears in the on
    // state alone, while the thin frame at x 4, the white line at x 5 and the colour in the middle
    // are there in both states.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        CSelectProgramSurface swatch;
        swatch.resize(32, 32);
        swatch.setProgramSurfaceColor(QColor(10, 20, 200));
        swatch.setChecked(on);
        const QImage image = render(swatch);
        if (on)
            EXPECT_TRUE(colourNear(pixelAt(image, 2, 16), QColor(160, 160, 160)));
        else
            EXPECT_EQ(pixelAt(image, 2, 16).alpha(), 0);
        EXPECT_TRUE(colourNear(pixelAt(image, 4, 16), QColor(136, 136, 136)));
        EXPECT_TRUE(colourNear(pixelAt(image, 5, 16), Qt::white));
        EXPECT_TRUE(colourNear(pixelAt(image, 16, 16), QColor(10, 20, 200)));
    }
}

TEST_F(ButtonFixture, SimpleButtonHighlightsOnlyWhileThePointerIsInside)
{
    // The icon sits at (25 - 16) / 2 = 4.5, rounded down to 4. A press moves it by one to the
    // right and down. The frame needs both the pointer inside and drawsBackground.
    const struct
    {
        const char* name;
        bool inside, drawsBackground, down;
        bool frame;
        QPoint icon;
    } rows[] = {
        {"outside", false, true, false, false, {4, 4}},
        {"inside", true, true, false, true, {4, 4}},
        {"inside without background", true, false, false, false, {4, 4}},
        {"pressed moves the icon", true, true, true, true, {5, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CSimpleButton button;
        button.setIconToolbar(kSheetToolbar, kCell);
        button.setDrawsBackground(r.drawsBackground);
        button.resize(25, 25);
        if (r.inside)
            enter(button);
        button.setDown(r.down);
        EXPECT_EQ(button.imageRectForBounds(QRectF(button.rect())), QRectF(r.icon, QSizeF(16, 16)));
        const QImage image = render(button);
        if (r.frame)
            EXPECT_TRUE(colourNear(pixelAt(image, 0, 0), ColorCustom::layoutSelectionBorder(), 2));
        else
            EXPECT_EQ(pixelAt(image, 0, 0).alpha(), 0);
        // The icon keeps its plain colour in each row, also under the pointer. A toolbar button
        // would tint it.
        EXPECT_TRUE(colourNear(pixelAt(image, r.icon.x() + 8, r.icon.y() + 8), kCellColour, 2));
    }
}

// ---- size and menu -------------------------------------------------------------------------

TEST_F(ButtonFixture, SizeToFitTakesTheContentWidthAndKeepsTheHeight)
{
    // Declared before the button, so it is destroyed after it and the button does not hold a dead
    // menu.
    QMenu menu;
    CToolbarButton button;
    button.resize(24, 36);
    button.setIconToolbar(kSheetToolbarBlackBG, kCell);
    button.setText(QStringLiteral("Reply"));
    const qreal title = QFontMetricsF(button.font()).horizontalAdvance(QStringLiteral("Reply"));
    EXPECT_EQ(button.cellSize(), QSizeF(5 + 16 + 5 + title + 5, 36));
    button.setMenu(&menu);
    // The same sum with 10 more for the menu. The height of 36 comes from the button's size and
    // not from its content.
    EXPECT_EQ(button.cellSize().width(), 5 + 16 + 5 + title + 5 + 10);
    button.sizeToFit();
    EXPECT_EQ(button.height(), 36);
    // The title's width can be a fraction while a widget's width is a whole number, so the button
    // may come out a little wider than its cell.
    EXPECT_GE(button.width(), button.cellSize().width());
}

TEST_F(ButtonFixture, APressOnTheArrowOpensTheMenuAndElsewhereClicks)
{
    // At a width of 80 the arrow cell starts at x 64. The toolbar button takes the full height
    // there, so (70, 3) opens the menu. The button bar button answers from x 69 to 76 and y 11 to
    // 21, so (70, 17) opens it and (70, 3) is an ordinary click.
    const struct
    {
        const char* name;
        bool toolbar;
        bool menu;
        QPointF at;
        bool opens;
    } rows[] = {
        {"toolbar strip", true, true, {70, 3}, true},
        {"toolbar body", true, true, {20, 18}, false},
        {"toolbar without menu, strip", true, false, {70, 3}, false},
        {"bar arrow", false, true, {70, 17}, true},
        {"bar above the arrow", false, true, {70, 3}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget window;
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        // The casts give both branches one type. Pointers to two sibling classes do not convert to
        // each other in a conditional expression.
        CGlowButton* button = r.toolbar ? static_cast<CGlowButton*>(new CToolbarButton(&window))
                                        : static_cast<CGlowButton*>(new CButtonBarButton(&window));
        button->setIconToolbar(kSheetToolbar, kCell);
        button->resize(80, r.toolbar ? 36 : 24);
        if (r.menu)
            button->setMenu(&menu);
        window.show();
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        mouse(*button, QEvent::MouseButtonPress, r.at);
        // Checked right after the press, so the menu has to open without waiting inside the event
        // for a choice.
        EXPECT_EQ(menu.isVisible(), r.opens);
        if (r.opens) {
            EXPECT_EQ(menu.pos(), button->mapToGlobal(r.at.toPoint()));
            // The open menu is closed before the release is sent, so the release meets the button
            // alone.
            menu.hide();
        }
        mouse(*button, QEvent::MouseButtonRelease, r.at);
        // A press that opened the menu must not count as a click as well when the button is let
        // go.
        EXPECT_EQ(clicks, r.opens ? 0 : 1);
    }
}
