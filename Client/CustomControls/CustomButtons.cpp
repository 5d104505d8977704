/*
 * Draws and drives four kinds of button: two glowing ones sharing a base, a plain icon button and
 * a colour swatch. In the glowing ones, entering starts a timer whose ticks step the glow level
 * and repaint, while leaving only asks for a fade-out that later ticks carry out. Measuring,
 * painting and hit testing all go through ButtonGeometry with the same sheet cell size. The
 * subclasses supply the title colour, the hit style and the painting.
 */
#include "Client/CustomControls/CustomButtons.h"

#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ControlCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Common/ToolbarImage.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

using namespace ButtonGeometry;

namespace {

QSizeF sheetCellSize(int32_t sheet)
{
    return CImageToolbar::getBitmapSize(uint32_t(sheet));
}

void drawIcon(QPainter& painter, const QRectF& rect, int32_t sheet, uint32_t index, bool disabled,
              const QColor& tint = QColor())
{
    // An invalid tint means no tint, so callers choose by passing a default QColor.
    CImageToolbar::drawBitmapInView(painter, rect, uint32_t(sheet), index, disabled, tint.isValid(), tint);
}

QPainterPath roundedPath(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, 2, 2);
    return path;
}

// The ring between two rounded rectangles, by the even-odd rule.
QPainterPath ring(const QRectF& outer, const QRectF& inner)
{
    // A point within both outlines is crossed twice and stays unfilled, which leaves just the area
    // between them. Where the two rectangles share an edge the ring has no width there.
    QPainterPath path = roundedPath(outer);
    path.addPath(roundedPath(inner));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

}  // namespace

// ---- CGlowButton -----------------------------------------------------------------------------

CGlowButton::CGlowButton(QWidget* parent)
    : QAbstractButton(parent), m_FadeTimer(new QTimer(this))
{
    if (const auto font = FontCustom::getDefaultFont())
        setFont(*font);
    setText(QString());
    m_FadeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_FadeTimer, &QTimer::timeout, this, &CGlowButton::onTimer);
    // Without a target the action is still sent, with a null one. If a target was set but m_Target
    // now reads null, the click sends nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_Action.isEmpty() && (!m_HasTarget || m_Target))
            ControlCustom::sendAction(m_Action, m_Target, this);
    });
}

CGlowButton::~CGlowButton()
{
    stopFadeAnimation();
}

void CGlowButton::setIconToolbar(int32_t sheet, uint32_t index)
{
    m_IconToolbar = sheet;
    m_IconIndex = index;
    update();
}

void CGlowButton::initializeWithToolbarItem(QObject* item)
{
    m_ToolbarItem = item;
    // Together with the item, a cleared palette flag makes titleColor() ignore m_TextColor and use
    // the toolbar's colours.
    m_BCFlags.backgroundStyle = 1;
    m_BCFlags.toolbarPalette = false;
    update();
}

void CGlowButton::initializeWithToolbarPaletteItem(QObject* item)
{
    m_ToolbarItem = item;
    m_BCFlags.backgroundStyle = 0;
    m_BCFlags.toolbarPalette = true;
    // The palette flag makes titleColor() return this colour. setTextColor() also asks for the
    // repaint.
    setTextColor(Qt::black);
}

void CGlowButton::setTarget(QObject* target)
{
    m_Target = target;
    m_HasTarget = target != nullptr;
}

void CGlowButton::setAction(const QString& action)
{
    m_Action = action;
}

void CGlowButton::setMenu(QMenu* menu)
{
    m_Menu = menu;
    // A menu widens the button by 10, so the layout must ask for the size hint again.
    updateGeometry();
    update();
}

void CGlowButton::setTextColor(const QColor& color)
{
    m_TextColor = color;
    update();
}

QColor CGlowButton::titleColor() const
{
    return m_TextColor;
}

QRectF CGlowButton::imageRectForBounds(const QRectF& bounds) const
{
    return ButtonGeometry::imageRectForBounds(bounds, hasImage(), sheetCellSize(m_IconToolbar));
}

QRectF CGlowButton::titleRectForBounds(const QRectF& bounds) const
{
    if (text().isEmpty())
        return QRectF();
    return ButtonGeometry::titleRectForBounds(bounds, imageRectForBounds(bounds), titleSize());
}

QRectF CGlowButton::popupArrowRectForBounds(const QRectF& bounds) const
{
    return ButtonGeometry::popupArrowRectForBounds(bounds, m_Menu != nullptr, sheetCellSize(m_IconToolbar));
}

QSizeF CGlowButton::titleSize() const
{
    if (text().isEmpty())
        return QSizeF();
    return QFontMetricsF(font()).size(Qt::TextSingleLine, text());
}

QSizeF CGlowButton::cellSize() const
{
    // Only the width is computed; the height is whatever the widget has now.
    return QSizeF(cellWidth(hasImage(), sheetCellSize(m_IconToolbar).width(), titleSize().width(), m_Menu != nullptr),
                  height());
}

QSize CGlowButton::sizeHint() const
{
    // Rounded up, since a width of 88.3 cut to 88 would clip the end of the title.
    return QSize(int(std::ceil(cellSize().width())), height());
}

void CGlowButton::sizeToFit()
{
    resize(int(std::ceil(cellSize().width())), height());
}

void CGlowButton::startFadeAnimation()
{
    // The order matters: stopping resets the level to 0 but also sets stopGlowing, which must be
    // cleared afterwards or the first tick would end the glow.
    stopFadeAnimation();
    m_BCFlags.stopGlowing = false;
    // The first tick comes at once; onTimer moves to the regular interval.
    m_FadeTimer->start(0);
}

void CGlowButton::stopFadeAnimation()
{
    m_FadeTimer->stop();
    m_BCFlags.reset();
}

bool CGlowButton::isAnimating() const
{
    return m_FadeTimer->isActive();
}

void CGlowButton::onTimer()
{
    if (!isVisible()) {
        stopFadeAnimation();
        return;
    }
    // Done only when the interval differs, because setting it on a running timer restarts that
    // timer.
    if (m_FadeTimer->isActive() && m_FadeTimer->interval() != kFadeIntervalMs)
        m_FadeTimer->setInterval(kFadeIntervalMs);
    // A lost leave event would keep the glow pulsing, and the program busy, for ever.
    if (!m_BCFlags.stopGlowing && pointerLeftUnannounced()) {
        // Does what leaveEvent() does, so the glow fades out over the next ticks instead of
        // vanishing.
        m_MouseInside = false;
        m_BCFlags.stopGlowing = true;
    }
    // The repaint below is needed after the last tick too: it removes the glow from the screen.
    if (!m_BCFlags.tick())
        stopFadeAnimation();
    update();
}

bool CGlowButton::pointerLeftUnannounced() const
{
    // A modal window opened elsewhere blocks this one, so the pointer counts as gone even if it is
    // still over the button. The button's own window being modal does not count.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window() && !modal->isAncestorOf(this))
        return true;
    const QPoint pointer = QCursor::pos();
    // A pointer that has not moved since enterEvent() counts as still inside, even when its
    // reported position maps outside the button.
    return pointer != m_pointerAtEnter && !rect().contains(mapFromGlobal(pointer));
}

void CGlowButton::hideEvent(QHideEvent* event)
{
    // Without this the button would be drawn as hovered when it is shown again.
    m_MouseInside = false;
    stopFadeAnimation();
    QAbstractButton::hideEvent(event);
}

void CGlowButton::enterEvent(QEnterEvent* event)
{
    // Noted for a disabled button too, which gets no glow; code that reads this flag has to check
    // isEnabled() itself where that matters.
    m_MouseInside = true;
    m_pointerAtEnter = QCursor::pos();
    if (isEnabled())
        startFadeAnimation();
    QAbstractButton::enterEvent(event);
    update();
}

void CGlowButton::leaveEvent(QEvent* event)
{
    m_MouseInside = false;
    // The timer keeps running so that tick() can fade the glow out. The hover tint goes at once,
    // as it depends on m_MouseInside alone.
    m_BCFlags.stopGlowing = true;
    QAbstractButton::leaveEvent(event);
    update();
}

void CGlowButton::mousePressEvent(QMouseEvent* event)
{
    // A press on the arrow never reaches the base class, so the button does not go down and emits
    // no click. popup() returns at once, without waiting for a choice.
    if (m_Menu && hitTestAtPoint(event->position(), QRectF(rect())) == kArrowHit) {
        m_Menu->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    m_BCFlags.mousePressed = true;
    // Stopping leaves mousePressed alone. The glow does not come back on release; it takes another
    // enterEvent().
    stopFadeAnimation();
    QAbstractButton::mousePressEvent(event);
}

void CGlowButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the base class runs, because that emits clicked() and its receivers should
    // find the button released.
    m_BCFlags.mousePressed = false;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void CGlowButton::drawTitle(QPainter& painter, const QRectF& bounds, const QColor& color, const QColor* shadow) const
{
    const QRectF title = titleRectForBounds(bounds);
    if (title.isEmpty())
        return;
    painter.save();
    painter.setFont(font());
    const int flags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
    // The shadow goes first so that the text covers it.
    if (shadow) {
        // One point below the text.
        painter.setPen(*shadow);
        painter.drawText(title.translated(0, 1), flags, text());
    }
    painter.setPen(color);
    painter.drawText(title, flags, text());
    painter.restore();
}

// ---- CToolbarButton --------------------------------------------------------------------------

// As on every tool bar of the desktop, the keyboard goes from field to field, past the commands.
CToolbarButton::CToolbarButton(QWidget* parent) : CGlowButton(parent) { setFocusPolicy(Qt::NoFocus); }

QColor CToolbarButton::titleColor() const
{
    // Outside a toolbar the button's own colour holds in every state. In one, the disabled state
    // is tested before hovering, since a disabled button can have m_MouseInside set.
    if (!m_ToolbarItem || m_BCFlags.toolbarPalette)
        return m_TextColor;
    if (!isEnabled())
        return disabledTitleColor();
    if (m_MouseInside || m_BCFlags.mousePressed)
        return ColorCustom::programSurfaceToolbarTextHovered();
    return ColorCustom::programSurfaceToolbarText();
}

QColor CToolbarButton::disabledTitleColor()
{
    // The text back colour the surfaces give for this is the bar's own shade on the lightest and
    // the darkest surfaces: the title would vanish.
    const QColor text = ColorCustom::programSurfaceToolbarText();
    const QColor a = ColorCustom::programSurfaceTopBarGrad1();
    const QColor b = ColorCustom::programSurfaceTopBarGrad2();
    // Keeps 60 % of the text colour and takes 40 % of the mean of the two bar colours: text 1.0 on
    // a bar from 0.2 to 0.4 gives 0.6 + 0.12 = 0.72.
    const auto mix = [](qreal t, qreal g1, qreal g2) { return 0.6 * t + 0.4 * (g1 + g2) / 2; };
    return QColor::fromRgbF(float(mix(text.redF(), a.redF(), b.redF())), float(mix(text.greenF(), a.greenF(), b.greenF())),
                            float(mix(text.blueF(), a.blueF(), b.blueF())));
}

uint32_t CToolbarButton::hitTestAtPoint(const QPointF& point, const QRectF& frame) const
{
    return ButtonGeometry::hitTestAtPoint(point, frame, m_Menu != nullptr, sheetCellSize(m_IconToolbar),
                                          HitStyle::Toolbar);
}

QRectF CToolbarButton::glowRectForBounds(const QRectF& imageFrame, const QSizeF& glowSize)
{
    // Each half is rounded down by itself, which keeps whole-pixel frames on whole pixels. A
    // 33-wide glow on a 24-wide icon at x = 5 starts at 5 + 12 - 16 = 1, reaching past the icon on
    // both sides.
    return QRectF(imageFrame.x() + std::floor(imageFrame.width() / 2) - std::floor(glowSize.width() / 2),
                  imageFrame.y() + std::floor(imageFrame.height() / 2) - std::floor(glowSize.height() / 2),
                  glowSize.width(), glowSize.height());
}

void CToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QRectF image = imageRectForBounds(bounds);

    if (hasImage()) {
        const bool disabled = !isEnabled();
        // One tint at most applies: pressed wins over hovered, and hovered over the on state. A
        // disabled icon under the pointer is drawn without a tint.
        if (!isDown() && m_MouseInside)
            drawIcon(painter, image, m_IconToolbar, m_IconIndex, disabled,
                     disabled ? QColor() : ColorCustom::layoutMouseOver());
        else if (isDown())
            drawIcon(painter, image, m_IconToolbar, m_IconIndex, disabled, ColorCustom::layoutPressed());
        else if (showsOnState())
            drawIcon(painter, image, m_IconToolbar, m_IconIndex, disabled, ColorCustom::layoutTabPressed());
        else
            drawIcon(painter, image, m_IconToolbar, m_IconIndex, disabled);
    }

    if (isAnimating() && m_BCFlags.fadeValue > 0) {
        const auto glow = ImageCustom::glowImageSmall(ColorCustom::layoutMouseOver());
        if (glow && !glow->isNull()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The divisor matches the default fadeMaxValue of 100, so a level of 30 gives an
            // opacity of 0.3. A different maximum needs a different divisor.
            painter.setOpacity(m_BCFlags.fadeValue / 100.0);
            painter.drawImage(glowRectForBounds(image, glow->size()).topLeft(), *glow);
            painter.restore();
        }
    }

    const bool inToolbar = m_ToolbarItem && !m_BCFlags.toolbarPalette;
    const QColor shadow = ColorCustom::programSurfaceCaptionTextShadow();
    drawTitle(painter, bounds, titleColor(), inToolbar ? &shadow : nullptr);

    if (m_Menu) {
        const QColor mark = GetSurfaceIndex() <= 1 ? QColor(204, 204, 204) : QColor(76, 76, 76);
        const DropDownMark m = dropDownMark(bounds);
        // Smoothing is off for the one-pixel dots, to keep them sharp, and on again for the
        // slanted sides of the triangle.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const QPointF& dot : m.dots)
            painter.fillRect(QRectF(dot, QSizeF(1, 1)), mark);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawPolygon(m.triangle, 3);
    }
}

// ---- CButtonBarButton ------------------------------------------------------------------------

CButtonBarButton::CButtonBarButton(QWidget* parent) : CGlowButton(parent) {}

QColor CButtonBarButton::titleColor() const
{
    if (!m_ToolbarItem || m_BCFlags.toolbarPalette) {
        if (isEnabled())
            return m_TextColor;
        // Toned towards the bar as the icon is: a title drawn as firmly as an enabled one invites a
        // click that does nothing.
        const QColor bar = palette().color(QPalette::Window);
        // Bar and text are mixed channel by channel: black text on a white bar becomes 0.45 * 0 +
        // 0.55 * 1 = 0.55, a middle grey.
        const auto mix = [](float t, float b) { return 0.45f * t + 0.55f * b; };
        return QColor::fromRgbF(mix(m_TextColor.redF(), bar.redF()), mix(m_TextColor.greenF(), bar.greenF()),
                                mix(m_TextColor.blueF(), bar.blueF()));
    }
    const qreal grey = (m_MouseInside || m_BCFlags.mousePressed) ? 0.95 : 0.8;
    return QColor::fromRgbF(float(grey), float(grey), float(grey));
}

uint32_t CButtonBarButton::hitTestAtPoint(const QPointF& point, const QRectF& frame) const
{
    return ButtonGeometry::hitTestAtPoint(point, frame, m_Menu != nullptr, sheetCellSize(m_IconToolbar),
                                          HitStyle::ButtonBar);
}

void CButtonBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());

    if (m_MouseInside || showsOnState()) {
        // This rectangle shares the right and bottom edges with the outer one, so the first ring
        // is only a dark line at the left and top. For 100 x 24 it runs from (1, 1) to (100, 24).
        // The second ring's inner rectangle ends at (99, 23), which leaves the lighter line at the
        // right and bottom. The selection colour then fills what lies within both.
        const QRectF inner(r.x() + 1, r.y() + 1, r.width() - 1, r.height() - 1);
        painter.save();
        painter.setClipPath(ring(r, inner));
        painter.fillPath(roundedPath(r), QColor::fromRgbF(0, 0, 0, 0.4f));
        painter.restore();
        painter.save();
        painter.setClipPath(ring(inner, QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2)));
        painter.fillPath(roundedPath(inner), QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.4f));
        painter.restore();
        painter.fillPath(roundedPath(r.adjusted(1, 1, -1, -1)), ColorCustom::layoutSelectionLarge());
    }

    if (hasImage())
        drawIcon(painter, imageRectForBounds(r), m_IconToolbar, m_IconIndex, !isEnabled());

    drawTitle(painter, r, titleColor(), nullptr);

    if (m_Menu)
        CImageToolbar::drawSymbolImageInView(painter, QRectF(r.x() + r.width() - 16, r.y() + r.height() - 16, 16, 16),
                                             kMenuSymbolCell);
}

// ---- CSimpleButton ---------------------------------------------------------------------------

CSimpleButton::CSimpleButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QString());
}

void CSimpleButton::setIconToolbar(int32_t sheet, uint32_t index)
{
    m_IconToolbar = sheet;
    m_IconIndex = index;
    update();
}

void CSimpleButton::setDrawsBackground(bool draws)
{
    m_DrawsBackground = draws;
    update();
}

QRectF CSimpleButton::imageRectForBounds(const QRectF& bounds) const
{
    const QSizeF size = sheetCellSize(m_IconToolbar);
    // Rounding down keeps the icon on whole pixels: 16 in a width of 25 starts at 4, not 4.5.
    // While the button is down the icon moves one pixel right and down.
    QRectF r(bounds.x() + std::floor((bounds.width() - size.width()) / 2),
             bounds.y() + std::floor((bounds.height() - size.height()) / 2), size.width(), size.height());
    if (isDown())
        r.translate(1, 1);
    return r;
}

QSize CSimpleButton::sizeHint() const
{
    // Leaves 4 on each side of the icon.
    return (sheetCellSize(m_IconToolbar) + QSizeF(8, 8)).toSize();
}

void CSimpleButton::enterEvent(QEnterEvent* event)
{
    m_MouseInside = true;
    QAbstractButton::enterEvent(event);
    update();
}

void CSimpleButton::leaveEvent(QEvent* event)
{
    m_MouseInside = false;
    QAbstractButton::leaveEvent(event);
    update();
}

void CSimpleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF r(rect());
    if (m_MouseInside && m_DrawsBackground) {
        // The border is what remains of this fill after the second one, inset by one pixel, has
        // covered the middle.
        painter.fillRect(r, ColorCustom::layoutSelectionBorder());
        painter.fillRect(r.adjusted(1, 1, -1, -1), ColorCustom::layoutSelectionLarge());
    }
    if (ButtonGeometry::hasImage(m_IconToolbar, m_IconIndex))
        drawIcon(painter, imageRectForBounds(r), m_IconToolbar, m_IconIndex, false);
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

// ---- CSelectProgramSurface -------------------------------------------------------------------

CSelectProgramSurface::CSelectProgramSurface(QWidget* parent) : QAbstractButton(parent)
{
    setText(QString());
    // A checkable button toggles on a click, and paintEvent() shows the checked state as an outer
    // frame.
    setCheckable(true);
}

void CSelectProgramSurface::setProgramSurfaceColor(const QColor& color)
{
    mProgramSurfaceColor = color;
    update();
}

QSize CSelectProgramSurface::sizeHint() const
{
    return QSize(32, 32);
}

void CSelectProgramSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF f(rect());
    if (isChecked()) {
        // At the hinted 32 x 32 this pen, 2 wide and centred on 2, covers pixels 1 to 3, clear of
        // the inner frame, which starts at 4.
        painter.setPen(QPen(QColor(160, 160, 160), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(f.adjusted(2, 2, -2, -2));
    }
    painter.setPen(QPen(QColor(136, 136, 136), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel centres the 1-wide pen within a pixel row, so the line stays sharp despite
    // antialiasing.
    painter.drawRect(f.adjusted(4.5, 4.5, -4.5, -4.5));
    painter.fillRect(f.adjusted(5, 5, -5, -5), Qt::white);
    // Inset one pixel more than the white, which therefore shows as a thin rim; at 32 x 32 the
    // swatch is 20 x 20. Without a valid colour the field stays white.
    if (mProgramSurfaceColor.isValid())
        painter.fillRect(f.adjusted(6, 6, -6, -6), mProgramSurfaceColor);
}
