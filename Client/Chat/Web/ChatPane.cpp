/*
 * Shows the live comments beside a mail: a web view for the history above which a plain text input
 * sits, both driven by a shared CChatController. startChat() fetches the thread on the session's
 * chat worker, then hands thread, messages and write permission to the controller on return. The
 * controller answers through the view methods such as showHistory() and setInputText(), and user
 * input goes back to it from the event filter and the textChanged signal. InstallChatPanes()
 * registers the factory through which a message preview obtains a pane.
 */
#include "Client/Chat/Web/ChatPane.h"

#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/Chat/ChatMail.h"
#include "Client/Chat/ChatSession.h"
#include "Client/Chat/ChatViewLayout.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/RemoteChat.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QWebEngineView>

namespace {

QString historyDocument(const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;"
                          "background:#DEDEDE;font-family:sans-serif}</style></head><body>")
           + body + QStringLiteral("</body></html>");
}

std::shared_ptr<CChatSessionNotifier> notifierOf(CAccount& session)
{
    return std::dynamic_pointer_cast<CChatSessionNotifier>(session.contacts().getChatNotifier());
}

}  // namespace

CChatPane::CChatPane(CAccount& session, CMessageViewPreview* preview)
    : m_session(session)
    , m_preview(preview)
    , m_history(new QWebEngineView(this))
    , m_page(new CSafeWebPage(ViewRole::Display, m_history))
    , m_input(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("liveCommentPane"));
    resize(kWidth, 400);
    m_history->setPage(m_page);
    UseDesktopSansAsStandardFont(*m_page);
    m_history->setContextMenuPolicy(Qt::NoContextMenu);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette input = m_input->palette();
    input.setColor(QPalette::Base, QColor::fromRgbF(1.0, 1.0, 0.9));
    m_input->setPalette(input);
    m_input->installEventFilter(this);
    m_input->setTabChangesFocus(true);

    ChatServices services = ChatSessionServices(session);
    // The controller owns the services and is itself shared with the notifier, so this closure may
    // be called after the pane is gone; the guarded pointer covers that.
    QPointer<CChatPane> self(this);
    // A comment for a closed pane opens it.
    services.expandPane = [self] {
        if (self && self->m_preview && !self->m_preview->isChatExpanded())
            self->m_preview->expandChatView(false);
    };
    m_controller = std::make_shared<CChatController>(true, nullptr, std::move(services));
    m_controller->setView(this);
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        // The layout follows every change of text, including one set by the program, because the
        // input's height depends on its line count. Only the typing signal is held back while
        // m_settingInput is set.
        relayout();
        if (!m_settingInput)
            m_controller->textDidChange();
    });
    connect(m_page, &CSafeWebPage::shown, this, [this](bool) { Q_EMIT historyShown(); });
    if (const auto notifier = notifierOf(session))
        notifier->addChatController(m_controller);
    relayout();
}

CChatPane::~CChatPane()
{
    RetireWebPages(this);
    // The notifier may still hold the controller, so it is detached from this widget first;
    // closing it afterwards cannot call back into a pane that is being destroyed.
    m_controller->setView(nullptr);
    m_controller->closeController();
}

// A start still in progress counts as a thread, so a second startChat() during the server call is
// refused.
bool CChatPane::hasThread() const { return m_controller->chatThread() != nullptr || m_starting; }

void CChatPane::startChat(const std::shared_ptr<CApiMessageItem>& item)
{
    const auto mail = std::dynamic_pointer_cast<CApiMailItem>(item);
    if (!mail || hasThread())
        return;
    m_starting = true;
    // Carries the worker's results to the continuation as one value. Sharing it by pointer avoids
    // copying the history.
    struct Started
    {
        std::shared_ptr<CApiChatThread> thread;
        std::vector<std::shared_ptr<CApiChatMessage>> history;
        bool mayWrite = true;
    };
    QPointer<CChatPane> self(this);
    ChatWorker(m_session).run<std::shared_ptr<Started>>(
        0,
        [mail](CAccount&) {
            auto started = std::make_shared<Started>();
            started->thread = Chat_FromMailItemRetained(mail, started->history, &started->mayWrite);
            return started;
        },
        [self](std::shared_ptr<Started> started) {
            if (!self)
                return;
            // The flag is cleared before the signal below, so its receivers see the real state:
            // after a failed start hasThread() is false and another attempt is possible.
            self->m_starting = false;
            CChatController& c = *self->m_controller;
            // The thread is set before its messages are loaded, and access is denied last, once
            // the history is in place. A null thread is passed on as well and reported as false by
            // the signal.
            c.setChatThread(started->thread);
            c.loadMessages(started->history);
            if (!started->mayWrite)
                c.denyAccess();
            Q_EMIT self->chatStarted(started->thread != nullptr);
        },
        [self] {
            // Without this a dropped job would leave the flag set, and the pane would refuse each
            // later startChat(). No chatStarted signal is sent in this case.
            if (self)
                self->m_starting = false;
        });
}

void CChatPane::showHistory(const QString& bodyHtml, bool)
{
    m_body = bodyHtml;
    // The page is replaced as a whole, so bodyHtml must hold the complete history and not just the
    // newest block.
    m_page->showHtml(historyDocument(bodyHtml).toUtf8());
}

QString CChatPane::inputText() const { return m_input->toPlainText(); }

void CChatPane::setInputText(const QString& text)
{
    // Only the user's own typing is signalled to the others.
    const QScopedValueRollback setting(m_settingInput, true);
    // setPlainText() emits textChanged before it returns, so the flag is still set when the
    // handler runs; the rollback then restores its earlier value.
    m_input->setPlainText(text);
}

void CChatPane::setReadOnly(bool readOnly) { m_input->setReadOnly(readOnly); }

std::unique_ptr<CApiAddresses> CChatPane::addressFieldContacts() { return nullptr; }

void CChatPane::sendFailed()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), ResourceTable::lookup(QStringLiteral("IDS_CHAT_SEND_FAILED")),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the controller's call is not held up while the box is showing.
    // The box deletes itself on closing, or goes with the pane as its child.
    box->open();
}

bool CChatPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter with Shift or Alt falls through to the editor. A plain Enter is consumed even when
        // the input is read-only, so it never reaches the editor as a line break.
        if (enter && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            if (!m_input->isReadOnly())
                m_controller->sendInput();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CChatPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CChatPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
    // The layout keeps the input and the history clear of the rightmost pixel column, which leaves
    // this line visible.
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor(170, 170, 170));
}

void CChatPane::relayout()
{
    const int lines = std::max(1, m_input->document()->lineCount());
    // A single line is reported as 0, which selects the layout's fixed input height. Three lines
    // with a spacing of 15 give 45, and the layout adds its insets for an input of 49.
    const int textHeight = lines > 1 ? lines * m_input->fontMetrics().lineSpacing() : 0;
    const ChatViewLayout l = LayoutChatView(true, false, size(), textHeight);
    m_input->setGeometry(l.input);
    m_history->setGeometry(l.history);
    m_history->setVisible(!l.historyHidden);
}

void InstallChatPanes()
{
    // The client program installs the same check before the reading pane's worker may call it.
    if (!PreviewChat::installedTopicCheck())
        PreviewChat::installedTopicCheck() = [](CApiAccount& account, const QString& itemFile) {
            return int(SLCheckChatTopic(account.getApiHandle().get(), itemFile));
        };
    // Set without a test, so the last installation wins, unlike the topic check above, which keeps
    // one already present. The caller owns the pane it gets back.
    PreviewChat::installedPane() = [](CMessageViewPreview& preview, CAccount& session) {
        return std::unique_ptr<PreviewChat::IPane>(std::make_unique<CChatPane>(session, &preview));
    };
}
