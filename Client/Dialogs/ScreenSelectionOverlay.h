#pragma once
// The window of a rectangle capture: a still of the screen over the whole screen, dimmed but for the
// rectangle the user drags. One area (the screenshot dialog) is left out, so that it stays clickable.
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class CScreenSelectionOverlay : public QWidget
{
    Q_OBJECT
public:
    // Drags smaller than this in either direction take no picture.
    static constexpr int kMinimumSize = 2;

    // `screenArea` and `keepClear` in screen coordinates; the still covers the screen area.
    CScreenSelectionOverlay(const QPixmap& still, const QRect& screenArea, const QRect& keepClear);

    // The rectangle dragged so far, in the overlay's coordinates.
    QRect selection() const { return m_Selection; }

Q_SIGNALS:
    // The rectangle in the still's own pixels, and where the drag ended on the screen.
    void selected(const QRect& stillPixels, const QPoint& endedAt);
    // A click without a drag: nothing taken.
    void cancelled();
    // Escape: the user wants no picture at all.
    void escaped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_Still;
    QPoint m_Anchor;
    QRect m_Selection;
    bool m_Dragging = false;
};
