#pragma once
// The windows every desktop program is built from: CWindow (surface colours, toolbar item
// dictionaries, frame persistence), the stay-on-top window, the content view of document windows,
// the client's main window and the borderless pop-up window.
//
// Windows keep the platform's native decorations, which take no views and no colours of ours: the
// caption keeps the platform's colours, there is no way to add a view to the title bar, and views
// meant for it (the logo button) go into the toolbar instead.
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class CToolbar;
class CWindowButton;
class CWindowTitleButtons;

// The whole of the primary screen; bottom-left frames of top-level windows are measured in it.
int screenHeightForFrames();

class CWindow : public QWidget
{
    Q_OBJECT
public:
    // Style bits of a window.
    enum Style : unsigned {
        Titled = 0x1,
        Closable = 0x2,
        Miniaturizable = 0x4,
        Resizable = 0x8,
        Textured = 0x100,
    };
    static constexpr unsigned kDocumentStyle = Titled | Closable | Miniaturizable | Resizable | Textured;  // 0x10F
    static constexpr unsigned kDialogStyle = Titled | Closable | Textured;                                  // 0x103

    // A window whose content has the given frame in bottom-left screen terms. The textured bit is
    // always added. Without the miniaturisable and resizable bits the window offers no minimise and
    // maximise buttons.
    explicit CWindow(const QRect& contentRect, unsigned styleMask = kDocumentStyle);
    // The window of a dialog: titled, closable, no minimise or maximise button.
    static CWindow* createForDialog(const QRect& contentRect);
    ~CWindow() override;

    unsigned styleMask() const { return m_styleMask; }

    // The title new windows and dialogs start with: the name of the running program.
    static QString defaultTitle();
    static void setDefaultTitle(const QString& title);

    // Sets the title; a null title changes nothing.
    void setTitle(const QString& title);

    // The single view that fills the window; the previous one is deleted. Null removes it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_contentView; }

    // The title-bar buttons the window draws itself: only a window without the desktop's frame (no
    // titled bit) that is closable, miniaturisable or resizable has them, and a stay-on-top window
    // for its pin. Null otherwise.
    CWindowTitleButtons* titleButtons() const;

    // The toolbar above the content view; the window takes it (the previous one is deleted). Null
    // removes it.
    void setToolbar(CToolbar* toolbar);
    CToolbar* toolbar() const;

    // Background of the current program surface, for every window; the window remembers that surface.
    void resetWindowColors();
    // Re-colours the window when the program surface changed since the colours were last set. Runs
    // before every paint and show, so a change shows at the next drawing.
    void updateColorsIfSurfaceChanged();
    uint16_t currentSurface() const { return mCurrentSurface; }

    // Height of the frame less that of the content (0 without decorations).
    int heightOfTitleBar() const;

    // Toolbar items by identifier, in the normal or the palette dictionary: a QAction or any other
    // QObject, not owned. A null item removes the identifier; an empty identifier does nothing and
    // finds nothing.
    void setToolbarItem(QObject* item, const QString& identifier, bool palette);
    QObject* toolbarItem(const QString& identifier, bool palette) const;

    // The window frame in the profile store, section "Settings", key = the name, as
    // "{{x, y}, {width, height}}" in bottom-left screen terms. setFrameUsingName answers false and
    // leaves the frame when the name is empty, was never saved or holds no usable rectangle.
    void saveFrameUsingName(const QString& name) const;
    bool setFrameUsingName(const QString& name);
    // The frame is restored from the name now when it was saved before, and saved under it whenever
    // the window is hidden or closed. An empty name, or a name another window holds, does nothing and
    // answers false.
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return m_autosaveName; }

    // The window frame in bottom-left screen terms, and setting it.
    QRect frameBottomLeft() const;
    void setFrameBottomLeft(const QRect& frame);

    // The text form of a frame and its reading: an invalid rectangle when the text holds no four
    // numbers or no positive size.
    static QString rectToString(const QRect& rect);
    static QRect rectFromString(const QString& text);

Q_SIGNALS:
    // The window accepted a close request (after it hid).
    void windowWillClose();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    unsigned m_styleMask = kDocumentStyle;
    uint16_t mCurrentSurface = 0;
    QHash<QString, QPointer<QObject>> m_ToolbarItems;
    QHash<QString, QPointer<QObject>> m_ToolbarItemsPalette;
    QPointer<QWidget> m_contentView;
    QPointer<CToolbar> m_toolbar;
    QString m_autosaveName;

protected:
    // Puts the strip of title-bar buttons above the toolbar and the content view.
    void setTitleButtons(CWindowTitleButtons* buttons);

private:
    QPointer<CWindowTitleButtons> m_titleButtons;
};

// The window of chat windows: above the others until its pin is clicked.
class CStayOnTopWindow : public CWindow
{
    Q_OBJECT
public:
    explicit CStayOnTopWindow(const QRect& contentRect, unsigned styleMask = kDocumentStyle);
    bool isStayOnTop() const;
    // The pin that shows and toggles the state.
    CWindowButton* pin() const;
public Q_SLOTS:
    // Flips between above the other windows and the normal level; starts above.
    void toggleStayOnTop();
};

// The content view of document windows: four shadow lines under the top edge, Escape closes the
// window.
class CWindowContentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShadowLines = 4;
    explicit CWindowContentView(QWidget* parent = nullptr);
    // The bounds less the shadow lines at the top.
    QRect contentRect() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The client's main window.
class CMainClientWindow : public CWindow
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 700;
    static constexpr int kMinimumHeight = 500;
    static inline const QString kAutosaveName = QStringLiteral("StoreWindowPositions");

    CMainClientWindow();
    // The frame of a new main window for a visible screen frame, both in bottom-left screen terms:
    // three quarters of the visible width and height, centred, or the whole visible frame when three
    // quarters of the width are under 1000.
    static QRect defaultFrameForVisibleFrame(const QRect& visibleFrame);
    // The same for the primary screen's available area.
    static QRect getDefaultContentRect();
};

// A borderless window showing one view with its top-left corner at a point of another window.
class CPopupWindow : public QWidget
{
    Q_OBJECT
public:
    // `position` is in the reference window's bottom-left terms, or in bottom-left screen terms
    // without a reference window. The view is taken over.
    CPopupWindow(QWidget* view, const QPointF& position, QWidget* referenceWindow);

    // Moves the window so that its top-left corner sits at the point, unless shouldResizeBottom is
    // false.
    void updatePosition();

    bool shouldResizeBottom() const { return m_ShouldResizeBottom; }
    void setShouldResizeBottom(bool value) { m_ShouldResizeBottom = value; }
    bool popupBecomeKeyWindow() const { return mBecomeKeyWindow; }
    // Whether showing the pop-up activates it.
    void setPopupBecomeKeyWindow(bool value);

    // The point in Qt's screen coordinates.
    QPoint referencePointOnScreen() const;

private:
    QPointer<QWidget> m_ReferenceWindow;
    QPointF m_ReferencePoint;
    bool m_ShouldResizeBottom = true;
    bool mBecomeKeyWindow = false;
};
