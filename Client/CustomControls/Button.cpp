/*
 * Draws a push button from layers: colour, stretched picture, highlight, image and title. The
 * setters store what to draw in m_cell and ask for a repaint; sizes and rectangles are worked out
 * from it on demand. The rectangles count y upwards from the bottom edge and are flipped only when
 * painting. Entering and leaving start a timer that moves a hover level up or down, and painting
 * reads that level to decide on the highlight.
 */
#include "Client/CustomControls/Button.h"

#include "Client/Categories/ColorCustom.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Marks a toolbar or image index that is not set; a toolbar picture needs both.
constexpr uint32_t kNone = 0x7FFFFFFF;
constexpr int kFadeIntervalMs = 20;

}  // namespace

// ---- geometry -------------------------------------------------------------------------------

QRectF CButtonCell::imageRectForBounds(const QRectF& bounds, ImagePosition position, const QSizeF& pictureSize)
{
    if (pictureSize.isEmpty())
        return QRectF();
    const qreal x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    const qreal iw = pictureSize.width(), ih = pictureSize.height();
    switch (position) {
    case ImagePosition::ImageOnly:
        return QRectF(x + std::floor((w - iw) / 2), y + std::floor((h - ih) / 2), iw, ih);
    case ImagePosition::ImageLeft:
        return QRectF(x + 5, y + std::floor((h - ih) / 2), iw, ih);
    case ImagePosition::ImageAbove:
        // With y counted from the bottom, this leaves 3 points above the image: a height of 40 and
        // an image of 16 give y = 21, so its top is at 37.
        return QRectF(x + std::floor((w - iw) / 2), y + std::floor(h - ih - 3), iw, ih);
    default:
        return QRectF();
    }
}

QRectF CButtonCell::titleRectForBounds(const QRectF& bounds, ImagePosition position, const QRectF& imageRect,
                                       const QSizeF& titleSize, const QSizeF& adjustment)
{
    QRectF r = bounds;
    if (position == ImagePosition::ImageLeft) {
        // For bounds that start at 0, a 16 wide image ends at 5 + 16 = 21. In a width of 100 that
        // leaves 79, and a 40 wide title starts at 21 + 19 = 40. An empty image rectangle shifts
        // nothing.
        const qreal shift = imageRect.x() + imageRect.width();
        r.setX(r.x() + shift);  // keeps the right edge: the width shrinks by the same amount
        // Even on both sides, so the centred title stays where it is.
        r.adjust(0, 3, 0, -3);
    } else if (position == ImagePosition::ImageAbove) {
        r.setHeight(r.height() - imageRect.height());
        r.adjust(3, 0, -3, 0);
    }
    // Other positions centre the title in the whole bounds, so that a plain text button shows its text.
    const QPointF origin(r.x() + std::floor((r.width() - titleSize.width()) / 2),
                         r.y() + std::floor((r.height() - titleSize.height()) / 2));
    // Applied after centring; a positive height moves the title up.
    return QRectF(origin + QPointF(adjustment.width(), adjustment.height()), titleSize);
}

// ---- the button ----------------------------------------------------------------------------------

CButton::CButton(QWidget* parent) : QAbstractButton(parent)
{
    m_fadeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_fadeTimer, &QTimer::timeout, this, &CButton::fadeTimerFunction);
    // A button switched off while the pointer is elsewhere drops its hover level at once.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Unchecked, the button allows hover again, so a level left over would show as a highlight
        // with no pointer on it.
        if (!on && !m_mouseInside)
            m_cell.flags.fadeValue = 0;
    });
}

CButton::~CButton()
{
    stopFadeTimer();
}

void CButton::setBackgroundImage(const QImage& image)
{
    m_cell.backgroundImage = image;
    update();
}

void CButton::setBackgroundImage2(const QImage& image)
{
    m_cell.backgroundImage2 = image;
    update();
}

// The size holds two cap widths, not an area: its width is the left cap and its height the right
// cap, both measured in the picture.
void CButton::setBackgroundDef(const QSizeF& caps)
{
    m_cell.backgroundDef = caps;
    update();
}

void CButton::setBackgroundColor(const QColor& color)
{
    m_cell.backgroundColor = color;
    update();
}

void CButton::setImageToolbar(uint32_t toolbar)
{
    m_cell.imageToolbar = toolbar;
    update();
}

void CButton::setImageIndex(uint32_t index)
{
    m_cell.imageIndex = index;
    update();
}

void CButton::setImagePosition(ImagePosition position)
{
    m_cell.imagePosition = position;
    updateGeometry();
    update();
}

void CButton::setStringAttributes(const QTextCharFormat& attributes)
{
    // The old attributes go completely, including a colour from setStringColor(), so that colour
    // has to be set afterwards. An empty format brings back the widget's own font and palette
    // colour.
    m_cell.attribs = QTextCharFormat();
    if (!attributes.properties().isEmpty())
        m_cell.attribs = attributes;
    update();
}

void CButton::setStringColor(const QColor& color)
{
    if (!color.isValid())
        return;
    m_cell.attribs.setForeground(color);
    update();
}

void CButton::setState(int state)
{
    // Takes effect only on a checkable button; any value but 0 checks it.
    setChecked(state != 0);
}

QSizeF CButton::pictureSize() const
{
    // The toolbar picture wins over the button's icon. With neither, the size is empty and
    // imageRectForBounds() gives an empty rectangle.
    if (m_cell.imageToolbar != kNone && m_cell.imageIndex != kNone)
        return CImageToolbar::getBitmapSize(m_cell.imageToolbar);
    if (!icon().isNull())
        return QSizeF(iconSize());
    return QSizeF();
}

QFont CButton::titleFont() const
{
    if (m_cell.attribs.properties().isEmpty())
        return font();
    // Properties the attributes leave open, as when only a colour was set, come from the widget's
    // font.
    return m_cell.attribs.font().resolve(font());
}

QColor CButton::titleColor() const
{
    // A colour of its own also holds while the button is disabled; only the palette colour changes
    // with that state.
    if (m_cell.attribs.hasProperty(QTextFormat::ForegroundBrush))
        return m_cell.attribs.foreground().color();
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
}

QSizeF CButton::titleSize() const
{
    if (text().isEmpty())
        return QSizeF();
    const QFontMetricsF metrics(titleFont());
    // Rounded up so that a fractional width is not cut short: 31.2 becomes 32.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())), std::ceil(metrics.height()));
}

QRectF CButton::imageRectForBounds(const QRectF& bounds) const
{
    return CButtonCell::imageRectForBounds(bounds, m_cell.imagePosition, pictureSize());
}

QRectF CButton::titleRectForBounds(const QRectF& bounds) const
{
    return CButtonCell::titleRectForBounds(bounds, m_cell.imagePosition, imageRectForBounds(bounds), titleSize(),
                                           m_cell.flags.titleAdjustment);
}

QSize CButton::sizeHint() const
{
    const QSizeF picture = pictureSize();
    const QSizeF title = titleSize();
    qreal w = 0, h = 0;
    switch (m_cell.imagePosition) {
    case ImagePosition::ImageLeft:
        // The 5 matches the image's left gap in imageRectForBounds(). A 16 by 16 picture with a 40
        // by 14 title gives 5 + 16 + 40 + 6 = 67 by 20.
        w = 5 + picture.width() + title.width() + 6;
        h = std::max(picture.height(), title.height() + 6);
        break;
    case ImagePosition::ImageAbove:
        w = std::max(picture.width(), title.width() + 6);
        h = picture.height() + 3 + title.height();
        break;
    case ImagePosition::ImageOnly:
        w = std::max(picture.width(), title.width());
        h = std::max(picture.height(), title.height());
        break;
    default:
        w = title.width() + 12;
        h = title.height() + 6;
        break;
    }
    return QSize(int(std::ceil(std::max<qreal>(w, 24))), int(std::ceil(std::max<qreal>(h, 20))));
}

// ---- hover fade -------------------------------------------------------------------------------

bool CButton::stateAllowsHover() const
{
    return !isChecked() || m_cell.flags.drawStateFlag == 1;
}

bool CButton::showsHoverHighlight() const
{
    // The level sets how long the highlight lasts, not its strength: any value above 0 paints the
    // same full fill.
    return m_cell.flags.fadeValue > 0 && !isDown() && stateAllowsHover();
}

void CButton::startFadeTimer()
{
    stopFadeTimer();
    m_fadeTimer.setInterval(0);  // the first tick comes at once
    m_fadeTimer.start();
}

void CButton::stopFadeTimer()
{
    if (m_fadeTimer.isActive())
        m_fadeTimer.stop();
}

// With a step of 25 and a maximum of 100, entering counts 25, 50, 75, 100, 125, then stops and
// settles at 100; leaving loses the highlight on the fourth tick, at 0, and stops on the fifth.
// The step must be positive, or no limit is passed and the timer keeps running.
void CButton::fadeTimerFunction()
{
    // Done once after the immediate first tick, since setting the interval restarts a running
    // timer.
    if (m_fadeTimer.isActive() && m_fadeTimer.interval() != kFadeIntervalMs)
        m_fadeTimer.setInterval(kFadeIntervalMs);
    ButtonFlags& f = m_cell.flags;
    f.fadeValue = int16_t(m_mouseInside ? f.fadeValue + f.fadeIncrement : f.fadeValue - f.fadeIncrement);
    update();
    if (f.fadeValue > f.fadeMaxValue || f.fadeValue < 0) {
        stopFadeTimer();
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow.
        f.fadeValue = std::clamp<int16_t>(f.fadeValue, 0, std::max<int16_t>(f.fadeMaxValue, 0));
    }
}

void CButton::clampFade()
{
    // Catches a level outside its limits between ticks, for instance after the maximum was
    // lowered.
    ButtonFlags& f = m_cell.flags;
    if (m_mouseInside && f.fadeValue > f.fadeMaxValue) {
        f.fadeValue = f.fadeMaxValue;
        stopFadeTimer();
    } else if (!m_mouseInside && f.fadeValue < 0) {
        f.fadeValue = 0;
        stopFadeTimer();
    }
}

void CButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Set even when no fade starts, because the tick takes its direction from it.
    m_mouseInside = true;
    if (isEnabled() && !isDown() && stateAllowsHover())
        startFadeTimer();
}

void CButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_mouseInside = false;
    // Started in every state, so that a remaining level always runs out; from 0 it takes a single
    // tick.
    startFadeTimer();
}

void CButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_cell.flags.fadeValue = 0;
    QAbstractButton::changeEvent(event);
}

// ---- drawing ------------------------------------------------------------------------------------

void CButton::drawBackgroundPicture(QPainter& painter, const QImage& picture) const
{
    // The caps are always one point wide, whatever their width in the picture.
    const qreal W = picture.width(), H = picture.height();
    const qreal L = m_cell.backgroundDef.width(), R = m_cell.backgroundDef.height();
    const qreal w = width(), h = height();
    painter.save();
    // The picture replaces what lies beneath, transparency included, so the background colour does
    // not show through it. Restoring the painter keeps this mode from the later layers.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, 1, h), picture, QRectF(0, 0, L, H));
    // A 30 wide picture with caps of 5 has its middle 20 columns stretched over 98 points of a 100
    // wide button.
    painter.drawImage(QRectF(1, 0, w - 2, h), picture, QRectF(L, 0, W - L - R, H));
    painter.drawImage(QRectF(w - 1, 0, 1, h), picture, QRectF(W - R, 0, R, H));
    painter.restore();
}

void CButton::paintEvent(QPaintEvent*)
{
    // Must come before the highlight test below, which reads the level.
    clampFade();
    QPainter painter(this);
    const QRectF frame(0, 0, width(), height());

    if (m_cell.flags.drawsBackground > 0 && m_cell.backgroundColor.isValid())
        painter.fillRect(frame, m_cell.backgroundColor);

    // While pressed only the second picture counts; if it is null, no picture is drawn.
    const QImage& picture = isDown() ? m_cell.backgroundImage2 : m_cell.backgroundImage;
    if (!picture.isNull())
        drawBackgroundPicture(painter, picture);

    if (showsHoverHighlight() || showsPressedFill())
        painter.fillRect(frame, ColorCustom::layoutSelectionLarge());

    if (m_cell.imageIndex != kNone) {
        const QRectF image = imageRectForBounds(frame);
        if (!image.isEmpty())
            CImageToolbar::drawBitmapInView(painter, BottomLeft::toTopLeft(image, frame.height()), m_cell.imageToolbar,
                                            m_cell.imageIndex, !isEnabled());
    }

    if (!text().isEmpty()) {
        const QRectF title = BottomLeft::toTopLeft(titleRectForBounds(frame), frame.height());
        painter.setFont(titleFont());
        painter.setPen(titleColor());
        // The rectangle is exactly the measured title, so clipping to it could cut glyphs that
        // reach past their advance width.
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
    }
}
