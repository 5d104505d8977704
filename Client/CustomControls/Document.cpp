/*
 * Takes a document window from its creation to the message that announces its end. While the
 * window lives, the event filter puts each close to windowShouldClose() and turns the close keys
 * into a close. Once the window closes, windowWillClose() cuts the ties to it and sets the finish
 * timer, whose call of onTimer() runs finalizeDocument(). closeAtEnd() takes the direct road to
 * finalizeDocument(), without the delay.
 */
#include "Client/CustomControls/Document.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Common/Notification.h"
#include "Common/TimerController.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

CDocument::CDocument(QObject* parent)
    : QObject(parent),
      m_TimerController(std::make_unique<CTimerController>(this, [this](quint32 number) { onTimer(number); }))
{
}

CDocument::~CDocument()
{
    m_TimerController->prepareForDealloc();
    // Members are destroyed in reverse order of declaration, the timer controller before the
    // window. A windowWillClose from the dying window would otherwise reach a handler that uses a
    // controller already gone.
    detachFromWindow();
}

void CDocument::initializeWindow()
{
    // The old window is let go before it is replaced, so that its end does not set the finish
    // timer for the new one.
    detachFromWindow();
    m_Finalized = false;
    m_Window = std::make_unique<CWindow>(QRect(250, 250, 800, 450));
    m_Window->installEventFilter(this);
    connect(m_Window.get(), &CWindow::windowWillClose, this, &CDocument::windowWillClose);
    m_Window->setTitle(StringCustom::newWithResourceKey(QStringLiteral("IDS_NEW_MAIL")));
    m_Window->setMinimumSize(600, 450);
    m_Window->setContentView(new CWindowContentView);
}

CWindow* CDocument::window() const
{
    return m_Window.get();
}

QRect CDocument::contentRect() const
{
    if (!m_Window || !m_Window->contentView())
        return QRect();
    QWidget* content = m_Window->contentView();
    if (auto* documentContent = qobject_cast<CWindowContentView*>(content))
        return documentContent->contentRect();
    return content->rect();
}

void CDocument::finalizeDocument()
{
    // A close that two roads reach (a save that ends the window and the program's end) ends it once.
    if (m_Finalized)
        return;
    m_Finalized = true;
    // Detached before close(): otherwise the filter would ask windowShouldClose() again and
    // windowWillClose() would set the timer for a document that has just ended.
    detachFromWindow();
    if (m_Window)
        m_Window->close();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::WindowFinished, static_cast<QObject*>(this));
}

bool CDocument::windowShouldClose()
{
    return true;
}

void CDocument::closeAtEnd(bool ask, std::function<void(bool)> done)
{
    if (ask && !windowShouldClose()) {
        done(false);
        return;
    }
    finalizeDocument();
    done(true);
}

void CDocument::reinitializeToolbar() {}

void CDocument::onTimer(quint32 timerNumber)
{
    if (timerNumber == kFinishTimer)
        finalizeDocument();
}

bool CDocument::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Window.get() && event->type() == QEvent::Close && !windowShouldClose()) {
        // Ignoring the event keeps the window open, and returning true keeps the window's own
        // close handling from seeing it.
        event->ignore();
        return true;
    }
    // Escape and Control+W that no view inside took close the window, also when nothing has the
    // focus (a window manager's close button is not always there); the close asks as above.
    if (watched == m_Window.get() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) || key->matches(QKeySequence::Close)) {
            key->accept();
            m_Window->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CDocument::windowWillClose()
{
    detachFromWindow();
    m_TimerController->setTimer(kFinishTimer, kFinishDelaySeconds);
}

void CDocument::detachFromWindow()
{
    if (!m_Window)
        return;
    m_Window->removeEventFilter(this);
    disconnect(m_Window.get(), nullptr, this, nullptr);
}
