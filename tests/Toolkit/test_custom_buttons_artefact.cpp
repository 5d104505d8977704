// A picture of the custom buttons in their states on two program surfaces, to look at: a window
// toolbar, a button bar, flat icon buttons and the surface swatches.
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Common/ToolbarImage.h"

#include "ProfileHome.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Draws several kinds of button into one image and saves it as a PNG for a person to judge; the
// single check is that the save succeeds. A button is built, sized and given its picture, most are
// put into a state by apply(), and a Row then paints it and steps right. The same strip is drawn
// twice, once for each surface index. That index is global state, so it must be set before any
// surface colour is read, and it is put back to 0 at the end.
enum class State { Normal, Hover, Pressed, Disabled, On };

// Sends the event straight to the widget, so hovering does not depend on where the real mouse
// pointer is.
void enter(QWidget& w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&w, &e);
}

// No release follows, so a button that goes down on the press is still down when it is drawn.
void press(QWidget& w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Nothing here undoes a state, so a button goes through this once, after its setup and before
// Row::put().
void apply(QAbstractButton& b, State s)
{
    b.show();
    switch (s) {
    case State::Normal:
        break;
    case State::Hover:
        enter(b);
        break;
    case State::Pressed:
        enter(b);
        press(b, QPointF(4, 4));
        break;
    case State::Disabled:
        b.setEnabled(false);
        break;
    case State::On:
        // QAbstractButton ignores setChecked(true) while it is not checkable, so this order
        // matters.
        b.setCheckable(true);
        b.setChecked(true);
        break;
    }
    // No event loop runs between the enter event and the drawing, so the timer steps are called by
    // hand. The cast gives null for buttons of other classes, which skip this.
    if (auto* glow = qobject_cast<CGlowButton*>(&b); glow && s == State::Hover)
        for (int i = 0; i < 7; ++i)
            glow->onTimer();  // part way up the pulse
}

// Lays buttons out from the left, each drawn over what is already in the picture.
struct Row
{
    QPainter& painter;
    int x;
    int y;
    // The empty flags leave out DrawWindowBackground, which would paint over the strip, and also
    // DrawChildren. A 24 wide button put at x 8 with gap 3 moves x to 35.
    void put(QWidget& w, int gap = 2)
    {
        w.render(&painter, QPoint(x, y), QRegion(), QWidget::RenderFlags());
        x += w.width() + gap;
    }
};

}  // namespace

TEST(CustomButtonsPicture, ToolbarButtonBarAndSwatchesOnTwoSurfaces)
{
    ProfileHome home;
    SetThemeAlphaValue(0.0f);  // the grey pictures a new user starts with
    QObject item;
    QMenu menu;
    menu.addAction(QStringLiteral("Reply to all"));

    const int width = 760;
    // Toolbar 44, button panel 36 and swatch panel 42 make 122, so the picture is 244 high. The
    // offsets used in the loop must keep to these sums.
    const int stripHeight = 36 + 8 + 24 + 12 + 34 + 8;
    QImage picture(width, 2 * stripHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);

    const uint16_t surfaces[] = {0, 3};
    for (int s = 0; s < 2; ++s) {
        SetSurfaceIndex(surfaces[s]);
        const int top = s * stripHeight;

        // The window toolbar.
        QLinearGradient bar(0, top, 0, top + 44);
        // The gradient is in picture coordinates, so its ends move down with the strip.
        bar.setColorAt(0, ColorCustom::programSurfaceTopBarGrad1());
        bar.setColorAt(1, ColorCustom::programSurfaceTopBarGrad2());
        painter.fillRect(QRect(0, top, width, 44), bar);
        painter.fillRect(QRect(0, top + 43, width, 1), ColorCustom::programSurfaceTopBarLine1());

        const struct
        {
            const char* title;
            uint32_t cell;
            State state;
            bool withMenu;
        } toolbar[] = {
            {"Reply", 55, State::Normal, true},   {"Forward", 54, State::Hover, false},
            {"Delete", 19, State::Pressed, false}, {"Print", 44, State::Disabled, false},
            {"On top", 89, State::On, false},      {"Flag", 79, State::Hover, true},
            {"Send", 20, State::Normal, false},
        };
        // Owns the buttons until this surface's pass ends, so they are gone before the item and
        // the menu they point to.
        std::vector<std::unique_ptr<QAbstractButton>> keep;
        Row row{painter, 8, top + 4};
        for (const auto& t : toolbar) {
            auto b = std::make_unique<CToolbarButton>();
            b->resize(24, 36);
            b->setIconToolbar(kSheetToolbarBlackBG, t.cell);
            b->setText(QString::fromLatin1(t.title));
            b->initializeWithToolbarItem(&item);
            if (t.withMenu)
                b->setMenu(&menu);
            // Comes after the title and menu are set and before put(), which steps by the final
            // width.
            b->sizeToFit();
            apply(*b, t.state);
            row.put(*b, 4);
            keep.push_back(std::move(b));
        }

        // A dialog's button bar and flat icon buttons on a light panel below the toolbar.
        const int barTop = top + 44;
        painter.fillRect(QRect(0, barTop, width, 24 + 12), QColor(236, 236, 236));
        const struct
        {
            uint32_t cell;
            State state;
            bool withMenu;
        } buttons[] = {
            {8, State::Normal, false},   {94, State::Hover, false}, {96, State::Pressed, false},
            {19, State::Disabled, false}, {92, State::On, false},    {81, State::Normal, true},
            {85, State::Hover, true},
        };
        Row barRow{painter, 8, barTop + 6};
        for (const auto& b : buttons) {
            auto button = std::make_unique<CButtonBarButton>();
            button->resize(b.withMenu ? 36 : 24, 24);
            button->setIconToolbar(kSheetToolbar, b.cell);
            if (b.withMenu)
                button->setMenu(&menu);
            apply(*button, b.state);
            barRow.put(*button, 3);
            keep.push_back(std::move(button));
        }
        // Five buttons take 27 each and the two with menus 39, so x goes from 8 to 221, and this
        // gap makes it 237.
        barRow.x += 16;
        for (State st : {State::Normal, State::Hover, State::Pressed}) {
            auto simple = std::make_unique<CSimpleButton>();
            simple->resize(24, 24);
            simple->setIconToolbar(kSheetToolbar, 38);
            apply(*simple, st);
            if (st == State::Pressed)
                simple->setDown(true);
            barRow.put(*simple, 3);
            keep.push_back(std::move(simple));
        }

        // The surface swatches of the settings dialog, the current one on.
        const int swatchTop = barTop + 36;
        painter.fillRect(QRect(0, swatchTop, width, 34 + 8), QColor(236, 236, 236));
        Row swatches{painter, 8, swatchTop + 4};
        // The index runs through 0 to 4 just to read each background colour. Swatch 0 is checked
        // in the first pass and swatch 3 in the second.
        for (uint16_t i = 0; i < 5; ++i) {
            SetSurfaceIndex(i);
            auto swatch = std::make_unique<CSelectProgramSurface>();
            swatch->resize(34, 34);
            swatch->setProgramSurfaceColor(ColorCustom::programSurfaceBackground());
            swatch->setChecked(i == surfaces[s]);
            swatches.put(*swatch, 6);
            keep.push_back(std::move(swatch));
        }
        // The loop left the index at 4; the buttons below must be drawn on this pass's surface.
        SetSurfaceIndex(surfaces[s]);

        // The palette shows the same buttons with black titles on the light panel.
        swatches.x += 24;
        for (State st : {State::Normal, State::Hover, State::Disabled}) {
            auto b = std::make_unique<CToolbarButton>();
            b->resize(24, 34);
            b->setIconToolbar(kSheetToolbar, 55);
            b->setText(QStringLiteral("Reply"));
            b->initializeWithToolbarPaletteItem(&item);
            b->sizeToFit();
            apply(*b, st);
            swatches.put(*b, 6);
            keep.push_back(std::move(b));
        }
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    SetSurfaceIndex(0);

    // The result is not looked at, since a folder that could not be made shows up as a failed
    // save.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(picture.save(qorvelArtefactDir() + QStringLiteral("/custom_buttons.png")));
}
