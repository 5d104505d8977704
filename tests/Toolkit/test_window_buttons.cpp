// The title-bar buttons a window without the desktop's frame draws itself, and the stay-on-top pin:
// which buttons a window has, what a click does, the shared hover look, and the pictures by surface
// and key state.
#include "Common/Appearance.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/WindowButtons.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The surface index is shared by the whole process. Restoring it in the destructor also covers an
// ASSERT that leaves the test early, so later tests see the index they expect.
class SurfaceGuard
{
public:
    SurfaceGuard() : m_saved(GetSurfaceIndex()) {}
    ~SurfaceGuard() { SetSurfaceIndex(m_saved); }

private:
    uint16_t m_saved;
};

// Sends the event straight to the widget, so hover checks do not depend on where the real pointer
// is. Delivery is synchronous: the new state can be read on return.
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Shows the window and waits until it is active, because the button pictures depend on the key
// state. A failed wait ends this helper but not the calling test.
void makeKey(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace

TEST(WindowButtons, OnlyAWindowWithoutTheDesktopsFrameDrawsItsOwn)
{
    // Each button hangs on its own style flag: Closable brings close, Miniaturizable minimise and
    // Resizable zoom. Closable alone therefore gives a strip with one button, and a style of 0
    // gives no strip at all.
    const struct
    {
        unsigned style;
        bool strip;
        bool close, minimise, zoom;
    } rows[] = {
        {CWindow::kDocumentStyle, false, false, false, false},
        {CWindow::kDialogStyle, false, false, false, false},
        {CWindow::Closable | CWindow::Miniaturizable | CWindow::Resizable, true, true, true, true},
        {CWindow::Closable, true, true, false, false},
        {0, false, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.style);
        CWindow window(QRect(0, 0, 300, 200), r.style);
        CWindowTitleButtons* strip = window.titleButtons();
        // Asserted before use, so the lookups below run only with a strip present; rows that
        // expect none stop at the continue.
        ASSERT_EQ(strip != nullptr, r.strip);
        if (!strip)
            continue;
        EXPECT_EQ(strip->button(kWindowButtonClose) != nullptr, r.close);
        EXPECT_EQ(strip->button(kWindowButtonMinimise) != nullptr, r.minimise);
        EXPECT_EQ(strip->button(kWindowButtonZoom) != nullptr, r.zoom);
        // A plain window never has the pin, whatever its style in this table.
        EXPECT_EQ(strip->button(kWindowButtonPin), nullptr);
    }
}

TEST(WindowButtons, CloseAndZoomActOnTheirWindow)
{
    CWindow window(QRect(0, 0, 300, 200), CWindow::Closable | CWindow::Miniaturizable | CWindow::Resizable);
    window.show();
    CWindowTitleButtons* strip = window.titleButtons();
    ASSERT_NE(strip, nullptr);
    // The strip sits above whatever the window shows.
    auto* content = new QWidget;
    // The strip has to keep its place when content arrives later. The events are processed next so
    // that the layout has settled before the geometry is compared.
    window.setContentView(content);
    QApplication::processEvents();
    EXPECT_LT(strip->geometry().bottom(), content->geometry().top());

    // Zoom is a toggle: the first click maximises and the second restores.
    QTest::mouseClick(strip->button(kWindowButtonZoom), Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    QTest::mouseClick(strip->button(kWindowButtonZoom), Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());
    QTest::mouseClick(strip->button(kWindowButtonMinimise), Qt::LeftButton);
    EXPECT_TRUE(window.isMinimized());
    // Brings the window back first. A minimised window still counts as visible to Qt, so the last
    // check can only pass through the close.
    window.showNormal();
    QTest::mouseClick(strip->button(kWindowButtonClose), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowButtons, PointingAtOneLightsAllAndThePicturesFollowTheSurfaceAndTheKeyState)
{
    // Declared before the index is changed, so that it saves the value found on entry.
    SurfaceGuard guard;
    SetSurfaceIndex(0);
    CWindow window(QRect(0, 0, 300, 200), CWindow::Closable | CWindow::Miniaturizable | CWindow::Resizable);
    // The normal pictures need a key window; an inactive one would show the grey ones from the
    // start.
    makeKey(window);
    CWindowTitleButtons* strip = window.titleButtons();
    ASSERT_NE(strip, nullptr);
    CWindowButton* close = strip->button(kWindowButtonClose);
    CWindowButton* minimise = strip->button(kWindowButtonMinimise);
    CWindowButton* zoom = strip->button(kWindowButtonZoom);
    EXPECT_EQ(close->pictureName(), QStringLiteral("cb_lion_normal_rot"));
    EXPECT_EQ(zoom->pictureName(), QStringLiteral("cb_lion_normal_gruen"));

    // Only zoom gets the event, yet all three names must change, so the hover state belongs to the
    // strip and not to the single button.
    enter(zoom);
    EXPECT_EQ(close->pictureName(), QStringLiteral("cb_lion_hover_rot"));
    EXPECT_EQ(minimise->pictureName(), QStringLiteral("cb_lion_hover_gelb"));
    EXPECT_EQ(zoom->pictureName(), QStringLiteral("cb_lion_hover_gruen"));
    leave(zoom);
    EXPECT_EQ(close->pictureName(), QStringLiteral("cb_lion_normal_rot"));
    EXPECT_EQ(minimise->pictureName(), QStringLiteral("cb_lion_normal_gelb"));

    // Nothing is called on the buttons after this, so they have to pick up the new index
    // themselves. Surface 0 adds nothing to the name, surface 3 adds "_schema3".
    SetSurfaceIndex(3);
    EXPECT_EQ(zoom->pictureName(), QStringLiteral("cb_lion_normal_gruen_schema3"));

    // Another window takes the key state: the buttons grey until pointed at.
    CWindow other(QRect(0, 0, 100, 100));
    makeKey(other);
    // The grey name has no colour part, unlike the normal and hover names.
    EXPECT_EQ(close->pictureName(), QStringLiteral("cb_lion_deaktiviert_schema3"));
    // Hover wins over the lost key state: the buttons show colour again although the other window
    // is still the key one.
    enter(minimise);
    EXPECT_EQ(close->pictureName(), QStringLiteral("cb_lion_hover_rot_schema3"));
}

TEST(WindowButtons, ThePinOfAStayOnTopWindowTogglesItsLevelAndShowsIt)
{
    // The cast gives both list items the same type, without which the braced list could not be
    // deduced.
    for (const unsigned style : {CWindow::kDocumentStyle, unsigned(CWindow::Closable)}) {
        SCOPED_TRACE(style);
        CStayOnTopWindow window(QRect(0, 0, 300, 200), style);
        makeKey(window);
        CWindowButton* pin = window.pin();
        ASSERT_NE(pin, nullptr);
        // The desktop's frame keeps its own close button; without it the window draws one beside the pin.
        const bool framed = style & CWindow::Titled;
        // Only close depends on the frame. Minimise and zoom are absent with either style, so the
        // strip exists for the pin even in a framed window.
        EXPECT_EQ(window.titleButtons()->button(kWindowButtonClose) != nullptr, !framed);
        EXPECT_EQ(window.titleButtons()->button(kWindowButtonMinimise), nullptr);
        EXPECT_EQ(window.titleButtons()->button(kWindowButtonZoom), nullptr);
        EXPECT_TRUE(window.isStayOnTop());
        EXPECT_EQ(pin->pictureName(), QStringLiteral("cb_lion_normal_blau"));

        QTest::mouseClick(pin, Qt::LeftButton);
        EXPECT_FALSE(window.isStayOnTop());
        EXPECT_FALSE(pin->activeOnTop());
        EXPECT_TRUE(window.isVisible());
        // Made key again and then freed of any hover the click left behind, so that the grey blue
        // picture can only come from the pin being off.
        makeKey(window);
        leave(pin);
        EXPECT_EQ(pin->pictureName(), QStringLiteral("cb_lion_deaktiviert_blau"));

        // The second click has to bring back both the window's level and the pin's own state,
        // which are checked separately so they cannot drift apart.
        QTest::mouseClick(pin, Qt::LeftButton);
        EXPECT_TRUE(window.isStayOnTop());
        EXPECT_TRUE(pin->activeOnTop());
    }
}

// The pictures in each state, kept to look at.
TEST(WindowButtons, PicturesArtefact)
{
    const QStringList names = {QStringLiteral("cb_lion_normal_rot"),    QStringLiteral("cb_lion_normal_gelb"),
                               QStringLiteral("cb_lion_normal_gruen"),  QStringLiteral("cb_lion_normal_blau"),
                               QStringLiteral("cb_lion_hover_rot"),     QStringLiteral("cb_lion_hover_gelb"),
                               QStringLiteral("cb_lion_hover_gruen"),   QStringLiteral("cb_lion_hover_blau"),
                               QStringLiteral("cb_lion_deaktiviert"),   QStringLiteral("cb_lion_deaktiviert_blau"),
                               QStringLiteral("cb_lion_normal_rot_schema3")};
    const int side = 28;
    // Each picture takes its side plus a gap of 8, with one more gap at the front: 11 names give
    // 11 * 36 + 8 = 404 pixels across and 28 + 16 = 44 down.
    QImage sheet(names.size() * (side + 8) + 8, side + 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    sheet.fill(QColor(0xD8, 0xD8, 0xD8));
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        const QPixmap picture = windowButtonPicture(names[i], side);
        ASSERT_EQ(picture.size(), QSize(side, side));
        // Every picture draws something, and the states differ from each other.
        EXPECT_FALSE(picture.toImage().pixelColor(side / 2, side / 2).alpha() == 0) << names[i].toStdString();
        // Picture 10, the last, starts at 8 + 10 * 36 = 368 and ends at 396, which leaves the same
        // gap of 8 on the right.
        p.drawPixmap(8 + i * (side + 8), 8, picture);
    }
    // Painting has to be finished before the sheet is saved.
    p.end();
    // Entries 0 and 4 are the normal and the hover picture of the same colour, so the order of the
    // list matters here.
    EXPECT_NE(windowButtonPicture(names[0], side).toImage(), windowButtonPicture(names[4], side).toImage());
    const QString dir = qorvelArtefactDir();
    // QImage::save does not create folders, so the path must exist first; mkpath also succeeds
    // when it already does.
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(sheet.save(dir + QStringLiteral("/window_buttons.png")));
}
