/*
 * Draws a window's title buttons and carries out their clicks. A button gathers its state into a
 * look, turns that and the surface index into a picture name, and has the picture painted from
 * parts of that name. The strip creates the buttons and watches their enter and leave events, so
 * that pointing at one changes the look of the whole group. It closes, minimises and zooms the
 * window itself, but only reports a click on the pin.
 */
#include "Client/CustomControls/WindowButtons.h"

#include "Common/Appearance.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kSide = 14;
constexpr int kSpacing = 6;

QColor colourOf(const QString& name)
{
    if (name.contains(QLatin1String("_rot")))
        return QColor(0xE2, 0x4B, 0x42);
    if (name.contains(QLatin1String("_gelb")))
        return QColor(0xE8, 0xA8, 0x22);
    if (name.contains(QLatin1String("_gruen")))
        return QColor(0x2E, 0xA0, 0x43);
    // The switched-off pin's name contains "_blau" as well; the second test sends it on to grey,
    // and the blue goes into its symbol instead.
    if (name.contains(QLatin1String("_blau")) && !name.contains(QLatin1String("deaktiviert")))
        return QColor(0x2F, 0x6F, 0xD6);
    return QColor(0x9A, 0x9A, 0x9A);
}

}  // namespace

QPixmap windowButtonPicture(const QString& name, int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = colourOf(name);
    // The darker surfaces (the base scheme and scheme 1) need a light rim to set the button off.
    const bool darkSurface = !name.contains(QLatin1String("_schema2")) && !name.contains(QLatin1String("_schema3"));
    const QColor rim = darkSurface ? fill.lighter(150) : fill.darker(140);
    // The inset leaves room for the rim: half of the 1-pixel pen lies outside the circle. At side
    // 14 the circle is 12.5 wide with its centre at 7, 7.
    const QRectF circle(0.75, 0.75, side - 1.5, side - 1.5);
    p.setPen(QPen(rim, 1.0));
    p.setBrush(fill);
    p.drawEllipse(circle);

    const bool hover = name.contains(QLatin1String("hover"));
    const bool pinOff = name.contains(QLatin1String("deaktiviert_blau"));
    // The symbols appear on hover; the switched-off pin shows its symbol at other times too.
    if (!hover && !pinOff)
        return picture;
    const QPointF c = circle.center();
    // Half the extent of a symbol, scaled with the button: 3.08 at side 14, so the cross spans
    // about 6 pixels.
    const qreal r = side * 0.22;
    p.setPen(QPen(pinOff ? QColor(0x2F, 0x6F, 0xD6) : QColor(0, 0, 0, 150), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (name.contains(QLatin1String("_rot"))) {
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    } else if (name.contains(QLatin1String("_gelb"))) {
        p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
    } else if (name.contains(QLatin1String("_gruen"))) {
        p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
        p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
    } else {
        // The pin: a head and its needle.
        p.drawEllipse(QRectF(c.x() - r * 0.7, c.y() - r * 1.1, r * 1.4, r * 1.4));
        // Starts at the lower edge of the head, which reaches from -1.1 r to 0.3 r.
        p.drawLine(c + QPointF(0, r * 0.3), c + QPointF(0, r * 1.3));
    }
    return picture;
}

// ---- CWindowButton -----------------------------------------------------------------------------------

CWindowButton::CWindowButton(int buttonType, QWidget* parent) : QAbstractButton(parent), m_buttonType(buttonType)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // A button number the pictures do not know starts with the inactive picture.
    m_lastName = windowButtonPictureName(buttonType, GetSurfaceIndex(), WindowButtonLook{.keyWindow = false})
                     .value_or(QString());
}

void CWindowButton::setMouseInside(bool inside)
{
    if (m_mouseInsideThreeButtons == inside)
        return;
    m_mouseInsideThreeButtons = inside;
    update();
}

void CWindowButton::setActiveOnTop(bool on)
{
    if (m_activeOnTop == on)
        return;
    m_activeOnTop = on;
    update();
}

WindowButtonLook CWindowButton::look() const
{
    WindowButtonLook l;
    l.pressed = isDown();
    l.enabled = isEnabled();
    // This is the pointer over this one button; the next field is set by the strip for the whole
    // group.
    l.mouseInside = underMouse();
    l.mouseInsideThreeButtons = m_mouseInsideThreeButtons;
    l.keyWindow = window() && window()->isActiveWindow();
    l.activeOnTop = m_activeOnTop;
    return l;
}

QString CWindowButton::pictureName() const
{
    // The surface index is read on each call, so after a change of scheme a repaint is enough. A
    // look without a picture keeps the name painted last.
    return windowButtonPictureName(m_buttonType, GetSurfaceIndex(), look()).value_or(m_lastName);
}

QSize CWindowButton::sizeHint() const
{
    return QSize(kSide, kSide);
}

void CWindowButton::paintEvent(QPaintEvent*)
{
    // Remembered before drawing, so that a later look without a picture repeats this one.
    m_lastName = pictureName();
    const int side = std::min(width(), height());
    QPainter p(this);
    // The picture is square; in an oblong button it is centred along the longer side.
    p.drawPixmap((width() - side) / 2, (height() - side) / 2, windowButtonPicture(m_lastName, side));
}

void CWindowButton::changeEvent(QEvent* event)
{
    // Both changes enter the look, through keyWindow and enabled, so the picture may need another
    // name.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

bool CWindowButton::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

// ---- CWindowTitleButtons ------------------------------------------------------------------------------

CWindowTitleButtons::CWindowTitleButtons(QWidget* window, Buttons buttons, QWidget* parent)
    : QWidget(parent), m_window(window), m_layout(new QHBoxLayout(this))
{
    // With the 14-pixel buttons this makes the strip 20 high and, laid out from the left, puts the
    // buttons at 6, 26 and 46.
    m_layout->setContentsMargins(kSpacing, 3, kSpacing, 3);
    m_layout->setSpacing(kSpacing);
    if (buttons.close) {
        CWindowButton* close = add(kWindowButtonClose);
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (m_window)
                m_window->close();
        });
    }
    // The pin takes the place of minimise: when both are asked for, only the pin is made, and
    // button() answers null for minimise.
    if (buttons.pin) {
        CWindowButton* pin = add(kWindowButtonPin);
        pin->setToolTip(StringCustom::newWithResourceKey(QStringLiteral("IDS_STAYONTOP")));
        // Nothing here changes the pin's picture; whoever handles the signal has to call
        // setActiveOnTop on the button.
        connect(pin, &QAbstractButton::clicked, this, &CWindowTitleButtons::pinClicked);
    } else if (buttons.minimise) {
        CWindowButton* minimise = add(kWindowButtonMinimise);
        connect(minimise, &QAbstractButton::clicked, this, [this] {
            if (m_window)
                m_window->showMinimized();
        });
    }
    if (buttons.zoom) {
        CWindowButton* zoom = add(kWindowButtonZoom);
        connect(zoom, &QAbstractButton::clicked, this, [this] {
            if (!m_window)
                return;
            if (m_window->isMaximized())
                m_window->showNormal();
            else
                m_window->showMaximized();
        });
    }
    // Takes up the spare width, so the buttons stay together at the start of the strip.
    m_layout->addStretch(1);
}

CWindowButton* CWindowTitleButtons::add(int buttonType)
{
    auto* button = new CWindowButton(buttonType, this);
    button->setFixedSize(kSide, kSide);
    // Lets eventFilter see the button's enter and leave events; a button added without it would
    // not switch the group's hover look.
    button->installEventFilter(this);
    m_layout->addWidget(button);
    m_buttons.append(button);
    return button;
}

CWindowButton* CWindowTitleButtons::button(int buttonType) const
{
    for (CWindowButton* b : m_buttons)
        if (b->buttonType() == buttonType)
            return b;
    return nullptr;
}

void CWindowTitleButtons::setHover(bool inside)
{
    // Unchanged buttons return early from setMouseInside, so repeated calls cause no repaint.
    for (CWindowButton* b : m_buttons)
        b->setMouseInside(inside);
}

bool CWindowTitleButtons::eventFilter(QObject* watched, QEvent* event)
{
    // Crossing the gap between two buttons gives a leave and then an enter, so the group's look
    // goes off and on again.
    if (event->type() == QEvent::Enter)
        setHover(true);
    else if (event->type() == QEvent::Leave)
        setHover(false);
    // The event is passed on, because the button needs it for its own repaint in
    // CWindowButton::event.
    return QWidget::eventFilter(watched, event);
}

void CWindowTitleButtons::mousePressEvent(QMouseEvent* event)
{
    // Without the desktop's frame the strip is what the window is moved by.
    if (event->button() == Qt::LeftButton && m_window && m_window->windowHandle()) {
        m_window->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
