/*
 * Builds the program's top-level windows and the view inside document windows. A CWindow stacks an
 * optional strip of title buttons, a toolbar and one content view in a single vertical layout and
 * deletes each when it is replaced. Frames are passed and stored in bottom-left screen coordinates
 * and flipped to Qt's top-left ones against the primary screen's height. Paints and shows first
 * compare the surface index the window remembers with the current one and recolour on a
 * difference. A frame with an autosave name is restored when the name is set and written when the
 * program hides the window.
 */
#include "Client/CustomControls/CustomWindows.h"

#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/WindowButtons.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr char kFrameSection[] = "Settings";
// A stored frame beyond these is not a frame of this machine's screens.
constexpr int kLargestFrameCoordinate = 1000000;

// CustomizeWindowHint drops the platform's default title-bar hints, so just the buttons added here
// appear. Without Titled the button bits yield no flags; the constructor turns them into drawn
// buttons instead. Textured maps to no flag: the dialog style 0x103 gives a title and a close
// button.
Qt::WindowFlags flagsForStyle(unsigned style)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (!(style & CWindow::Titled))
        return flags | Qt::FramelessWindowHint;
    flags |= Qt::WindowTitleHint;
    if (style & CWindow::Closable)
        flags |= Qt::WindowCloseButtonHint;
    if (style & CWindow::Miniaturizable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & CWindow::Resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

int screenHeightForFrames()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the height is 0, so callers have a number to convert with and need no null
    // check of their own.
    return screen ? screen->geometry().height() : 0;
}

// ---------------------------------------------------------------------------------------------------
// CWindow

CWindow::CWindow(const QRect& contentRect, unsigned styleMask)
    : QWidget(nullptr, flagsForStyle(styleMask | Textured)), m_styleMask(styleMask | Textured)
{
    // setGeometry takes the content's rectangle without decorations, unlike the frame functions
    // below, which count them.
    setGeometry(BottomLeft::toTopLeft(contentRect, screenHeightForFrames()));
    setWindowTitle(defaultTitle());
    resetWindowColors();
    // Without the desktop's frame the window draws the buttons its style asks for.
    if (!(styleMask & Titled) && (styleMask & (Closable | Miniaturizable | Resizable)))
        setTitleButtons(new CWindowTitleButtons(this, {.close = bool(styleMask & Closable),
                                                       .minimise = bool(styleMask & Miniaturizable),
                                                       .zoom = bool(styleMask & Resizable)}));
}

namespace {

QString& programTitle()
{
    // A function-local static is built at first use, so the title does not depend on the order in
    // which globals are constructed.
    static QString title = QStringLiteral("qorvel® Client");
    return title;
}

}  // namespace

QString CWindow::defaultTitle()
{
    return programTitle();
}

void CWindow::setDefaultTitle(const QString& title)
{
    // Windows that exist already keep their title, as the constructor reads this value once.
    programTitle() = title;
}

CWindow* CWindow::createForDialog(const QRect& contentRect)
{
    return new CWindow(contentRect, kDialogStyle);
}

CWindow::~CWindow() = default;

void CWindow::setTitle(const QString& title)
{
    // Tests for null, not for empty: an empty but non-null string does clear the title.
    if (!title.isNull())
        setWindowTitle(title);
}

namespace {

QVBoxLayout* windowLayout(QWidget* window)
{
    // The layout is made when the first strip, toolbar or content view arrives. Zero margins and
    // spacing let the parts touch each other and the window's edges.
    auto* box = qobject_cast<QVBoxLayout*>(window->layout());
    if (!box) {
        box = new QVBoxLayout(window);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    return box;
}

}  // namespace

void CWindow::setToolbar(CToolbar* toolbar)
{
    if (toolbar == m_toolbar)
        return;
    // Deleting a child widget also takes it out of the layout, so no stale entry is left before
    // the insert. The early return above matters: setting the same toolbar again would otherwise
    // delete the one about to be shown.
    delete m_toolbar;
    m_toolbar = toolbar;
    if (toolbar) {
        // Index 1 keeps the toolbar below the button strip at 0. Either index lies above a content
        // view added earlier, so the three setters may be called in any order.
        windowLayout(this)->insertWidget(m_titleButtons ? 1 : 0, toolbar);
        toolbar->show();
    }
}

CWindowTitleButtons* CWindow::titleButtons() const
{
    return m_titleButtons;
}

void CWindow::setTitleButtons(CWindowTitleButtons* buttons)
{
    // The former strip goes first. CStayOnTopWindow relies on this, as the base constructor has
    // already installed a strip for an unframed style with buttons.
    delete m_titleButtons;
    m_titleButtons = buttons;
    if (buttons)
        windowLayout(this)->insertWidget(0, buttons);
}

CToolbar* CWindow::toolbar() const
{
    return m_toolbar;
}

void CWindow::setContentView(QWidget* view)
{
    if (view == m_contentView)
        return;
    // The member is a QPointer, so a view that was destroyed elsewhere reads as null here and is
    // not deleted twice.
    delete m_contentView;
    QVBoxLayout* box = windowLayout(this);
    m_contentView = view;
    if (view) {
        box->addWidget(view);
        // The view has its frame at once, as subclasses lay out against it before the window shows.
        box->activate();
    }
}

void CWindow::resetWindowColors()
{
    // Recorded along with the colours, so the check in paint and show finds nothing to do until
    // the surface index moves again.
    mCurrentSurface = GetSurfaceIndex();
    // The surface's colour goes on one palette for every window, kept by the application for this
    // class, not on a palette of each window's own: the style keeps its drawn controls per palette,
    // and every new window filled its cache again. Without a resolve mask the windows and their
    // controls share that palette instead of copying it.
    QPalette colours = QApplication::palette();
    colours.setColor(QPalette::Window, ColorCustom::programSurfaceBackground());
    colours.setResolveMask(0);
    const QPalette current = QApplication::palette(staticMetaObject.className());
    // Comparing palettes leaves out the resolve mask, hence the second test. Setting the palette
    // just on a difference also keeps event() from answering a palette change with another, equal
    // one.
    if (current != colours || current.resolveMask() != 0)
        QApplication::setPalette(colours, staticMetaObject.className());
    // The other windows hear of it by a posted event; this one takes it now, for the paint under way.
    setPalette(QPalette());
    // A menu bar of the window lies on the surface's colour: its titles take the caption's, which
    // stands off every surface (the style's black vanishes on the dark ones).
    for (QMenuBar* bar : findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) {
        // Works on a copy of the bar's palette, so the roles other than the two text colours stay
        // as they are.
        QPalette own = bar->palette();
        own.setColor(QPalette::ButtonText, ColorCustom::programSurfaceCaptionText());
        own.setColor(QPalette::WindowText, ColorCustom::programSurfaceCaptionText());
        bar->setPalette(own);
    }
}

bool CWindow::event(QEvent* event)
{
    // The class palette is a copy of the application's: a new application palette (another theme, the
    // desktop's colours) is copied again, with the surface's colour.
    if (event->type() == QEvent::ApplicationPaletteChange)
        resetWindowColors();
    return QWidget::event(event);
}

void CWindow::updateColorsIfSurfaceChanged()
{
    if (mCurrentSurface != GetSurfaceIndex())
        resetWindowColors();
}

int CWindow::heightOfTitleBar() const
{
    return frameGeometry().height() - geometry().height();
}

void CWindow::setToolbarItem(QObject* item, const QString& identifier, bool palette)
{
    if (identifier.isEmpty())
        return;
    // Normal and palette items live apart, so one identifier can name a different object in each.
    // Inserting under a known identifier replaces the former item.
    auto& items = palette ? m_ToolbarItemsPalette : m_ToolbarItems;
    if (item)
        items.insert(identifier, item);
    else
        items.remove(identifier);
}

QObject* CWindow::toolbarItem(const QString& identifier, bool palette) const
{
    if (identifier.isEmpty())
        return nullptr;
    const auto& items = palette ? m_ToolbarItemsPalette : m_ToolbarItems;
    // An item destroyed elsewhere reads as null through its QPointer, the same answer as for an
    // unknown identifier, though its key stays until it is removed or replaced.
    return items.value(identifier).data();
}

QRect CWindow::frameBottomLeft() const
{
    return BottomLeft::fromTopLeft(frameGeometry(), screenHeightForFrames());
}

void CWindow::setFrameBottomLeft(const QRect& frame)
{
    const QRect topLeft = BottomLeft::toTopLeft(frame, screenHeightForFrames());
    // Qt places a top-level window by its frame but sizes it by its content.
    const QSize decoration = frameGeometry().size() - geometry().size();
    move(topLeft.topLeft());
    // With 16 by 39 pixels of decoration, a frame of 800 by 600 leaves a content of 784 by 561.
    resize(topLeft.size() - decoration);
    update();
}

QString CWindow::rectToString(const QRect& rect)
{
    // QRect(10, 20, 300, 400) becomes "{{10, 20}, {300, 400}}": the second pair is the size, not
    // the opposite corner.
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect CWindow::rectFromString(const QString& text)
{
    // Picks numbers out of the text wherever they stand, so braces and commas are not checked.
    // Signs, fractions and exponents are accepted, and whatever follows the fourth number is
    // ignored.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    double values[4];
    int found = 0;
    for (auto it = number.globalMatch(text); it.hasNext() && found < 4;) {
        bool ok = false;
        const double value = it.next().captured().toDouble(&ok);
        // One bad number among the first four rejects the whole text. The limit also keeps the
        // rounded values, and sums such as x plus width, well within an int.
        if (!ok || !std::isfinite(value) || std::fabs(value) > kLargestFrameCoordinate)
            return QRect();
        values[found++] = value;
    }
    if (found < 4)
        return QRect();
    // lround takes halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    const QRect rect(int(std::lround(values[0])), int(std::lround(values[1])), int(std::lround(values[2])),
                     int(std::lround(values[3])));
    // Checked after rounding, so a width of 0.4 counts as 0 and is refused.
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

void CWindow::saveFrameUsingName(const QString& name) const
{
    if (name.isEmpty())
        return;
    WriteProfileString(kFrameSection, name.toUtf8().constData(), rectToString(frameBottomLeft()));
}

bool CWindow::setFrameUsingName(const QString& name)
{
    if (name.isEmpty())
        return false;
    QString text;
    GetProfileString(kFrameSection, name.toUtf8().constData(), QString(), text);
    const QRect frame = rectFromString(text);
    if (!frame.isValid())
        return false;
    setFrameBottomLeft(frame);
    return true;
}

bool CWindow::setFrameAutosaveName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Setting the name the window already holds succeeds without restoring, so a window the user
    // has moved does not jump back.
    if (name == m_autosaveName)
        return true;
    // topLevelWidgets lists hidden windows too, so a window keeps its name to itself for as long
    // as it exists.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* other = qobject_cast<CWindow*>(w); other && other != this && other->m_autosaveName == name)
            return false;
    m_autosaveName = name;
    // The result is not needed: the window holds the name even when no frame is stored yet, and
    // the next hide by the program writes one.
    setFrameUsingName(name);
    return true;
}

void CWindow::keyPressEvent(QKeyEvent* event)
{
    // F10 would otherwise open the platform's menu.
    if (event->key() == Qt::Key_F10) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CWindow::paintEvent(QPaintEvent* event)
{
    // Must run before palette() is read below, or this paint would still use the former surface's
    // colour.
    updateColorsIfSurfaceChanged();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
}

void CWindow::showEvent(QShowEvent* event)
{
    updateColorsIfSurfaceChanged();
    QWidget::showEvent(event);
}

void CWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the user minimises the window, and
    // is not saved. Closing a visible window hides it, so that case is saved here too.
    if (!m_autosaveName.isEmpty() && !event->spontaneous())
        saveFrameUsingName(m_autosaveName);
}

void CWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // QWidget::closeEvent accepts the event, so a subclass that refuses to close has to do so
    // without calling this handler; otherwise the signal goes out for a window that stays open.
    if (event->isAccepted())
        Q_EMIT windowWillClose();
}

// ---------------------------------------------------------------------------------------------------
// CStayOnTopWindow

CStayOnTopWindow::CStayOnTopWindow(const QRect& contentRect, unsigned styleMask) : CWindow(contentRect, styleMask)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The desktop's frame has no pin: it is ours in every case, in the minimise button's place.
    const bool framed = styleMask & Titled;
    // A desktop frame supplies the close button itself, so the default style asks for close =
    // false and pin = true. Without a frame the Closable bit decides.
    auto* buttons = new CWindowTitleButtons(this, {.close = !framed && (styleMask & Closable), .pin = true});
    connect(buttons, &CWindowTitleButtons::pinClicked, this, &CStayOnTopWindow::toggleStayOnTop);
    setTitleButtons(buttons);
}

CWindowButton* CStayOnTopWindow::pin() const
{
    return titleButtons() ? titleButtons()->button(kWindowButtonPin) : nullptr;
}

bool CStayOnTopWindow::isStayOnTop() const
{
    // The window flag itself is the state, so there is no separate field to keep in step with it.
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CStayOnTopWindow::toggleStayOnTop()
{
    // Changing the flags hides the window; bring it back where it was.
    const bool wasVisible = isVisible();
    // The position has to be read before the flag changes and set again before show(). A window
    // that was hidden stays hidden.
    const QPoint where = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, !isStayOnTop());
    if (wasVisible) {
        move(where);
        show();
    }
    // Comes after the change, so the pin shows the new state.
    if (CWindowButton* button = pin())
        button->setActiveOnTop(isStayOnTop());
}

// ---------------------------------------------------------------------------------------------------
// CWindowContentView

CWindowContentView::CWindowContentView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QRect CWindowContentView::contentRect() const
{
    const QRect bounds = rect();
    // The rectangle is written from the bottom left and flipped: in a view of 300 by 200 it is 300
    // by 196 and starts at y = 4 in Qt's terms.
    return BottomLeft::toTopLeft(QRect(0, 0, bounds.width(), bounds.height() - kShadowLines), bounds.height());
}

void CWindowContentView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed even when this view is itself the top-level widget, but then nothing
        // is closed.
        event->accept();
        if (QWidget* top = window(); top && top != this)
            top->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CWindowContentView::paintEvent(QPaintEvent* event)
{
    // Only this view may be repainted, so the window's colours are checked here too.
    if (auto* owner = qobject_cast<CWindow*>(window()))
        owner->updateColorsIfSurfaceChanged();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const QColor lines[kShadowLines] = {
        ColorCustom::programSurfaceFrameShadowLine1(), ColorCustom::programSurfaceFrameShadowLine2(),
        ColorCustom::programSurfaceFrameShadowLine3(), ColorCustom::programSurfaceFrameShadowLine4()};
    for (int i = 0; i < kShadowLines; ++i) {
        // Clipped to the area being repainted: an update that starts at row 4 or lower gives empty
        // intersections and draws no line.
        const QRect line = QRect(0, i, width(), 1).intersected(event->rect());
        if (!line.isEmpty())
            painter.fillRect(line, lines[i]);
    }
}

// ---------------------------------------------------------------------------------------------------
// CMainClientWindow

CMainClientWindow::CMainClientWindow() : CWindow(getDefaultContentRect(), Titled | Closable | Miniaturizable | Resizable)
{
    // Set before the frame is restored, as resize() raises a smaller saved size to this minimum.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setContentView(new QWidget);
    // Comes last so that a saved frame replaces the default one given to the base constructor.
    // While another window holds the name, this returns false and the default frame stays.
    setFrameAutosaveName(kAutosaveName);
}

QRect CMainClientWindow::defaultFrameForVisibleFrame(const QRect& visibleFrame)
{
    // A visible width of 1333 gives 999 and so the whole visible frame; 1334 gives 1000 and takes
    // the three quarters. For 1920 by 1040 the result is 1440 by 780 at (240, 130).
    const int width = int(std::floor(0.75 * visibleFrame.width()));
    if (width < 1000)
        return visibleFrame;
    const int height = int(std::floor(0.75 * visibleFrame.height()));
    // Measured from the screen's origin, not from the visible frame's.
    return QRect(int(std::floor((visibleFrame.width() - width) * 0.5)),
                 int(std::floor((visibleFrame.height() - height) * 0.5)), width, height);
}

QRect CMainClientWindow::getDefaultContentRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, kMinimumWidth, kMinimumHeight);
    // The available area leaves out task bars and docks, but it is flipped against the full screen
    // height, the same base that screenHeightForFrames() gives.
    const QRect visible = BottomLeft::fromTopLeft(screen->availableGeometry(), screen->geometry().height());
    return defaultFrameForVisibleFrame(visible);
}

// ---------------------------------------------------------------------------------------------------
// CPopupWindow

CPopupWindow::CPopupWindow(QWidget* view, const QPointF& position, QWidget* referenceWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_ReferenceWindow(referenceWindow),
      m_ReferencePoint(position)
{
    setAttribute(Qt::WA_ShowWithoutActivating, !mBecomeKeyWindow);
    if (view) {
        // Reparenting hides a widget and makes this window its owner, hence the explicit show()
        // once the pop-up has taken the view's size.
        view->setParent(this);
        view->move(0, 0);
        resize(view->size());
        view->show();
    }
    updatePosition();
}

void CPopupWindow::setPopupBecomeKeyWindow(bool value)
{
    mBecomeKeyWindow = value;
    setAttribute(Qt::WA_ShowWithoutActivating, !value);
}

QPoint CPopupWindow::referencePointOnScreen() const
{
    // Once the reference window is destroyed the QPointer is null, and the same point is read in
    // screen terms. The height is asked for at each call, so a resized window gives a fresh
    // result.
    if (m_ReferenceWindow) {
        const QPointF local = BottomLeft::toTopLeft(m_ReferencePoint, m_ReferenceWindow->height());
        return m_ReferenceWindow->mapToGlobal(local.toPoint());
    }
    return BottomLeft::toTopLeft(m_ReferencePoint, screenHeightForFrames()).toPoint();
}

// Nothing in this class tracks the reference window, so this has to be called again after that
// window moves or changes size.
void CPopupWindow::updatePosition()
{
    if (m_ShouldResizeBottom)
        move(referencePointOnScreen());
}
