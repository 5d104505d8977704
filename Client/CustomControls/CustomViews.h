#pragma once
// Small views: an image view that shows one cell of an image sheet, a plain view in one colour that
// can swallow clicks, a patch in the program surface's colour that hides what lies under it, and the
// main window's split view.
#include "Client/CustomControls/SplitView.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>

// Shows one cell of an image sheet over its whole frame, and nothing else: a pixmap set through
// QLabel is never drawn.
class CImageView : public QLabel
{
    Q_OBJECT
public:
    explicit CImageView(QWidget* parent = nullptr);

    void setIconToolbar(uint32_t toolbar, uint32_t index);
    void setImageToolbar(uint32_t toolbar);
    void setImageIndex(uint32_t index);
    uint32_t imageToolbar() const { return m_ImageToolbar; }
    uint32_t imageIndex() const { return m_ImageIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t m_ImageToolbar = 0x7FFFFFFF;
    uint32_t m_ImageIndex = 0x7FFFFFFF;
};

// A view filled with one colour (red unless told otherwise; an invalid colour fills nothing). With
// catchMouseDown on, a click ends here and reaches no view below.
class CSimpleBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit CSimpleBackgroundView(QWidget* parent = nullptr);
    CSimpleBackgroundView(const QColor& color, QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_pBgColor; }
    void setBackgroundColor(const QColor& color);
    bool catchMouseDown() const { return m_catchMouseDown; }
    void setCatchMouseDown(bool on) { m_catchMouseDown = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_pBgColor;
    bool m_catchMouseDown = false;
};

// A patch in the current program surface's background colour that takes every click. Laid over a
// control that is to be neither seen nor clicked.
class CHideToolbarView : public QWidget
{
    Q_OBJECT
public:
    explicit CHideToolbarView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A split view whose divider is drawn in the program surface's colours: 3 points on the surfaces 0
// and 1, 5 on the others, with a one-point dark edge on each side.
class CSplitView : public SplitView
{
    Q_OBJECT
public:
    explicit CSplitView(QWidget* parent = nullptr);

    static int dividerThicknessForSurface(uint16_t surface);
    // Takes the thickness of the surface in force.
    void applySurface();
    bool drawDividerInRect(QPainter& painter, const QRect& rect) const override;
};

// The main window's split view. With a PrioritySplitViewDelegate and at least two panes it leaves its
// layout to the delegate; it keeps its pane frames under "Qorvel Main Layout <name>".
class CMainSplitView : public CSplitView
{
    Q_OBJECT
public:
    explicit CMainSplitView(QWidget* parent = nullptr);

    void adjustSubviews(const QList<int>& lengths) override;
    using SplitView::adjustSubviews;

    static QString keyForLayoutName(const QString& name);
    // Stores the pane frames, unless the main view keeps its layouts as they are (saveSplitViews).
    void storeMainLayoutWithName(const QString& name);
    // Gives the panes their stored frames; with no usable stored layout nothing changes.
    void loadMainLayoutWithName(const QString& name);

    // The main view's answer whether pane layouts may be stored now; false while there is no main view.
    static std::function<bool()>& saveSplitViewsHook();
    static bool saveSplitViews();

Q_SIGNALS:
    void layoutStored(const QString& name);
};
