/*
 * Provides the common dialog: a content view placed above an optional button bar or status strip
 * in its own window, run modally or shown as an ordinary window. build() puts the parts together,
 * and a background widget keeps them at fixed distances from the edges, with heights counted from
 * the bottom. Buttons and keys lead to the onButton methods, which ask the view for permission and
 * then call endDialog(); that stops the modal loop or closes the window. A closed non-modal window
 * starts a timer, after which finalizeDocument() reports once that it is finished. Layouts come
 * from a registry of builders shared by all dialogs.
 */
#include "Client/Dialogs/Base/Dialog.h"

#include "Common/MainThread.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/Notification.h"
#include "Common/TimerController.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QToolBar>

#include <cmath>

namespace {

// Height kept free below the view, with a button bar, with a status strip only, or with neither;
// barHeight() chooses among the three.
constexpr int kButtonBarHeight = 50;
constexpr int kStatusStripHeight = 22;
constexpr int kBareStripHeight = 2;
constexpr int kButtonRightMargin = 5;
// Number and delay of the timer between the closing of a non-modal window and finalizeDocument().
constexpr quint32 kCloseTimer = 1000;
constexpr double kCloseTimerSeconds = 1.0;
constexpr int kStatusLabelTag = 0x1000;
constexpr qreal kBarGrey = 0.85;
constexpr qreal kBarLineGrey = 0.6;
// The system's label font size.
constexpr qreal kLabelFontSize = 10;

QColor grey(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// The mutex guards the builder table and has to be held for each access to it.
struct LayoutRegistry
{
    QMutex mutex;
    QHash<QString, CDialogBase::LayoutBuilder> builders;
};

// Created on first use, so a layout can be registered during static initialisation, whatever the
// order in which source files are initialised.
LayoutRegistry& registry()
{
    static LayoutRegistry r;
    return r;
}

// Right to left, as the bar places them.
constexpr quint32 kBarOrder[] = {DialogFlag::Cancel, DialogFlag::No, DialogFlag::Yes, DialogFlag::OK};

// Gives null for a flag that has no button; newButtonWithFrame() then makes none.
const char* resourceKeyForButton(quint32 flag)
{
    switch (flag) {
    case DialogFlag::OK:
        return "IDS_OK";
    case DialogFlag::Cancel:
        return "IDS_CANCEL";
    case DialogFlag::Yes:
        return "IDS_YES";
    case DialogFlag::No:
        return "IDS_NO";
    default:
        return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

CDialogBaseView::CDialogBaseView(QWidget* parent) : QWidget(parent) {}

// Fills the damaged area and draws the upper edge: three shadow lines when the window has a
// visible tool bar, otherwise a single line.
void CDialogBaseView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().color(QPalette::Window));
    const QWidget* top = window();
    bool toolbarVisible = false;
    // A view without a parent is its own window, and then no tool bars are looked for.
    if (top && top != this)
        for (const QToolBar* bar : top->findChildren<QToolBar*>())
            toolbarVisible = toolbarVisible || bar->isVisible();
    // Draws a line only if it touches the damaged area.
    auto lineAt = [&](int y, const QColor& colour) {
        const QRect line(0, y, width(), 1);
        if (line.intersects(dirty))
            painter.fillRect(line, colour);
    };
    if (toolbarVisible) {
        lineAt(0, ColorCustom::programSurfaceFrameShadowLine2());
        lineAt(1, ColorCustom::programSurfaceFrameShadowLine3());
        lineAt(2, ColorCustom::programSurfaceFrameShadowLine4());
    } else {
        lineAt(0, ColorCustom::programSurfaceCaptionSingleLine());
    }
}

// ---------------------------------------------------------------------------------------------------

CDialogBackgroundView::CDialogBackgroundView(QWidget* parent) : QWidget(parent) {}

void CDialogBackgroundView::setLine(bool line)
{
    m_Line = line;
    update();
}

// The frame is given with y counted from the bottom edge, as are the frames passed to
// addAnchored(). A null frame means there is no bar.
void CDialogBackgroundView::setButtonBarFrame(const QRect& frame)
{
    m_ButtonBarFrame = frame;
    update();
}

void CDialogBackgroundView::paintEvent(QPaintEvent* event)
{
    const QRect bar = m_ButtonBarFrame;
    if (bar.isNull() || !BottomLeft::toTopLeft(bar, height()).intersects(event->rect()))
        return;
    QPainter painter(this);
    painter.fillRect(BottomLeft::toTopLeft(QRect(0, 0, width(), bar.height()), height()), grey(kBarGrey));
    // With y counted upwards, the last row of the frame is its upper edge: for a bar 50 high the
    // line lies at 49, between the bar and the view.
    if (m_Line)
        painter.fillRect(BottomLeft::toTopLeft(QRect(0, bar.y() + bar.height() - 1, width(), 1), height()),
                         grey(kBarLineGrey));
}

// Takes over the child and remembers its distances from the edges at the present width, so the
// background must already have its intended size. In a background 400 wide, a button 80 wide at x
// 315 gets a right distance of 5 and keeps it when the window grows.
void CDialogBackgroundView::addAnchored(QWidget* child, const QRect& frame, Anchor anchor)
{
    if (!child)
        return;
    child->setParent(this);
    Anchored a{child, anchor, frame.x(), width() - frame.x() - frame.width(), frame.y(), frame.width(),
               frame.height()};
    // A filling child always reaches the right edge, even if its first frame was narrower than the
    // background.
    if (anchor == Anchor::FillAboveBottom)
        a.right = 0;
    m_Anchored.push_back(a);
    place(a);
    // setParent() hides a widget, so it has to be shown again.
    child->show();
}

void CDialogBackgroundView::place(const Anchored& a)
{
    if (!a.child)
        return;
    QRect frame;
    switch (a.anchor) {
    case Anchor::FillAboveBottom:
        // The lower limit of 0 prevents a negative size when the window is smaller than the
        // margins.
        frame = QRect(a.left, a.bottom, std::max(0, width() - a.left - a.right), std::max(0, height() - a.bottom));
        break;
    case Anchor::BottomRight:
        frame = QRect(width() - a.right - a.width, a.bottom, a.width, a.height);
        break;
    case Anchor::BottomWidth:
        frame = QRect(a.left, a.bottom, std::max(0, width() - a.left - a.right), a.height);
        break;
    }
    a.child->setGeometry(BottomLeft::toTopLeft(frame, height()));
}

// Moves each child by its stored distances. The bar's frame has to grow too, because paintEvent()
// uses it to decide whether the damaged area touches the bar.
void CDialogBackgroundView::resizeEvent(QResizeEvent*)
{
    for (const Anchored& a : m_Anchored)
        place(a);
    if (!m_ButtonBarFrame.isNull())
        m_ButtonBarFrame.setWidth(width());
}

// ---------------------------------------------------------------------------------------------------

void CDialogBase::registerLayout(const QString& name, LayoutBuilder builder)
{
    QMutexLocker lock(&registry().mutex);
    registry().builders.insert(name, std::move(builder));
}

bool CDialogBase::hasLayout(const QString& name)
{
    QMutexLocker lock(&registry().mutex);
    return registry().builders.contains(name);
}

CDialogBaseView* CDialogBase::loadLayout(const QString& name)
{
    // The builder is copied under the lock but called after its release. A builder that registers
    // or looks up a layout itself would otherwise wait for a mutex its own thread holds.
    LayoutBuilder builder;
    {
        QMutexLocker lock(&registry().mutex);
        builder = registry().builders.value(name);
    }
    return builder ? builder() : nullptr;
}

std::unique_ptr<CDialogBase> CDialogBase::create(const Setup& setup)
{
    return create(setup, nullptr);
}

// Gives null for a layout name that is not registered; a window passed in is then destroyed with
// its pointer.
std::unique_ptr<CDialogBase> CDialogBase::create(const Setup& setup, std::unique_ptr<CWindow> window)
{
    CDialogBaseView* view = loadLayout(setup.layout);
    if (!view)
        return nullptr;
    return std::unique_ptr<CDialogBase>(new CDialogBase(view, setup, std::move(window)));
}

// One hook shared by all dialogs. showWindow() calls it after showing a window; runModal() does
// not.
std::function<void(CDialogBase*)>& CDialogBase::addDialogHook()
{
    static std::function<void(CDialogBase*)> hook;
    return hook;
}

// Used with a registered layout. The result has a status label, and its size is fixed unless the
// window flags include Resizable.
CDialogBase::CDialogBase(CDialogBaseView* view, const Setup& setup, std::unique_ptr<CWindow> window)
    : m_ButtonsText(setup.buttonText), m_DialogFlags(setup.dialogFlags)
{
    build(view, Form::Layout, setup.windowFlags, std::move(window));
}

// Used with a view built in code. Such a dialog has no status label, and space is added below the
// view only for a button bar.
CDialogBase::CDialogBase(CDialogBaseView* view, quint32 dialogFlags, quint32 windowFlags) : m_DialogFlags(dialogFlags)
{
    build(view, Form::View, windowFlags, nullptr);
}

// The window is destroyed with the members, after this body has run. With the filters still
// installed, its last events could reach eventFilter() while the dialog is being taken apart.
CDialogBase::~CDialogBase()
{
    if (m_TimerController)
        m_TimerController->prepareForDealloc();
    if (m_Window)
        m_Window->removeEventFilter(this);
    if (m_View)
        m_View->removeEventFilter(this);
}

std::unique_ptr<CWindow> CDialogBase::createWindow()
{
    // The frame is set once the view's size is known.
    return std::make_unique<CWindow>(QRect(0, 0, 100, 100),
                                     CWindow::Titled | CWindow::Closable | CWindow::Miniaturizable);
}

// A button bar takes precedence over the status strip. The result is 50 with buttons, 22 with the
// strip flag alone and 2 otherwise.
int CDialogBase::barHeight(quint32 dialogFlags)
{
    if (isButtonBarAvailable(dialogFlags))
        return kButtonBarHeight;
    return (dialogFlags & DialogFlag::StatusStrip) ? kStatusStripHeight : kBareStripHeight;
}

// The order matters: the view's size is read first, the window and background are sized from it,
// and only then are children anchored, because their edge distances are computed from the
// background's width. A null view is replaced by an empty one.
void CDialogBase::build(CDialogBaseView* view, Form form, quint32 windowFlags, std::unique_ptr<CWindow> window)
{
    m_WindowFlags = windowFlags;
    m_View = view ? view : new CDialogBaseView;
    // This size determines the whole window. A layout of 400 by 300 with buttons gives a content
    // area of 400 by 350, with the view starting 50 above the bottom.
    const QSize viewSize = m_View->size();
    // A view built in code only moves up for a button bar; a layout's view always sits on its strip.
    const int bar = form == Form::View ? (isButtonBarAvailable(m_DialogFlags) ? kButtonBarHeight : 0)
                                       : barHeight(m_DialogFlags);

    m_Window = window ? std::move(window) : createWindow();
    // CustomizeWindowHint switches off the platform's default title bar controls, so that only
    // those asked for below appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (windowFlags & DialogWindowFlag::Closable)
        flags |= Qt::WindowCloseButtonHint;
    if (windowFlags & DialogWindowFlag::Resizable)
        flags |= Qt::WindowMinMaxButtonsHint;
    m_Window->setWindowFlags(flags);
    m_Window->setWindowTitle(CWindow::defaultTitle());
    m_Window->installEventFilter(this);
    connect(m_Window.get(), &CWindow::windowWillClose, this, &CDialogBase::windowWillClose);

    m_Background = new CDialogBackgroundView;
    m_Window->setContentView(m_Background);
    m_Background->setLine(!(m_DialogFlags & DialogFlag::NoBarLine));
    const QSize contentSize(viewSize.width(), viewSize.height() + bar);
    m_Background->resize(contentSize);
    m_Window->resize(contentSize);
    // Only the layout form is fixed here; a dialog made from a view in code gets no fixed size,
    // whatever its flags.
    if (form == Form::Layout && !(windowFlags & DialogWindowFlag::Resizable))
        m_Window->setFixedSize(contentSize);

    m_Background->addAnchored(m_View, QRect(0, bar, viewSize.width(), viewSize.height()),
                              CDialogBackgroundView::Anchor::FillAboveBottom);
    m_View->installEventFilter(this);

    initializeButtonBar();
    if (form == Form::Layout)
        initializeStatusBar();
    m_TimerController = std::make_unique<CTimerController>(this, [this](quint32 number) { onTimer(number); });
}

QRect CDialogBase::getButtonBarFrame() const
{
    return QRect(0, 0, m_Background ? m_Background->width() : 0, kButtonBarHeight);
}

void CDialogBase::initializeButtonBar()
{
    if (!isButtonBarAvailable(m_DialogFlags))
        return;
    const QRect bar = getButtonBarFrame();
    m_Background->setButtonBarFrame(bar);
    const QSize size = getButtonSize();
    // Centres the button vertically after setting 4 aside, which leaves it slightly low. A button
    // 32 high gets (50 - 32 - 4) / 2 = 7 below it and 11 above.
    const int y = int(std::floor((kButtonBarHeight - size.height() - 4) * 0.5));
    // Starts at the right and moves left by one button width each time, with no gap added. For a
    // bar 400 wide and buttons 80 wide, the positions are 315, 235 and so on; flags that are not
    // set take no space.
    int x = bar.x() + bar.width() - size.width() - kButtonRightMargin;
    for (quint32 flag : kBarOrder) {
        if (!(m_DialogFlags & flag))
            continue;
        newButtonWithFrame(QRect(x, y, size.width(), size.height()), flag);
        x -= size.width();
    }
}

// A text from the setup replaces the standard title; a missing or empty one falls back to the
// resource string.
QPushButton* CDialogBase::newButtonWithFrame(const QRect& frame, quint32 flag)
{
    const char* key = resourceKeyForButton(flag);
    if (!key)
        return nullptr;
    QString title = m_ButtonsText.value(flag);
    if (title.isEmpty())
        title = StringCustom::newWithResourceKey(QString::fromLatin1(key));
    // Only the size is passed on, because addAnchored() sets the position later.
    QPushButton* button = newDialogButtonWithFrame(QRect(QPoint(), frame.size()), 0, title);
    button->setObjectName(QString::fromLatin1(key));
    switch (flag) {
    case DialogFlag::OK:
        // The handler is called through the dialog when the click happens, so an override in a
        // derived dialog is the one that runs.
        connect(button, &QPushButton::clicked, this, [this] { onButtonOk(); });
        break;
    case DialogFlag::Cancel:
        connect(button, &QPushButton::clicked, this, [this] { onButtonCancel(); });
        break;
    case DialogFlag::Yes:
        connect(button, &QPushButton::clicked, this, [this] { onButtonYes(); });
        break;
    case DialogFlag::No:
        connect(button, &QPushButton::clicked, this, [this] { onButtonNo(); });
        break;
    }
    // OK is the button for the Return key. Yes takes that role only in a dialog without OK, so the
    // bar never sets two defaults.
    if (flag == DialogFlag::OK || (flag == DialogFlag::Yes && !(m_DialogFlags & DialogFlag::OK)))
        button->setDefault(true);
    m_Background->addAnchored(button, frame, CDialogBackgroundView::Anchor::BottomRight);
    setButton(button, flag);
    return button;
}

void CDialogBase::initializeStatusBar()
{
    // Starting at 7 with a width 10 less than the background leaves 3 free on the right;
    // BottomWidth keeps both margins when the window is resized.
    const QRect frame(7, 0, m_Background->width() - 10, 17);
    QLabel* label = newLabelWithFrame(QRect(QPoint(), frame.size()), kStatusLabelTag, QString());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, grey(kBarGrey));
    label->setPalette(palette);
    QFont font = QApplication::font();
    font.setPointSizeF(kLabelFontSize);
    label->setFont(font);
    label->setObjectName(QStringLiteral("statusLabel"));
    m_Background->addAnchored(label, frame, CDialogBackgroundView::Anchor::BottomWidth);
    m_Label = label;
}

// Returns null when the dialog has no button for the flag.
QAbstractButton* CDialogBase::getButton(quint32 flag) const
{
    return m_Buttons.value(flag).data();
}

void CDialogBase::setButton(QAbstractButton* button, quint32 flag)
{
    m_Buttons.insert(flag, button);
}

// Asks the buttons themselves instead of the flags, so a default changed after construction is
// found as well.
QPushButton* CDialogBase::defaultButton() const
{
    for (const auto& button : m_Buttons)
        if (auto* push = qobject_cast<QPushButton*>(button.data()); push && push->isDefault())
            return push;
    return nullptr;
}

// The caller receives a plain pointer and must give the button a parent; the bar does so through
// addAnchored().
QPushButton* CDialogBase::newDialogButtonWithFrame(const QRect& frame, int tag, const QString& text)
{
    return CCustomControls::newDialogButtonWithFrame(frame, tag, text).release();
}

QLabel* CDialogBase::newLabelWithFrame(const QRect& frame, int tag, const QString& text)
{
    return CCustomControls::newLabelWithFrame(frame, tag, text).release();
}

// ---------------------------------------------------------------------------------------------------

bool CDialogBase::onDisplay()
{
    const bool ok = m_View->onDisplay();
    m_Background->update();
    return ok;
}

bool CDialogBase::onSubmit() { return m_View->onSubmit(); }
bool CDialogBase::onOK() { return m_View->onOK(); }
bool CDialogBase::onCancel() { return m_View->onCancel(); }
void CDialogBase::viewDidChanged() { m_View->viewDidChanged(); }

// The code reaches a caller only in the modal case. A non-modal window is just closed and the code
// is dropped.
void CDialogBase::endDialog(int code)
{
    if (m_IsModal)
        abortModal(code);
    else
        closeWindow();
}

// onOK() runs only after onSubmit() has agreed. If either refuses, the dialog stays open and false
// is returned, which overrides can use to add their own conditions.
bool CDialogBase::onButtonOk()
{
    if (!onSubmit() || !onOK())
        return false;
    endDialog(DialogResult::OK);
    return true;
}

// Yes ends with the same result as OK, so a caller of runModal() tests for DialogResult::OK in
// both cases.
bool CDialogBase::onButtonYes()
{
    if (!onSubmit() || !onOK())
        return false;
    endDialog(DialogResult::OK);
    return true;
}

// The view can refuse, and the dialog then stays open. No and Close follow the same path and
// differ only in the result they give.
bool CDialogBase::onButtonCancel()
{
    if (!m_View->onCancel())
        return false;
    endDialog(DialogResult::Cancel);
    return true;
}

bool CDialogBase::onButtonNo()
{
    if (!m_View->onCancel())
        return false;
    endDialog(DialogResult::No);
    return true;
}

bool CDialogBase::onButtonClose()
{
    if (!m_View->onCancel())
        return false;
    endDialog(DialogResult::Close);
    return true;
}

// Clicking the button keeps the Escape key and the mouse on one path. A dialog with neither Cancel
// nor No is cancelled directly.
void CDialogBase::cancelOperation()
{
    if (!clickNegativeButton())
        onButtonCancel();
}

bool CDialogBase::clickNegativeButton()
{
    // Cancel is tried before No, so a dialog with both answers Cancel. The click counts as handled
    // even if the button is disabled and does nothing.
    for (quint32 flag : {DialogFlag::Cancel, DialogFlag::No}) {
        if (!(m_DialogFlags & flag))
            continue;
        if (QAbstractButton* button = getButton(flag)) {
            button->click();
            return true;
        }
    }
    return false;
}

bool CDialogBase::clickDefaultButton()
{
    QPushButton* button = defaultButton();
    // Reporting false for a hidden or disabled default button lets the key event travel on to the
    // window.
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

// ---------------------------------------------------------------------------------------------------

void CDialogBase::centreWindow()
{
    const QScreen* screen = m_Window->screen() ? m_Window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and the available area leaves out system bars, so the
    // window is centred as the user sees it.
    QRect frame = m_Window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_Window->move(frame.topLeft());
}

// The modal flag is set before onDisplay(), so that a dialog which ends itself while filling its
// controls takes the modal path. The call returns when the loop has been stopped.
int CDialogBase::runModal()
{
    m_IsModal = true;
    centreWindow();
    onDisplay();
    m_ResultValue = ModalLoop::run(m_Window.get());
    return m_ResultValue;
}

void CDialogBase::abortModal(int code)
{
    // Widgets and the modal loop belong to the main thread. A call from another thread is queued
    // and returns at once, before the dialog has ended.
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this, code] { abortModal(code); }, Qt::QueuedConnection);
        return;
    }
    m_ResultValue = code;
    m_Window->hide();
    ModalLoop::stop(m_Window.get(), code);
    m_IsModal = false;
}

// Ends the dialog from outside without asking the view. Unlike abortModal(), it stops the loop
// with kAborted instead of the given code, and may also be called when no modal run is active.
void CDialogBase::externAbortModal(int code)
{
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this, code] { externAbortModal(code); }, Qt::QueuedConnection);
        return;
    }
    m_ResultValue = code;
    m_Window->hide();
    // An abort that comes while runModal() prepares (onDisplay starting a worker that ends at
    // once) must end the run as soon as it starts; otherwise the loop would wait with no window.
    const bool runStarting = m_IsModal && !ModalLoop::isRunning(m_Window.get());
    // The loop is stopped only if this window is the innermost modal one or its run is about to
    // begin. A dialog lying beneath another modal window is hidden, but its loop is not stopped
    // here.
    if (ModalLoop::currentModalWindow() == m_Window.get() || runStarting)
        ModalLoop::stop(m_Window.get(), ModalLoop::kAborted);
    m_IsModal = false;
}

// Fills the controls before the window appears, so the user does not see them empty. If the window
// is already visible, nothing happens, not even a raise.
void CDialogBase::showWindow()
{
    if (m_Window->isVisible())
        return;
    centreWindow();
    onDisplay();
    m_Window->show();
    m_Window->raise();
    m_Window->activateWindow();
    if (const auto& hook = addDialogHook())
        hook(this);
}

// The flag tells eventFilter() that the dialog itself is closing the window. Without it the close
// event would be ignored and turned into another cancel request.
void CDialogBase::closeWindow()
{
    if (!m_Window->isVisible())
        return;
    m_ClosingWindow = true;
    m_Window->close();
    m_ClosingWindow = false;
}

bool CDialogBase::isWindowVisible() const
{
    return m_Window->isVisible();
}

// A modal dialog is finished by its loop, and a finished one has already reported, so neither
// needs the timer.
void CDialogBase::windowWillClose()
{
    if (m_IsModal || m_Finished)
        return;
    setTimer(kCloseTimer, kCloseTimerSeconds);
}

void CDialogBase::setTimer(quint32 number, double seconds)
{
    m_TimerController->setTimer(number, seconds);
}

void CDialogBase::killTimer(quint32 number)
{
    m_TimerController->killTimer(number);
}

void CDialogBase::onTimer(quint32 number)
{
    if (number == kCloseTimer)
        finalizeDocument();
}

// The flag is set before closeWindow(), because that close leads back to windowWillClose(), which
// would otherwise start the timer again. It also limits the message to one per dialog, however
// often this is called.
void CDialogBase::finalizeDocument()
{
    if (m_Finished)
        return;
    m_Finished = true;
    closeWindow();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::WindowFinished, static_cast<QObject*>(this));
}

bool CDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes the view's size and position; returning false lets the view handle the event
    // as usual.
    if (watched == m_View && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        viewDidChanged();
        return false;
    }
    if (watched != m_Window.get())
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        windowDidBecomeKey();
        return false;
    case QEvent::Close: {
        // Our own close goes through; the window then tells windowWillClose.
        if (m_ClosingWindow)
            return false;
        // The platform's close button: the dialog decides, and closes the window itself.
        // Decided after the platform's close has returned: a close of the window from inside it
        // would be refused, and the window would stay open after the user said yes.
        event->ignore();
        // Without the Closable flag the request is swallowed and the window stays open.
        if (m_WindowFlags & DialogWindowFlag::Closable)
            QMetaObject::invokeMethod(this, [this] { cancel(); }, Qt::QueuedConnection);
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier; removing it makes that key count as
        // unmodified.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Escape is consumed in any case, even when the view refuses to cancel, so Qt does not act
        // on it as well.
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            cancelOperation();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier)
            return clickDefaultButton();
        // Cancel and No answer to "n" typed where no text field takes it.
        if (key->key() == Qt::Key_N && (mods == Qt::NoModifier || mods == Qt::AltModifier))
            return clickNegativeButton();
        return false;
    }
    default:
        return false;
    }
}
