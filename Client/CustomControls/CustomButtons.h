#pragma once
// The custom-drawn buttons of toolbars, button bars, flat icon rows and the surface chooser. Each one
// is a QAbstractButton that keeps what the drawing needs and paints itself; main thread only.
#include "Client/CustomControls/ButtonGeometry.h"

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>

#include <cstdint>


class QTimer;

// What the toolbar and button-bar buttons share: a sheet icon, a title, a glow that pulses while the
// pointer is over an enabled button, and an optional menu opened by a press on the arrow.
class CGlowButton : public QAbstractButton
{
    Q_OBJECT

public:
    ~CGlowButton() override;

    // Sheet id and cell index of the icon; 0 or 0x7FFFFFFF as sheet, or 0x7FFFFFFF as index: none.
    void setIconToolbar(int32_t sheet, uint32_t index);
    int32_t iconToolbar() const { return m_IconToolbar; }
    uint32_t iconIndex() const { return m_IconIndex; }
    bool hasImage() const { return ButtonGeometry::hasImage(m_IconToolbar, m_IconIndex); }

    // The toolbar item showing the button (not owned): titles then take the program surface's colours.
    void initializeWithToolbarItem(QObject* item);
    // An item of the customisation palette: light background and a black title in every state.
    void initializeWithToolbarPaletteItem(QObject* item);
    QObject* toolbarItem() const { return m_ToolbarItem; }

    // The operation a click sends (ControlCustom::sendAction) and its receiver, not owned. Without a
    // target the button's ancestors are asked; a target that is gone takes nothing.
    void setTarget(QObject* target);
    QObject* target() const { return m_Target; }
    void setAction(const QString& action);
    QString action() const { return m_Action; }

    // The menu is not owned; its owner keeps it alive as long as the button may open it.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_Menu; }

    // The title colour outside a toolbar, and the one a palette item keeps.
    void setTextColor(const QColor& color);
    // The colour the title is drawn in now.
    virtual QColor titleColor() const;

    // Geometry within a frame of this button's coordinates.
    QRectF imageRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForBounds(const QRectF& bounds) const;
    QRectF popupArrowRectForBounds(const QRectF& bounds) const;
    virtual uint32_t hitTestAtPoint(const QPointF& point, const QRectF& frame) const = 0;
    // Width by the content, height the button's own.
    QSizeF cellSize() const;
    QSize sizeHint() const override;
    // The width of the content, keeping the height.
    void sizeToFit();

    // The glow animation: a 0.04 s repeating timer whose first tick comes at once.
    void startFadeAnimation();
    void stopFadeAnimation();
    void onTimer();
    bool isAnimating() const;
    const ButtonGeometry::GlowFlags& glowFlags() const { return m_BCFlags; }
    bool isMouseInside() const { return m_MouseInside; }

    static constexpr int kFadeIntervalMs = 40;

protected:
    explicit CGlowButton(QWidget* parent);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QSizeF titleSize() const;
    void drawTitle(QPainter& painter, const QRectF& bounds, const QColor& color, const QColor* shadow) const;
    // A checked button always shows its on state: the tables' on/off buttons rely on it.
    bool showsOnState() const { return isCheckable() && isChecked(); }

    int32_t m_IconToolbar = 0;
    uint32_t m_IconIndex = ButtonGeometry::kNoHit;
    QPointer<QObject> m_ToolbarItem;
    ButtonGeometry::GlowFlags m_BCFlags;
    QTimer* m_FadeTimer = nullptr;
    QPointer<QMenu> m_Menu;
    QPointer<QObject> m_Target;
    bool m_HasTarget = false;
    QString m_Action;
    QColor m_TextColor = Qt::black;
    bool m_MouseInside = false;
    QPoint m_pointerAtEnter;  // global, where the pointer was when it entered

private:
    // Whether the pointer left without a leave event: a dialog blocks the window, or the pointer
    // moved since it entered and is now elsewhere.
    bool pointerLeftUnannounced() const;
};

// A button of the window toolbars and of the customisation palette; icons change colour with the
// state and glow under the pointer.
class CToolbarButton : public CGlowButton
{
    Q_OBJECT

public:
    explicit CToolbarButton(QWidget* parent = nullptr);

    QColor titleColor() const override;
    // The title of a disabled item in a window toolbar: the surface's toolbar text toned towards the
    // bar, dimmer than an enabled title and still readable on every surface.
    static QColor disabledTitleColor();
    uint32_t hitTestAtPoint(const QPointF& point, const QRectF& frame) const override;
    // Where the small glow goes: centred on the image rectangle.
    static QRectF glowRectForBounds(const QRectF& imageFrame, const QSizeF& glowSize);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button of the button bars in dialogs and editors: the toolbar button's mechanics with a rounded,
// inset bezel while the pointer is inside or the state is on, and no glow.
class CButtonBarButton : public CGlowButton
{
    Q_OBJECT

public:
    explicit CButtonBarButton(QWidget* parent = nullptr);

    QColor titleColor() const override;
    uint32_t hitTestAtPoint(const QPointF& point, const QRectF& frame) const override;

    static constexpr uint32_t kMenuSymbolCell = 420;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A flat icon button with a framed highlight while the pointer is inside.
class CSimpleButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CSimpleButton(QWidget* parent = nullptr);

    void setIconToolbar(int32_t sheet, uint32_t index);
    int32_t iconToolbar() const { return m_IconToolbar; }
    uint32_t iconIndex() const { return m_IconIndex; }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return m_DrawsBackground; }
    bool isMouseInside() const { return m_MouseInside; }

    // The cell centred (rounded down), moved by one point right and down while pressed.
    QRectF imageRectForBounds(const QRectF& bounds) const;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_IconToolbar = 0;
    uint32_t m_IconIndex = ButtonGeometry::kNoHit;
    bool m_DrawsBackground = true;
    bool m_MouseInside = false;
};

// A colour swatch of the settings dialog, one per program surface; the on state marks the chosen one.
class CSelectProgramSurface : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CSelectProgramSurface(QWidget* parent = nullptr);

    // An invalid colour leaves the swatch white.
    void setProgramSurfaceColor(const QColor& color);
    QColor programSurfaceColor() const { return mProgramSurfaceColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mProgramSurfaceColor;
};
