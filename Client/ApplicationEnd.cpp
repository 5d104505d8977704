// The program's end: the questions to the open documents and chat windows, and the stops in order.
#include "Client/ApplicationEnd.h"

#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/ApplicationWindow.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Document.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/EndSignals.h"
#include "QVAPI/items/FileHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>

namespace {

// Closing the main window asks the program to end; a refusal keeps the window open.
class CloseToQuit : public QObject
{
public:
    explicit CloseToQuit(CApplicationEnd* end) : QObject(end), m_end(end) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close || m_end->isTerminated())
            return false;
        if (!m_end->requestTerminate())
            event->ignore();
        return !event->isAccepted();
    }

private:
    CApplicationEnd* m_end;
};

}  // namespace

CApplicationEnd::CApplicationEnd(CApplicationDelegate& app) : m_app(app)
{
    connect(&m_app.documents(), &CApplicationDocuments::windowFinished, this, &CApplicationEnd::windowFinished);
}

CApplicationEnd::~CApplicationEnd() = default;

void CApplicationEnd::endWhenClosed(QWidget& window)
{
    window.installEventFilter(new CloseToQuit(this));
}

bool CApplicationEnd::applicationShouldTerminate()
{
    if (const std::shared_ptr<IChatNotifier> chat = m_app.getAccount()->contacts().getChatNotifier()) {
        for (IChatController* controller : chat->getChatControllers()) {
            if (!controller->checkClose())
                return false;  // the windows closed before stay closed
            controller->closeController();
        }
    }
    if (IMainView* view = m_app.window().getMainView())
        view->checkLayout();
    return true;
}

void CApplicationEnd::applicationWillTerminate()
{
    m_terminated = true;
    m_app.documents().stopObserving();
    // Every worker stops before the session's threads, and those before the API layer. The logoff
    // comes before the event hub's stop: with the connection closed, nothing the hub still does can
    // wait for the server.
    if (m_app.services().reminderStop)
        m_app.services().reminderStop();
    CAccount& account = *m_app.getAccount();
    account.contacts().disconnectContacts();
    account.contacts().closeChatNotification();
    account.logoff();
    account.events().stop();
    UnInitializeQvApi();
}

bool CApplicationEnd::requestTerminate(int status)
{
    if (m_terminated)
        return true;
    if (m_ending)
        return false;
    m_ending = true;
    m_exitStatus = status;
    m_endAsked.clear();
    return askDocuments() && finishEnd();
}

void CApplicationEnd::terminateWithoutQuestions()
{
    if (m_terminated)
        return;
    const bool going = m_ending;
    m_endUnasked = true;
    m_ending = true;
    if (!m_endLimit) {
        m_endLimit = new QTimer(this);
        m_endLimit->setSingleShot(true);
        connect(m_endLimit, &QTimer::timeout, this, [this] {
            if (m_terminated)
                return;
            qWarning("qorvel-client: documents not closed in time at the end; ending without them");
            ++m_endStep;
            ModalLoop::abortAll();
            QTimer::singleShot(0, this, [this] { finishEnd(); });
        });
    }
    m_endLimit->start(kUnaskedEndLimitMs);
    // Nobody answers questions now: open ones end (their documents are then asked again unasked).
    ModalLoop::abortAll();
    if (going && m_endWaitingFor)
        return;
    if (!going)
        m_endAsked.clear();
    // After the aborted runs have unwound.
    QTimer::singleShot(0, this, [this] {
        if (!m_terminated && !m_endWaitingFor && askDocuments())
            finishEnd();
    });
}

bool CApplicationEnd::askDocuments()
{
    for (;;) {
        CDocument* next = nullptr;
        CDialogBase* dialog = nullptr;
        for (const QPointer<QObject>& o : m_app.documents().openDocuments()) {
            if (!o || std::find(m_endAsked.begin(), m_endAsked.end(), o) != m_endAsked.end())
                continue;
            next = qobject_cast<CDocument*>(o.data());
            dialog = qobject_cast<CDialogBase*>(o.data());
            if (next || dialog)
                break;
        }
        if (dialog) {
            // A dialog (an address being edited) answers before it returns; a signal meanwhile
            // leaves the going on to this loop.
            m_endAsked.emplace_back(dialog);
            const bool asked = !m_endUnasked;
            m_endWaitingFor = dialog;
            const bool closed = dialog->closeAtEnd(asked);
            m_endWaitingFor = nullptr;
            if (!closed && !m_endUnasked) {
                cancelEnd();
                return false;
            }
            // A question that a signal cut short: the dialog is asked again, now without one.
            if (!closed && asked)
                std::erase(m_endAsked, QPointer<QObject>(dialog));
            continue;
        }
        if (!next)
            return true;
        m_endAsked.emplace_back(next);
        const quint64 step = ++m_endStep;
        m_endWaitingFor = next;
        m_endStepAsked = !m_endUnasked;
        struct Answer
        {
            bool returned = false, given = false, closed = false;
        };
        auto answer = std::make_shared<Answer>();
        const QPointer<CApplicationEnd> self(this);
        next->closeAtEnd(!m_endUnasked, [self, step, answer](bool closed) {
            if (!answer->returned) {
                answer->given = true;
                answer->closed = closed;
                return;
            }
            // A later answer goes on outside the document's own call.
            if (self)
                QMetaObject::invokeMethod(self, [self, step, closed] {
                    if (self)
                        self->documentAnswered(step, closed);
                }, Qt::QueuedConnection);
        });
        answer->returned = true;
        if (!answer->given)
            return false;
        m_endWaitingFor = nullptr;
        if (!answer->closed && !m_endUnasked) {
            cancelEnd();
            return false;
        }
        // A question that a signal cut short: the document is asked again, now without one.
        if (!answer->closed && m_endStepAsked)
            std::erase(m_endAsked, QPointer<QObject>(next));
    }
}

void CApplicationEnd::documentAnswered(quint64 step, bool closed)
{
    if (step != m_endStep || m_terminated || !m_ending)
        return;
    const QPointer<QObject> document = m_endWaitingFor;
    m_endWaitingFor = nullptr;
    if (!closed) {
        if (!m_endUnasked) {
            cancelEnd();
            return;
        }
        // A question that a signal cut short: the document is asked again, now without one.
        if (m_endStepAsked && document)
            std::erase(m_endAsked, QPointer<QObject>(document.data()));
    }
    if (askDocuments())
        finishEnd();
}

void CApplicationEnd::cancelEnd()
{
    m_ending = false;
    m_endWaitingFor = nullptr;
    m_endAsked.clear();
    ++m_endStep;
}

namespace {

std::function<void(int)>& exitAction()
{
    static std::function<void(int)> action = [](int status) { QCoreApplication::exit(status); };
    return action;
}

}  // namespace

void CApplicationEnd::exitProgram(int status)
{
    if (exitAction())
        exitAction()(status);
}

void CApplicationEnd::setExitAction(std::function<void(int)> action)
{
    exitAction() = std::move(action);
}

bool CApplicationEnd::finishEnd()
{
    if (m_terminated)
        return true;
    if (!applicationShouldTerminate() && !m_endUnasked) {
        cancelEnd();
        return false;
    }
    if (m_endLimit)
        m_endLimit->stop();
    applicationWillTerminate();
    if (CMainClientWindow* window = m_app.window().mainWindow())
        window->hide();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [status = m_exitStatus] { exitProgram(status); }, Qt::QueuedConnection);
    return true;
}

void CApplicationEnd::installEndSignals()
{
    if (m_endSignals)
        return;
    m_endSignals = std::make_unique<CEndSignals>([this] { terminateWithoutQuestions(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { terminateWithoutQuestions(); });
}

void CApplicationEnd::onTerminate()
{
    QMetaObject::invokeMethod(this, [this] { requestTerminate(); }, Qt::QueuedConnection);
}

void CApplicationEnd::windowFinished(QObject* window)
{
    // A document that went its own way while the end waited for it counts as closed, so that the end
    // never waits for an answer that cannot come. Outside this call: the document may be closing
    // inside its own answer, which goes on by itself (the step then has moved on).
    if (m_ending && window == m_endWaitingFor.data()) {
        const QPointer<CApplicationEnd> self(this);
        const quint64 step = m_endStep;
        QMetaObject::invokeMethod(this, [self, step] {
            if (self)
                self->documentAnswered(step, true);
        }, Qt::QueuedConnection);
    }
}
