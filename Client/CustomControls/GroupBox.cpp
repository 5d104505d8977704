/*
 * Paints a one-pixel frame, closed when there is no title to show and otherwise lowered a little,
 * with a gap in its top edge that holds the title. The titled frame is worked out with y counted
 * from the bottom, and each rectangle is turned into widget coordinates just before it is drawn.
 * The gap and the title's rectangle both build on titleWidth(), so they stay in step.
 */
#include "Client/CustomControls/GroupBox.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Platform/BottomLeft.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

CBox::CBox(QWidget* parent) : QWidget(parent) {}

void CBox::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void CBox::setTitleVisible(bool visible)
{
    m_titleVisible = visible;
    update();
}

QFont CBox::titleFont() const
{
    return FontCustom::getDefaultFontWithSize(11).value_or(font());
}

QColor CBox::titleColor()
{
    return ColorCustom::colorWithDevice255(86, 102, 191, 255);
}

QColor CBox::strokeColor()
{
    return ColorCustom::colorWithDevice255(191, 184, 191, 255);
}

QRect CBox::classicBorderRect() const
{
    const QRect bounds = rect();
    // In a box 100 high the frame is 95 high and begins 5 below the widget's top.
    return BottomLeft::toTopLeft(QRect(0, 0, bounds.width(), bounds.height() - kTitleRoom), bounds.height());
}

int CBox::titleWidth() const
{
    // The fraction is cut off, so 40.7 counts as 40; the title's rectangle is 2 wider to make up
    // for it.
    return int(QFontMetricsF(titleFont()).horizontalAdvance(m_title));
}

void CBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor stroke = strokeColor();
    const int height = this->height();
    // Without a title no room is kept above the frame, so it follows the widget's outer edge.
    if (!m_titleVisible || m_title.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.fillRect(QRect(0, 0, width(), 1), stroke);
        painter.fillRect(QRect(0, height - 1, width(), 1), stroke);
        painter.fillRect(QRect(0, 0, 1, height), stroke);
        painter.fillRect(QRect(width() - 1, 0, 1, height), stroke);
        return;
    }

    // Geometry in bottom-left terms of the box, as the layouts give it.
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const int tw = titleWidth();
    const qreal th = metrics.height();
    const QRect r(0, 0, width(), height - kTitleRoom);
    // A title 40 wide gives 10 + 40 + 4 = 54: the top edge is drawn from 0 to 9 and again from 54
    // on.
    const int gapEnd = kTitleGapStart + tw + kTitleGapExtra;
    const QRect lines[] = {
        QRect(r.x(), r.y(), 1, r.height()),
        QRect(r.x() + r.width() - 1, r.y(), 1, r.height()),
        QRect(r.x(), r.y(), r.width(), 1),
        QRect(r.x(), r.y() + r.height() - 1, kTitleGapStart, 1),
        QRect(r.x() + gapEnd, r.y() + r.height() - 1, r.width() - gapEnd, 1),
    };
    for (const QRect& line : lines)
        painter.fillRect(BottomLeft::toTopLeft(line, height), stroke);

    // Centres the title on the top edge: with a frame 95 high and text 10 high it spans 90 to 100
    // from the bottom. It starts at 12, and for a width of 40 it ends at 54, where the edge
    // resumes.
    const QRect titleRect(kTitleGapStart + 2, int(std::floor(r.height() - 0.5 * th)), tw + 2, int(std::floor(th)));
    painter.setFont(font);
    painter.setPen(titleColor());
    painter.drawText(BottomLeft::toTopLeft(titleRect, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_title);
}
