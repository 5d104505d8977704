/*
 * Shows a text in a floating window and closes it by a single-shot timer. The colour, duration and
 * measuring font live in one shared record, which the first window completes unless a default
 * duration was set before. Each way of closing runs through closeEvent, which stops the timer and
 * reports the end.
 */
#include "Client/CustomControls/TooltipWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>

#include <optional>

namespace {

struct Defaults
{
    QColor background = QColor::fromRgbF(1.0f, 0.96f, 0.76f, 1.0f);
    double duration = 5.0;
    bool setUp = false;
    // The text field's font, taken from the first window unless the setup was done before.
    std::optional<QFont> textFont;
};

Defaults& defaults()
{
    static Defaults d;
    return d;
}

}  // namespace

CTooltipWindow::CTooltipWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_field(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowOpacity(0.9);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The colour is copied at construction, so a new default reaches later windows but not those
    // already made.
    palette.setColor(QPalette::Window, defaultBackgroundColor());
    setPalette(palette);
    m_field->setTextFormat(Qt::PlainText);
    m_field->setTextInteractionFlags(Qt::NoTextInteraction);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
    Defaults& d = defaults();
    // Skipped when setDefaultDuration came first; textFont then stays empty and texts are measured
    // with the application's default font.
    if (!d.setUp) {
        d.duration = 5.0;
        d.setUp = true;
        m_field->setText(QStringLiteral(" "));
        d.textFont = m_field->font();
    }
}

CTooltipWindow::~CTooltipWindow()
{
    m_closeTimer.stop();
}

void CTooltipWindow::setDefaultBackgroundColor(const QColor& color)
{
    defaults().background = color;
}

QColor CTooltipWindow::defaultBackgroundColor()
{
    return defaults().background;
}

void CTooltipWindow::setDefaultDuration(double seconds)
{
    defaults().duration = seconds;
    defaults().setUp = true;
}

double CTooltipWindow::defaultDuration()
{
    return defaults().duration;
}

CTooltipWindow* CTooltipWindow::tipWithString(const QString& text, const QRect& frame, bool display)
{
    auto* window = new CTooltipWindow;
    window->setTooltip(text);
    // With `display` the returned pointer is valid only until the window closes, so a caller must
    // not keep it unguarded.
    window->setAttribute(Qt::WA_DeleteOnClose, display);
    window->setGeometry(frame);
    if (display)
        window->orderFrontWithDuration(defaultDuration());
    return window;
}

QSize CTooltipWindow::suggestedSizeForTooltip(const QVariant& tooltip)
{
    if (tooltip.typeId() != QMetaType::QString)
        return {0, 0};
    const QString text = tooltip.toString();
    const QFontMetrics metrics(defaults().textFont.value_or(QFont()));
    // An empty text is not measured; its invalid size counts as empty below and gives the zero
    // size. A text measured at 60 x 14 is reported as 64 x 14.
    QSize size = text.isEmpty() ? QSize() : metrics.boundingRect(QRect(), Qt::TextExpandTabs, text).size();
    if (size.isEmpty())
        return {0, 0};
    size.rwidth() += 4;
    return size;
}

void CTooltipWindow::setTooltip(const QVariant& tooltip)
{
    m_tooltipObject = tooltip;
    // With an object of another type the field keeps the text it had.
    if (tooltip.typeId() == QMetaType::QString)
        m_field->setText(tooltip.toString());
}

void CTooltipWindow::orderFrontWithDuration(double seconds)
{
    show();
    raise();
    // Fractions of a second count: 2.5 gives 2500 ms. A second call replaces the time still left.
    m_closeTimer.start(int(seconds * 1000));
}

QString CTooltipWindow::description() const
{
    return QStringLiteral("TooltipWindow:\n%1").arg(m_field->text());
}

void CTooltipWindow::closeEvent(QCloseEvent* event)
{
    // A window closed early must not be closed again by its timer.
    m_closeTimer.stop();
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

void CTooltipWindow::resizeEvent(QResizeEvent* event)
{
    // The field has no layout, so it follows the window here. For a geometry set while hidden, Qt
    // delivers the resize when the window is shown.
    m_field->setGeometry(rect());
    QWidget::resizeEvent(event);
}
