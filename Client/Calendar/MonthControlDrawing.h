#pragma once
// Drawing of the month control: texts as filled outlines scaled into a frame, rounded rectangles
// with a chosen set of rounded corners, the day cell and the month-step button.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// Corner bits as they appear on screen.
enum : uint32_t {
    CORNER_LOWER_LEFT = 1,
    CORNER_LOWER_RIGHT = 2,
    CORNER_UPPER_LEFT = 4,
    CORNER_UPPER_RIGHT = 8,
};

// Text alignment in `DrawStringAlignedInFrame`.
enum : int {
    ALIGN_FRAME_LEFT = 0,
    ALIGN_FRAME_RIGHT = 1,
    ALIGN_FRAME_CENTER = 2,
};

// The outline of the string set in the font on one line from the origin (baseline at y 0).
QPainterPath PathWithString(const QString& text, const QFont& font);
// Draws the string as an outline in the painter's brush colour, scaled to fit the frame, the box of
// the outline's width and the font's line height centred in it (then moved to the left or right edge
// for those alignments).
void DrawStringAlignedInFrame(QPainter& painter, const QString& text, const QFont& font, int alignment,
                              const QRectF& frame);
// Appends the rectangle with the masked corners rounded by at most half its shorter side. The path
// starts in the middle of the edge at y and is left open. `flipped` says whether y grows downwards
// in the coordinates of `rect` (a Qt widget) or upwards.
void AppendRoundedRect(QPainterPath& path, const QRectF& rect, uint32_t corners, qreal radius, bool flipped);

// One day square of the month control.
class CCalendarControlCell
{
public:
    bool isToday() const { return m_today; }
    void setToday(bool on) { m_today = on; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; }
    bool isHoliday() const { return m_holiday; }
    void setHoliday(bool on) { m_holiday = on; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on) { m_highlighted = on; }
    void setStringValue(const QString& text) { m_text = text; }

    // The frame less a fifth of its height at the top and at the bottom.
    static QRectF titleRectForBounds(const QRectF& bounds);
    QColor textColor() const;
    // Bold for today, and for a selected day of an enabled cell.
    bool boldText() const { return m_today || (m_selected && m_enabled); }
    void draw(QPainter& painter, const QRectF& frame) const;
    void drawBezel(QPainter& painter, const QRectF& frame) const;

private:
    bool m_today = false;
    bool m_selected = false;
    bool m_holiday = false;
    bool m_enabled = true;
    bool m_highlighted = false;
    QString m_text;
};

// An arrow button that steps the month control by its direction.
class CCalendarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CCalendarButton(int direction, QWidget* parent = nullptr);
    int buttonDirection() const { return m_direction; }
    void setButtonDirection(int direction);
    // The arrow's colour: grey 35, or 0.3 of the way to black while pressed.
    QColor arrowColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_direction;
};
