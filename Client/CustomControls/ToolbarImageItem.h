#pragma once
// CToolbarImageItem: a 24 x 24 picture button for a toolbar whose picture is a cell of an image sheet
// and which glows while the pointer is over it. The glow levels are kept in ToolbarImageGlow, free of
// the widget, so that the numbers can be checked on their own. Main thread only.
#include <QAbstractButton>
#include <QImage>
#include <QRectF>

#include <cstdint>

class QTimer;

// The glow of a toolbar image item. With the defaults the level pulses between 5 and 100 in steps of
// 5 while the pointer stays; with stopGlowing it rises once to 100; after the pointer left it falls
// by 5 a tick until a drawing finds it below 0.
struct ToolbarImageGlow
{
    int16_t fadeValue = 0;
    int16_t fadeMaxValue = 100;
    int16_t fadeIncrement = 5;
    int16_t drawStateFlag = 0;  // 1: an item in the on state glows too
    bool stopGlowing = false;
    bool direction = false;  // true: rising

    // What a drawing settles before it draws; false when the timer has to stop.
    bool settle(bool mouseInside);
    // One tick of the timer; false when the timer has to stop.
    bool tick(bool mouseInside);
    // Whether the pointer coming or going starts the timer.
    bool startsOnHover(bool enabled, bool highlighted, bool on) const;
    // Enabling, disabling, or switching off while the pointer is outside.
    void reset();
};

class CToolbarImageItem : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr uint32_t kNone = 0x7FFFFFFF;
    static constexpr int kSide = 24;
    static constexpr int kFadeIntervalMs = 40;

    explicit CToolbarImageItem(QWidget* parent = nullptr);
    // At the frame (Qt's coordinates in the parent), showing the sheet's cell.
    CToolbarImageItem(const QRect& frame, uint32_t toolbar, uint32_t index, QWidget* parent = nullptr);
    // 24 x 24 at the origin.
    CToolbarImageItem(uint32_t toolbar, uint32_t index, QWidget* parent = nullptr);
    ~CToolbarImageItem() override;

    void setImageToolbar(uint32_t toolbar);
    uint32_t imageToolbar() const { return m_ImageToolbar; }
    void setImageIndex(uint32_t index);
    uint32_t imageIndex() const { return m_ImageIndex; }
    // Does nothing.
    void setActivated(bool) {}
    void setGlowStop(bool stop) { mBCFlags.stopGlowing = stop; }
    void setDrawStateFlag(int16_t flag) { mBCFlags.drawStateFlag = flag; }
    const ToolbarImageGlow& glow() const { return mBCFlags; }

    // Without an index the button's own icon; otherwise the sheet's cell (in the disabled look while
    // disabled), tinted with the mouse-over colour while the pointer is inside.
    QImage image() const;
    // The picture's size centred in the bounds (offsets rounded down).
    QRectF imageRectForBounds(const QRectF& bounds) const;
    // The small glow picture's size centred in the same way; empty without a glow picture.
    QRectF imageRectForGlow(const QRectF& bounds) const;

    // A repeating 0.04 s timer whose first tick comes at once.
    void startFadeTimer();
    void stopFadeTimer();
    void fadeTimerFunction();
    bool isFadeTimerActive() const;
    bool isMouseInside() const { return m_MouseInside; }

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void hoverChanged();

    uint32_t m_ImageToolbar = kNone;
    uint32_t m_ImageIndex = kNone;
    ToolbarImageGlow mBCFlags;
    QTimer* mFadeTimer = nullptr;
    bool m_MouseInside = false;
};
