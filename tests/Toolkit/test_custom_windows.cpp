/*
 * Tests of the window classes on live widgets: how a default frame is worked out, how frames are
 * written as text and restored from the profile store, and how cascading, keys, surface colours,
 * toolbar items and styles behave. Frames are in bottom-left screen terms, so a top edge is y plus
 * height. Tests that need a ProfileHome declare it first, and those that change the surface
 * declare a SurfaceGuard after it. Colour checks go through pixelAt, whose grab makes the widget
 * paint, and key checks through sendKey.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomWindows.h"

#include "Client/Categories/WindowControllerCustom.h"
#include "ProfileHome.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the program surface of the test process as it was.
class SurfaceGuard
{
public:
    SurfaceGuard() : m_saved(GetSurfaceIndex()) {}
    // The destructor runs on every way out of the scope, so the index is put back even when an
    // ASSERT leaves the test early. Declared after ProfileHome, the guard is destroyed first and
    // restores while that object still exists.
    ~SurfaceGuard() { SetSurfaceIndex(m_saved); }

private:
    uint16_t m_saved;
};

// The event starts out accepted and a plain QWidget ignores it, after which Qt offers it to the
// parent, up to the window. The returned flag therefore tells whether the target or one of its
// parents took the key.
bool sendKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    return press.isAccepted();
}

// grab() renders the widget and its children off screen through their normal paint events, so a
// call both triggers whatever painting updates and reads the result. The coordinates are image
// pixels, which match widget points at a device pixel ratio of 1.
QColor pixelAt(QWidget* widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

// The size is three quarters of the visible one, cut down to whole points. 1333 gives 999.75,
// which is under 1000, so the whole frame stays; 1334 gives 1000.5, cut to 1000, and x is half of
// the remaining 334, which is 167. In the row with y 40 the result is (1040 - 780) / 2 = 130, with
// the 40 not added.
TEST(MainClientWindow, DefaultFrameFollowsTheVisibleWidth)
{
    // Bottom-left screen terms: three quarters under 1000 points wide keep the whole visible frame.
    const struct
    {
        QRect visible;
        QRect expected;
    } rows[] = {
        {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
        {QRect(0, 0, 1333, 800), QRect(0, 0, 1333, 800)},
        {QRect(0, 0, 1334, 800), QRect(167, 100, 1000, 600)},
        {QRect(0, 40, 1280, 760), QRect(0, 40, 1280, 760)},
        // Centred in the visible size, measured from the screen's origin.
        {QRect(0, 40, 1920, 1040), QRect(240, 130, 1440, 780)},
        {QRect(0, 0, 1335, 801), QRect(167, 100, 1001, 600)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(CWindow::rectToString(row.visible).toStdString());
        EXPECT_EQ(CMainClientWindow::defaultFrameForVisibleFrame(row.visible), row.expected);
    }
}

TEST(MainClientWindow, KeepsItsMinimumSizeAndAutosaveName)
{
    ProfileHome home;
    CMainClientWindow window;
    EXPECT_EQ(window.minimumSize(), QSize(700, 500));
    EXPECT_EQ(window.frameAutosaveName(), QStringLiteral("StoreWindowPositions"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("qorvel® Client"));
}

// Fractions are rounded to the nearest point, so 300.4 becomes 300 and 200.6 becomes 201. Zero or
// negative sizes, missing numbers and values too large for an int are refused.
TEST(CustomWindow, FrameTextIsReadBackOrRefused)
{
    const struct
    {
        const char* text;
        QRect expected;  // invalid: refused
    } rows[] = {
        {"{{100, 200}, {640, 480}}", QRect(100, 200, 640, 480)},
        {"{{-20, 0}, {300.4, 200.6}}", QRect(-20, 0, 300, 201)},
        {"{{1, 2}, {0, 4}}", QRect()},
        {"{{1, 2}, {3, -4}}", QRect()},
        {"{{1, 2}, {3}}", QRect()},
        {"", QRect()},
        {"garbage", QRect()},
        {"{{1e300, 2}, {3, 4}}", QRect()},
        {"{{1, 2}, {99999999999, 4}}", QRect()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The comparison is by coordinates, so a refusal has to give exactly QRect(). A rectangle
        // such as QRect(1, 2, 0, 4), though empty, would not match.
        EXPECT_EQ(CWindow::rectFromString(QString::fromUtf8(row.text)), row.expected);
    }
}

TEST(CustomWindow, FrameRoundTripsThroughTheProfileStore)
{
    ProfileHome home;
    CWindow saved(QRect(100, 200, 640, 480));
    saved.saveFrameUsingName(QStringLiteral("Test Frame"));
    QString text;
    // The frame name itself is the key in the Settings section, and the text holds the bottom-left
    // frame unconverted.
    GetProfileString("Settings", "Test Frame", QString(), text);
    EXPECT_EQ(text, QStringLiteral("{{100, 200}, {640, 480}}"));

    CWindow restored(QRect(10, 10, 300, 300));
    EXPECT_TRUE(restored.setFrameUsingName(QStringLiteral("Test Frame")));
    EXPECT_EQ(restored.frameBottomLeft(), QRect(100, 200, 640, 480));

    // Never saved, empty, or not a rectangle: false, and the frame stays.
    WriteProfileString("Settings", "Broken", QStringLiteral("{{1, 2}}"));
    // The empty name is among the cases because a lookup must fail for it just as for a name that
    // was never written.
    for (const QString& name : {QStringLiteral("Never Saved"), QString(), QStringLiteral("Broken")}) {
        SCOPED_TRACE(name.toStdString());
        CWindow untouched(QRect(10, 20, 300, 200));
        EXPECT_FALSE(untouched.setFrameUsingName(name));
        EXPECT_EQ(untouched.frameBottomLeft(), QRect(10, 20, 300, 200));
    }
}

TEST(CustomWindow, AutosaveNameRestoresAndKeepsTheFrame)
{
    ProfileHome home;
    {
        CWindow first(QRect(50, 60, 400, 300));
        // Nothing is stored under this name yet. The frame set after show() is the one that has to
        // survive, not the one given to the constructor.
        first.setFrameAutosaveName(QStringLiteral("Autosaved"));
        first.show();
        first.setFrameBottomLeft(QRect(70, 80, 420, 310));
        first.close();
    }
    // The first window is already destroyed here, which matters because a name held by another
    // window is refused. This window starts with a different frame, so a match can only come from
    // the store.
    CWindow second(QRect(0, 0, 200, 200));
    second.setFrameAutosaveName(QStringLiteral("Autosaved"));
    EXPECT_EQ(second.frameBottomLeft(), QRect(70, 80, 420, 310));
}

TEST(CustomWindow, AutosaveNameHeldByAnotherWindowIsRefused)
{
    ProfileHome home;
    CWindow first(QRect(0, 0, 200, 200));
    CWindow second(QRect(0, 0, 200, 200));
    EXPECT_TRUE(first.setFrameAutosaveName(QStringLiteral("Shared")));
    EXPECT_FALSE(second.setFrameAutosaveName(QStringLiteral("Shared")));
    EXPECT_TRUE(second.frameAutosaveName().isEmpty());
    // Asking again for a name the window already holds succeeds; only a different holder blocks
    // it.
    EXPECT_TRUE(first.setFrameAutosaveName(QStringLiteral("Shared")));
}

TEST(CustomWindow, WindowsOfOneFrameNameCascadeFromTheOneBefore)
{
    using WindowControllerCustom::kCascadeOffset;
    ProfileHome home;
    CWindow first(QRect(100, 300, 400, 200));
    WindowControllerCustom::setWindowFrameAutosaveNameOrCascade(&first, QStringLiteral("Cascading Viewer"));
    EXPECT_EQ(first.frameBottomLeft(), QRect(100, 300, 400, 200));
    // Top-left corner of the first window: its bottom at 300 plus its height of 200.
    const QPoint topLeft(100, 500);

    CWindow second(QRect(0, 0, 400, 200));
    WindowControllerCustom::setWindowFrameAutosaveNameOrCascade(&second, QStringLiteral("Cascading Viewer"));
    // The cascade steps the top-left corner right and down, and down means a smaller y here. The
    // bottom is then the new top less the window's own height, hence the 200.
    EXPECT_EQ(second.frameBottomLeft(),
              QRect(topLeft.x() + kCascadeOffset, topLeft.y() - kCascadeOffset - 200, 400, 200));

    CWindow third(QRect(0, 0, 300, 100));
    WindowControllerCustom::setWindowFrameAutosaveNameOrCascade(&third, QStringLiteral("Cascading Viewer"));
    // The third window steps from the second, so the offset doubles. Its height of 100 is
    // subtracted instead of 200, which shows that top edges are stepped and that each window keeps
    // its own size.
    EXPECT_EQ(third.frameBottomLeft(),
              QRect(topLeft.x() + 2 * kCascadeOffset, topLeft.y() - 2 * kCascadeOffset - 100, 300, 100));
}

TEST(CustomWindow, SwallowsF10AndPassesOtherKeys)
{
    CWindow window(QRect(0, 0, 300, 200));
    auto* child = new QWidget;
    window.setContentView(child);
    // A key the child does not take travels up to the window.
    EXPECT_TRUE(sendKey(child, Qt::Key_F10));
    EXPECT_TRUE(sendKey(&window, Qt::Key_F10));
    EXPECT_FALSE(sendKey(&window, Qt::Key_F9));
    EXPECT_FALSE(sendKey(child, Qt::Key_A));
}

TEST(CustomWindow, SurfaceChangeRecoloursAtTheNextPaint)
{
    ProfileHome home;
    SurfaceGuard guard;
    SetSurfaceIndex(0);
    const QColor dark = ColorCustom::programSurfaceBackground();
    SetSurfaceIndex(3);
    const QColor light = ColorCustom::programSurfaceBackground();
    // Were both surfaces the same colour, the pixel checks below would pass without any
    // recolouring, so the test stops here.
    ASSERT_NE(dark, light);

    SetSurfaceIndex(0);
    CWindow window(QRect(0, 0, 200, 120));
    auto* content = new CWindowContentView;
    window.setContentView(content);
    window.show();
    EXPECT_EQ(pixelAt(&window, 100, 60), dark);

    SetSurfaceIndex(3);
    // Changing the index alone does not touch the window. It keeps the surface it last painted
    // with until something paints.
    EXPECT_EQ(window.currentSurface(), 0);
    // Only the content view is painted: it must find the change too.
    EXPECT_EQ(pixelAt(content, 100, 60), light);
    EXPECT_EQ(window.currentSurface(), 3);
    EXPECT_EQ(pixelAt(&window, 100, 60), light);
}

// The style keeps its drawn controls per palette: windows and their controls share one palette, so a
// new window draws from what the others left in the cache instead of adding pictures of its own.
TEST(CustomWindow, WindowsShareOnePaletteThatFollowsTheSurfaceAndTheTheme)
{
    ProfileHome home;
    SurfaceGuard guard;
    SetSurfaceIndex(0);
    // The widths differ so that sharing a palette cannot depend on the windows being alike.
    std::unique_ptr<CWindow> windows[2] = {std::make_unique<CWindow>(QRect(0, 0, 200, 120)),
                                           std::make_unique<CWindow>(QRect(0, 0, 300, 120))};
    QPushButton* buttons[2] = {};
    auto* list = new QTableView;
    for (int i = 0; i < 2; ++i) {
        auto* content = new CWindowContentView;
        buttons[i] = new QPushButton(QStringLiteral("OK"), content);
        windows[i]->setContentView(content);
        windows[i]->show();
    }
    // setParent gives the list to the content view, which will delete it, and leaves it hidden.
    // The theme must therefore reach its palette without the list being painted.
    list->setParent(windows[1]->contentView());
    QCoreApplication::processEvents();
    // Copies of a QPalette that still share their data have the same cacheKey, while palettes
    // built separately differ even with equal colours. The check is thus for one shared palette,
    // not merely for matching ones.
    const auto shared = [&] {
        const qint64 key = windows[0]->palette().cacheKey();
        return windows[1]->palette().cacheKey() == key && buttons[0]->palette().cacheKey() == key
            && buttons[1]->palette().cacheKey() == key;
    };
    EXPECT_TRUE(shared());
    EXPECT_EQ(buttons[1]->palette().color(QPalette::Window), ColorCustom::programSurfaceBackground());

    // Another surface reaches every window at its next paint; another theme at once, lists included.
    SetSurfaceIndex(3);
    // Only the first window is repainted by hand; the second must show the new colour after one
    // round of events.
    windows[0]->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(windows[1]->palette().color(QPalette::Window), ColorCustom::programSurfaceBackground());
    EXPECT_EQ(pixelAt(windows[1].get(), 150, 60), ColorCustom::programSurfaceBackground());
    // Theme 0 comes last and so stays set after the test, as SurfaceGuard restores only the
    // surface.
    for (int theme : {8, 0}) {
        SetCurrentThemeNumber(theme);
        QCoreApplication::processEvents();
        EXPECT_EQ(list->palette().color(QPalette::AlternateBase), ColorCustom::layoutAlternateList());
        EXPECT_EQ(windows[1]->palette().color(QPalette::Window), ColorCustom::programSurfaceBackground());
        EXPECT_TRUE(shared());
    }
}

// The boolean picks one of two separate dictionaries, so one identifier can name a different
// object in each. The window does not own the items, which live on the stack here.
TEST(CustomWindow, ToolbarItemDictionaries)
{
    CWindow window(QRect(0, 0, 100, 100));
    QAction action(QStringLiteral("Print"));
    QObject other;

    window.setToolbarItem(&action, QStringLiteral("print"), false);
    window.setToolbarItem(&other, QStringLiteral("print"), true);
    EXPECT_EQ(window.toolbarItem(QStringLiteral("print"), false), &action);
    EXPECT_EQ(window.toolbarItem(QStringLiteral("print"), true), &other);
    EXPECT_EQ(window.toolbarItem(QStringLiteral("never"), false), nullptr);

    // An empty identifier neither stores nor finds.
    window.setToolbarItem(&action, QString(), false);
    EXPECT_EQ(window.toolbarItem(QString(), false), nullptr);

    // A null item removes only that dictionary's entry.
    window.setToolbarItem(nullptr, QStringLiteral("print"), false);
    EXPECT_EQ(window.toolbarItem(QStringLiteral("print"), false), nullptr);
    EXPECT_EQ(window.toolbarItem(QStringLiteral("print"), true), &other);

    // An item that is gone is never answered.
    {
        QAction shortLived(QStringLiteral("Gone"));
        window.setToolbarItem(&shortLived, QStringLiteral("gone"), false);
    }
    EXPECT_EQ(window.toolbarItem(QStringLiteral("gone"), false), nullptr);
}

TEST(CustomWindow, DialogStyleHasNoMinimiseOrMaximise)
{
    // The caller owns the window that createForDialog returns.
    std::unique_ptr<CWindow> dialog(CWindow::createForDialog(QRect(0, 0, 300, 200)));
    EXPECT_EQ(dialog->styleMask(), 0x103u);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    CWindow document(QRect(0, 0, 300, 200), CWindow::Titled);
    EXPECT_EQ(document.styleMask(), 0x101u);
    EXPECT_EQ(document.windowTitle(), QStringLiteral("qorvel® Client"));
    // An empty title reads back as the default title, never as a blank one.
    document.setTitle(QString());
    EXPECT_EQ(document.windowTitle(), QStringLiteral("qorvel® Client"));
}

// Changing the flags of a shown window through Qt's setWindowFlags hides it, so visibility is
// checked after each toggle as well as the state.
TEST(StayOnTopWindow, ToggleFlipsBetweenAboveAndNormal)
{
    CStayOnTopWindow window(QRect(0, 0, 200, 100));
    window.show();
    EXPECT_TRUE(window.isStayOnTop());
    window.toggleStayOnTop();
    EXPECT_FALSE(window.isStayOnTop());
    EXPECT_TRUE(window.isVisible());
    window.toggleStayOnTop();
    EXPECT_TRUE(window.isStayOnTop());
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowContentView, EscapeClosesTheWindowAndLinesSitUnderTheTop)
{
    ProfileHome home;
    SurfaceGuard guard;
    SetSurfaceIndex(2);
    CWindow window(QRect(0, 0, 200, 120));
    auto* content = new CWindowContentView;
    window.setContentView(content);
    window.show();
    // The four shadow lines take rows 0 to 3, which leaves 120 - 4 = 116 rows for content.
    EXPECT_EQ(content->contentRect(), QRect(0, 4, 200, 116));

    const QImage picture = content->grab().toImage();
    const QColor lines[] = {ColorCustom::programSurfaceFrameShadowLine1(), ColorCustom::programSurfaceFrameShadowLine2(),
                            ColorCustom::programSurfaceFrameShadowLine3(), ColorCustom::programSurfaceFrameShadowLine4()};
    // Both ends of each row are read, to show that the lines span the full width of 200.
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(picture.pixelColor(0, y), lines[y]);
        EXPECT_EQ(picture.pixelColor(199, y), lines[y]);
    }
    EXPECT_EQ(picture.pixelColor(100, 4), ColorCustom::programSurfaceBackground());

    int closings = 0;
    QObject::connect(&window, &CWindow::windowWillClose, [&] { ++closings; });
    // Return is not taken and must leave the window open, so the single closing counted below
    // belongs to Escape.
    EXPECT_FALSE(sendKey(content, Qt::Key_Return));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(sendKey(content, Qt::Key_Escape));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closings, 1);
}

}  // namespace
