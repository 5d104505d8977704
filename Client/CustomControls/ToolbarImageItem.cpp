/*
 * Draws a cell of an image sheet in a small button and lays a pulsing glow over it while the
 * pointer is inside. Entering and leaving start a timer; each tick moves the glow level one step
 * and asks for a repaint. The repaint settles the level first: that is where limits are applied
 * and the direction turns, so a tick may overshoot until the next drawing. Both the tick and the
 * drawing can stop the timer.
 */
#include "Client/CustomControls/ToolbarImageItem.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Common/ToolbarImage.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

// ---- ToolbarImageGlow ---------------------------------------------------------------------------

bool ToolbarImageGlow::settle(bool mouseInside)
{
    // Outside, a level below 0 ends the fade: falling from 100 in steps of 5, the 21st tick gives
    // -5, which becomes 0 here and stops the timer.
    if (!mouseInside) {
        if (fadeValue < 0) {
            fadeValue = 0;
            return false;
        }
        return true;
    }
    if (fadeValue > fadeMaxValue && stopGlowing) {
        fadeValue = fadeMaxValue;
        return false;
    }
    // The turning points of the pulse. A step up from 100 gives 105, put back to 100 and turned; a
    // step down from 5 gives 0, put back to 5 and turned. With a drawing after each tick a full
    // pulse takes 40 ticks, about 1.6 s at 40 ms.
    if (fadeValue <= 4 && !stopGlowing) {
        fadeValue = 5;
        direction = !direction;
    } else if (fadeValue > fadeMaxValue) {
        fadeValue = fadeMaxValue;
        direction = !direction;
    }
    return true;
}

bool ToolbarImageGlow::tick(bool mouseInside)
{
    // With stopGlowing the direction is ignored and the level rises as long as the pointer is
    // inside; outside it falls in both modes.
    if (mouseInside && (stopGlowing || direction))
        fadeValue = int16_t(fadeValue + fadeIncrement);
    else
        fadeValue = int16_t(fadeValue - fadeIncrement);
    // Without stopGlowing the answer is true whatever the level, which leaves ending the fade to
    // settle.
    return !(stopGlowing && (fadeValue > fadeMaxValue || fadeValue < 0));
}

bool ToolbarImageGlow::startsOnHover(bool enabled, bool highlighted, bool on) const
{
    // Asked on leaving as well as on entering, so a refusal also means that no new fade-out
    // begins; a timer already running goes on.
    return enabled && !highlighted && (!on || drawStateFlag == 1);
}

void ToolbarImageGlow::reset()
{
    fadeValue = 0;
    direction = true;
}

// ---- CToolbarImageItem --------------------------------------------------------------------------

CToolbarImageItem::CToolbarImageItem(QWidget* parent) : QAbstractButton(parent), mFadeTimer(new QTimer(this))
{
    resize(kSide, kSide);
    mFadeTimer->setTimerType(Qt::PreciseTimer);
    connect(mFadeTimer, &QTimer::timeout, this, &CToolbarImageItem::fadeTimerFunction);
    // With stopGlowing the timer rests once the level is at 100, and an item that is on may not
    // restart it on leaving. Switching off outside clears that level; otherwise the next hover
    // would begin at full glow.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!on && !m_MouseInside)
            mBCFlags.reset();
    });
}

CToolbarImageItem::CToolbarImageItem(const QRect& frame, uint32_t toolbar, uint32_t index, QWidget* parent)
    : CToolbarImageItem(parent)
{
    setGeometry(frame);
    m_ImageToolbar = toolbar;
    m_ImageIndex = index;
}

CToolbarImageItem::CToolbarImageItem(uint32_t toolbar, uint32_t index, QWidget* parent)
    : CToolbarImageItem(QRect(0, 0, kSide, kSide), toolbar, index, parent)
{
}

CToolbarImageItem::~CToolbarImageItem()
{
    stopFadeTimer();
}

void CToolbarImageItem::setImageToolbar(uint32_t toolbar)
{
    m_ImageToolbar = toolbar;
    update();
}

void CToolbarImageItem::setImageIndex(uint32_t index)
{
    m_ImageIndex = index;
    update();
}

QImage CToolbarImageItem::image() const
{
    if (m_ImageIndex == kNone)
        return icon().isNull() ? QImage() : icon().pixmap(iconSize()).toImage();
    QImage picture = CImageToolbar::newToolbarImagewithToolbar(m_ImageToolbar, int16_t(m_ImageIndex), !isEnabled());
    if (m_MouseInside && !picture.isNull())
        picture = ImageCustom::imageTintedWithColor(picture, ColorCustom::layoutMouseOver());
    return picture;
}

namespace {

QRectF centred(const QRectF& bounds, const QSizeF& size)
{
    // The offset is rounded down, also below zero: a 17-pixel picture in 24 pixels starts at 3, a
    // 29-pixel one at -3.
    return QRectF(bounds.x() + std::floor((bounds.width() - size.width()) / 2),
                  bounds.y() + std::floor((bounds.height() - size.height()) / 2), size.width(), size.height());
}

}  // namespace

QRectF CToolbarImageItem::imageRectForBounds(const QRectF& bounds) const
{
    return centred(bounds, image().size());
}

QRectF CToolbarImageItem::imageRectForGlow(const QRectF& bounds) const
{
    const auto glow = ImageCustom::glowImageSmall(ColorCustom::layoutMouseOver());
    if (!glow || glow->isNull())
        return QRectF();
    return centred(bounds, glow->size());
}

void CToolbarImageItem::startFadeTimer()
{
    stopFadeTimer();
    // The first tick comes at once; fadeTimerFunction moves to the regular interval.
    mFadeTimer->start(0);
}

void CToolbarImageItem::stopFadeTimer()
{
    mFadeTimer->stop();
}

bool CToolbarImageItem::isFadeTimerActive() const
{
    return mFadeTimer->isActive();
}

void CToolbarImageItem::fadeTimerFunction()
{
    // Only a drawing ends the fade after the pointer left; a hidden item is never drawn.
    if (!isVisible()) {
        stopFadeTimer();
        return;
    }
    // Leaves the immediate first tick behind. The interval is compared because setting it again on
    // a running timer would restart the wait.
    if (mFadeTimer->isActive() && mFadeTimer->interval() != kFadeIntervalMs)
        mFadeTimer->setInterval(kFadeIntervalMs);
    if (!mBCFlags.tick(m_MouseInside))
        stopFadeTimer();
    // Needed after the last tick too: the drawing brings a level such as 105 or -5 back into
    // range.
    update();
}

void CToolbarImageItem::hoverChanged()
{
    if (mBCFlags.startsOnHover(isEnabled(), isDown(), isChecked()))
        startFadeTimer();
}

void CToolbarImageItem::enterEvent(QEnterEvent* event)
{
    m_MouseInside = true;
    QAbstractButton::enterEvent(event);
    hoverChanged();
    update();
}

void CToolbarImageItem::leaveEvent(QEvent* event)
{
    m_MouseInside = false;
    QAbstractButton::leaveEvent(event);
    hoverChanged();
    update();
}

void CToolbarImageItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        mBCFlags.reset();
    QAbstractButton::changeEvent(event);
}

void CToolbarImageItem::paintEvent(QPaintEvent*)
{
    if (m_ImageToolbar == 0 || m_ImageToolbar == kNone)
        return;
    // Has to precede the opacity below, which is taken from the settled level.
    if (!mBCFlags.settle(m_MouseInside))
        stopFadeTimer();
    QPainter painter(this);
    const QRectF bounds(rect());
    const QImage picture = image();
    if (!picture.isNull())
        painter.drawImage(centred(bounds, picture.size()).topLeft(), picture);
    // After the pointer left, the level keeps falling without being drawn; it decides where a
    // quick return picks the glow up.
    if (!m_MouseInside)
        return;
    const auto glow = ImageCustom::glowImageSmall(ColorCustom::layoutMouseOver());
    if (!glow || glow->isNull())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Level 35 gives opacity 0.35. The divisor is fixed, so a fadeMaxValue above 100 would not
    // make the glow any stronger.
    painter.setOpacity(std::clamp(mBCFlags.fadeValue / 100.0, 0.0, 1.0));
    painter.drawImage(centred(bounds, glow->size()).topLeft(), *glow);
}
