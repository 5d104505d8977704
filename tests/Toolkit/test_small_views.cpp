/*
 * Checks small painted widgets by what they draw and by which clicks they let through. Each view
 * is rendered with grab() and the pixel at its centre is compared with an expected colour, while
 * synthetic mouse events go straight to a view whose parent counts the presses that reach it.
 * Theme alpha and surface index are set through free functions, so they are state outside the
 * widgets and must be set before a view is rendered. The last two tests need no pixels: one runs a
 * table through the function that names title bar pictures, the other follows a window flag while
 * an action is toggled.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomCells.h"
#include "Client/CustomControls/CustomViews.h"
#include "Common/ToolbarImage.h"
#include "PictureFixtures.h"
#include "ProfileHome.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// grab() renders the widget without it having to be shown. The image is measured in its own
// pixels, so the middle is right at any screen scale; a 10 x 10 image is read at (5, 5). Callers
// give the widget a size first.
QColor centreOf(QWidget& w)
{
    const QImage image = w.grab().toImage();
    return pixelAt(image, image.width() / 2, image.height() / 2);
}

// A container that counts the clicks that reach it.
class ClickCounter : public QWidget
{
public:
    int presses = 0;

protected:
    // QWidget ignores a press by default, and Qt then offers it to the parent. A press on a child
    // is therefore counted here exactly when the child did not accept it; accept() ends the
    // journey at this widget.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// sendEvent() delivers at once instead of queueing, so a caller can check the result on the next
// line. The point (2, 2) must lie inside the widget.
void click(QWidget& w)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

}  // namespace

TEST(ImageView, ShowsOnlyASheetCell)
{
    ProfileHome home;
    SetThemeAlphaValue(1.0f);
    PictureFolder folder;
    // Green is i * 20, so the colour read back tells which cell was drawn: cell 4 gives 80 and its
    // neighbours 60 and 100.
    folder.writeSheet(QStringLiteral("Bitmaps-32x32-32.png"), 32, 32, 10,
                      [](QImage& img, int i) { img.fill(QColor(80, i * 20, 128)); });

    CImageView view;
    view.resize(32, 32);
    view.setPixmap(QPixmap::fromImage(solidImage(32, 32, Qt::red)));
    // The look without a sheet, kept so that the last check can show that sheet 0 also removes the
    // cell drawn before.
    const QColor untouched = centreOf(view);
    EXPECT_FALSE(colourNear(untouched, Qt::red));  // the label's own picture is never drawn

    view.setIconToolbar(kSheetBitmap32, 4);
    EXPECT_TRUE(colourNear(centreOf(view), QColor(80, 80, 128)));
    view.setIconToolbar(0, 4);  // sheet 0 is no sheet
    EXPECT_TRUE(colourNear(centreOf(view), untouched));
}

TEST(SimpleBackgroundView, FillsWithItsColour)
{
    const struct
    {
        const char* name;
        // The rows hold factories because widgets cannot be copied; each view is made for its own
        // row and freed at the end of the pass.
        std::function<CSimpleBackgroundView*()> make;
        QColor expected;
    } rows[] = {
        {"default", [] { return new CSimpleBackgroundView; }, QColor(Qt::red)},
        {"given", [] { return new CSimpleBackgroundView(QColor(170, 170, 170)); }, QColor(170, 170, 170)},
        {"changed",
         [] {
             auto* v = new CSimpleBackgroundView;
             v->setBackgroundColor(QColor(0, 128, 0));
             return v;
         },
         QColor(0, 128, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CSimpleBackgroundView> view(row.make());
        view->resize(10, 10);
        EXPECT_TRUE(colourNear(centreOf(*view), row.expected));
    }

    // Without a colour nothing is filled: the window's background shows.
    CSimpleBackgroundView none{QColor()};
    none.resize(10, 10);
    // Red is the default fill, so this also shows that an invalid colour is not replaced by the
    // default.
    EXPECT_FALSE(colourNear(centreOf(none), Qt::red));
}

TEST(SimpleBackgroundView, CatchMouseDownConsumesTheClick)
{
    for (bool catching : {false, true}) {
        SCOPED_TRACE(catching);
        // A new parent for each pass starts the count at 0 again. It owns the view and deletes it.
        ClickCounter parent;
        auto* view = new CSimpleBackgroundView(&parent);
        view->resize(10, 10);
        view->setCatchMouseDown(catching);
        click(*view);
        EXPECT_EQ(parent.presses, catching ? 0 : 1);
    }
}

TEST(HideToolbarView, FollowsTheSurfaceAndTakesClicks)
{
    ProfileHome home;
    ClickCounter parent;
    // The same patch serves all five surfaces and nobody tells it about a change, so it has to
    // look up the colour while it paints.
    auto* patch = new CHideToolbarView(&parent);
    patch->resize(12, 12);
    QSet<QRgb> seen;
    for (uint16_t surface = 0; surface <= 4; ++surface) {
        SCOPED_TRACE(surface);
        SetSurfaceIndex(surface);
        const QColor drawn = centreOf(*patch);
        EXPECT_TRUE(colourNear(drawn, ColorCustom::programSurfaceBackground()));
        seen.insert(drawn.rgb());
    }
    EXPECT_GT(seen.size(), 1);  // the surfaces differ, so the patch was drawn anew each time
    click(*patch);
    EXPECT_EQ(parent.presses, 0);
}

// A name is built from prefix, state, button colour and scheme. Surface 0 adds no scheme, 1 to 3
// add their number, and 9 ends up at schema3. The greyed picture of the close, minimise and zoom
// buttons carries no colour, while a pin that is merely switched off keeps its blue.
TEST(TitleBarPictures, NameBySurfaceStateAndButton)
{
    const WindowButtonLook pressed{.pressed = true};
    const WindowButtonLook hover{.mouseInside = true};
    const WindowButtonLook hoverOther{.mouseInsideThreeButtons = true};
    // All defaults: the rows expect the normal picture for it, so an untouched look means an
    // enabled button in a key window with the pin on.
    const WindowButtonLook key{};
    const WindowButtonLook keyOff{.activeOnTop = false};
    const WindowButtonLook inactive{.keyWindow = false};
    // Disabled wins over the mouse: this look gets the grey picture although the pointer is
    // inside.
    const WindowButtonLook disabledHover{.enabled = false, .mouseInside = true};
    const struct
    {
        int button;
        uint16_t surface;
        WindowButtonLook look;
        int os;
        const char* expected;  // nullptr: the picture stays
    } rows[] = {
        {kWindowButtonClose, 0, pressed, 6, "cb_lion_hover_rot"},
        {kWindowButtonMinimise, 0, hover, 6, "cb_lion_hover_gelb"},
        {kWindowButtonZoom, 0, hoverOther, 6, "cb_lion_hover_gruen"},
        {kWindowButtonClose, 0, key, 6, "cb_lion_normal_rot"},
        {kWindowButtonZoom, 3, key, 6, "cb_lion_normal_gruen_schema3"},
        {kWindowButtonZoom, 9, key, 6, "cb_lion_normal_gruen_schema3"},
        {kWindowButtonMinimise, 2, inactive, 6, "cb_lion_deaktiviert_schema2"},
        {kWindowButtonClose, 1, disabledHover, 6, "cb_lion_deaktiviert_schema1"},
        // Older systems: another prefix and an extension after the scheme.
        {kWindowButtonClose, 1, pressed, 3, "cb_snow_hover_rot_schema1.png"},
        {kWindowButtonZoom, 0, inactive, 3, "cb_snow_deaktiviert.png"},
        // The pin.
        {kWindowButtonPin, 0, pressed, 6, "cb_lion_hover_blau"},
        {kWindowButtonPin, 1, hoverOther, 6, "cb_lion_hover_blau_schema1"},
        {kWindowButtonPin, 0, key, 6, "cb_lion_normal_blau"},
        {kWindowButtonPin, 2, keyOff, 6, "cb_lion_deaktiviert_blau_schema2"},
        {kWindowButtonPin, 0, inactive, 6, "cb_lion_deaktiviert"},
        // Another button number keeps its picture, except that an inactive window greys it too.
        {7, 0, pressed, 6, nullptr},
        {7, 0, hover, 6, nullptr},
        {7, 0, key, 6, nullptr},
        {7, 0, inactive, 6, "cb_lion_deaktiviert"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected ? row.expected : "unchanged");
        const std::optional<QString> name = windowButtonPictureName(row.button, row.surface, row.look, row.os);
        if (row.expected)
            EXPECT_EQ(name, std::optional<QString>(QString::fromLatin1(row.expected)));
        else
            EXPECT_FALSE(name.has_value());
    }
    // This system counts as the newest.
    EXPECT_EQ(windowButtonPictureName(kWindowButtonClose, 0, key), std::optional<QString>(QStringLiteral("cb_lion_normal_rot")));
}

TEST(StayOnTopPin, TogglesTheWindowFlag)
{
    // Qt hides a visible window when its flags change. The window must be shown again after each
    // toggle, and one that was hidden must stay hidden, so both cases are run.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        QWidget window;
        auto* child = new QWidget(&window);
        if (shown)
            window.show();
        // The action gets a child, yet the flag changes on the window around it. Construction
        // alone already checks the action and sets the flag.
        CStayOnTopAction pin(child);
        EXPECT_TRUE(pin.isChecked());
        EXPECT_TRUE(pin.activeOnTop());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        pin.trigger();
        EXPECT_FALSE(pin.activeOnTop());
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.isVisible(), shown);
        pin.trigger();
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.isVisible(), shown);
    }
}
