#pragma once
// CButton: the program's flat, custom-drawn push button. A stretchable background picture (normal and
// pressed), a hover highlight that comes and goes on a short timer, a picture from an image sheet and
// a title with its own text attributes. Its drawing state lives in CButtonCell, whose rectangle
// functions are pure and work in bottom-left terms, like the layouts that place the buttons.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTimer>

#include <cstdint>

// Where a button's picture stands relative to its title (the numbers layouts use).
enum class ImagePosition : int {
    NoImage = 0,
    ImageOnly = 1,
    ImageLeft = 2,
    ImageRight = 3,
    ImageBelow = 4,
    ImageAbove = 5,
    ImageOverlaps = 6,
};

struct ButtonFlags
{
    int16_t fadeValue = 0;      // current hover level
    int16_t fadeMaxValue = 20;
    int16_t fadeIncrement = 3;
    int16_t drawsBackground = 0;  // above 0 fills the frame with the background colour
    QSizeF titleAdjustment{0, 0};  // added to the title's position
    int16_t drawStateFlag = 1;    // 1: a button in the on state still shows the hover highlight
};

struct CButtonCell
{
    QImage backgroundImage;   // normal state
    QImage backgroundImage2;  // while pressed
    QSizeF backgroundDef{0, 0};  // left cap (width) and right cap (height) in the picture's own pixels
    ButtonFlags flags;
    // Title attributes; without any property the title is drawn with the button's own font and colour.
    QTextCharFormat attribs;
    uint32_t imageToolbar = 0x7FFFFFFF;
    uint32_t imageIndex = 0x7FFFFFFF;
    ImagePosition imagePosition = ImagePosition::NoImage;
    QColor backgroundColor;  // invalid: none

    // The picture's place in the bounds (all bottom-left). A null picture size or a position other than
    // ImageOnly, ImageLeft and ImageAbove gives an empty rectangle.
    static QRectF imageRectForBounds(const QRectF& bounds, ImagePosition position, const QSizeF& pictureSize);
    // The title's place: beside or below the picture for ImageLeft and ImageAbove, otherwise within
    // the whole bounds; centred, then moved by the adjustment.
    static QRectF titleRectForBounds(const QRectF& bounds, ImagePosition position, const QRectF& imageRect,
                                     const QSizeF& titleSize, const QSizeF& adjustment);
};

class CButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CButton(QWidget* parent = nullptr);
    ~CButton() override;

    const CButtonCell& cell() const { return m_cell; }

    void setBackgroundImage(const QImage& image);
    void setBackgroundImage2(const QImage& image);
    void setBackgroundDef(const QSizeF& caps);
    void setFadeValue(int16_t value) { m_cell.flags.fadeValue = value; }
    void setFadeMaxValue(int16_t value) { m_cell.flags.fadeMaxValue = value; }
    void setFadeIncrement(int16_t value) { m_cell.flags.fadeIncrement = value; }
    void setDrawsBackground(int16_t value) { m_cell.flags.drawsBackground = value; }
    void setTitleAdjustment(const QSizeF& adjustment) { m_cell.flags.titleAdjustment = adjustment; }
    void setDrawStateFlag(int16_t value) { m_cell.flags.drawStateFlag = value; }
    void setBackgroundColor(const QColor& color);
    void setImageToolbar(uint32_t toolbar);
    void setImageIndex(uint32_t index);
    uint32_t imageToolbar() const { return m_cell.imageToolbar; }
    uint32_t imageIndex() const { return m_cell.imageIndex; }
    void setImagePosition(ImagePosition position);
    ImagePosition imagePosition() const { return m_cell.imagePosition; }

    // Replaces every title attribute by the given ones.
    void setStringAttributes(const QTextCharFormat& attributes);
    // An invalid colour changes nothing.
    void setStringColor(const QColor& color);

    // The on/off state of a checkable button: 0 off, anything else on.
    void setState(int state);
    int state() const { return isChecked() ? 1 : 0; }

    // In bottom-left terms of the given bounds.
    QRectF imageRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForBounds(const QRectF& bounds) const;

    // The hover fade. The timer's first tick comes at once, the next ones every 20 ms.
    void startFadeTimer();
    void stopFadeTimer();
    void fadeTimerFunction();
    bool isFadeTimerActive() const { return m_fadeTimer.isActive(); }
    bool isMouseInside() const { return m_mouseInside; }

    // What the next drawing shows over the background picture.
    bool showsHoverHighlight() const;
    bool showsPressedFill() const { return isDown(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool stateAllowsHover() const;
    QSizeF pictureSize() const;
    QSizeF titleSize() const;
    QFont titleFont() const;
    QColor titleColor() const;
    void clampFade();
    void drawBackgroundPicture(QPainter& painter, const QImage& picture) const;

    CButtonCell m_cell;
    QTimer m_fadeTimer;
    bool m_mouseInside = false;
};
