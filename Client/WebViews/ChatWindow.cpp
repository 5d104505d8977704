/*
 * Shows chat conversations in windows and ties their controllers to the account. OpenChatWindow()
 * returns the controller of a conversation already open, or builds one from the callbacks of
 * servicesOf() and gives it a window as its view. Typing and Enter go from the input to the
 * controller, and the history comes back through showHistory() as HTML for the web view. Closing
 * the window tells the controller, and the window is deleted once the controller is destroyed.
 * InstallChatWindows() connects all this to the notifier, a command and the main view.
 */
#include "Client/WebViews/ChatWindow.h"

#include "Client/Application.h"
#include "Client/Chat/ChatSave.h"
#include "Client/Chat/ChatViewLayout.h"
#include "Client/MainWindow/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Common/SoundController.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWebEngineView>

namespace {

constexpr QSize kWindowSize(350, 400);

QString resourceText(const char* key) { return ResourceTable::lookup(QString::fromLatin1(key)); }

QString historyDocument(const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;"
                          "font-family:sans-serif}</style></head><body>")
           + body + QStringLiteral("</body></html>");
}

std::shared_ptr<CChatSessionNotifier> notifierOf(CAccount& session)
{
    // Null when the account has no notifier or one of another type. OpenChatWindow() then still
    // opens a window, but registers nothing.
    return std::dynamic_pointer_cast<CChatSessionNotifier>(session.getChatNotifier());
}

// The participants of a conversation with their names, read on the worker.
std::vector<ChatText::Participant> participantsOf(CApiChatThread& thread)
{
    std::vector<ChatText::Participant> out;
    const std::unique_ptr<CApiAddresses> people = ApiChatThread::getParticipants(thread);
    // A missing list counts as empty, and entries without an address are left out.
    for (uint32_t i = 0, n = people ? people->getCount() : 0; i < n; ++i) {
        const CApiAddressElement e = people->copyItemAtIndex(i);
        if (!e.address)
            continue;
        ChatText::Participant p;
        p.userId = e.address->userID();
        e.address->getDisplayName(p.name);
        out.push_back(std::move(p));
    }
    return out;
}

CSessionWorker* saveWorker(CAccount& session)
{
    // One worker serves all saves. It belongs to the application object, and the guarded pointer
    // turns null when it is deleted, so no dangling worker is used.
    static QPointer<CSessionWorker> worker;
    if (!worker) {
        worker = new CSessionWorker(qApp);
        worker->setSession(&session);
    }
    return worker;
}

ChatServices servicesOf(CAccount& session)
{
    ChatServices s;
    // The callbacks keep this bare pointer, so the account has to outlive the controller that
    // holds them.
    CAccount* account = &session;
    s.ownUserId = [account] { return account->getUserID(); };
    s.timeText = [](int64_t t) {
        return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm dd.MM.yyyy"));
    };
    s.text = resourceText;
    s.playSound = [] {
        static CSoundController sounds;
        sounds.playSoundFromBundlePath(QStringLiteral("Chat_2_kurz.wav"));
    };
    s.startChat = [account](CApiAddresses* people) {
        return CApiChatManager::createChat(account->getApiAccount(), people, {});
    };
    s.saveChat = [account](const std::shared_ptr<CApiChatThread>& thread,
                           const std::vector<std::shared_ptr<CApiChatMessage>>& messages) {
        if (!thread)
            return;
        // The job holds the thread and a copy of the message list, so both last until the worker
        // gets to them, even if the window is gone by then. The outcome is dropped.
        saveWorker(*account)->run<bool>(
            0,
            [thread, messages](CAccount& a) {
                const std::shared_ptr<CApiArchive> inbox = a.copySpecialArchive(SpecialArchive::InBox);
                return inbox && Chat_SaveChat(inbox.get(), LoadChatSaveResources(), participantsOf(*thread),
                                              a.getUserID(), messages);
            },
            [](bool) {});
    };
    s.sendMessage = [](CApiChatThread& thread, const QString& text) {
        return ApiChatThread::sendMessage(thread, text, 1, nullptr);
    };
    s.sendTyping = [](CApiChatThread& thread) {
        return ApiChatThread::sendTyping(thread, int32_t(CChatController::kTypingSignalSeconds));
    };
    s.closeThread = [](CApiChatThread& thread) { ApiChatThread::closeThread(thread); };
    s.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    return s;
}

// The users of the server among the typed addresses (separated by ";", "," or blanks).
std::unique_ptr<CApiAddresses> resolveUsers(CAccount& session, const QString& typed)
{
    const std::shared_ptr<CApiAccount> account = session.getApiAccount();
    if (!account)
        return nullptr;
    auto people = std::make_unique<CApiAddresses>(account);
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    // A run of separators counts as one: "ann; bob,,cy" gives three entries. Those that match no
    // local user are dropped without a word, so the result may be an empty list; null means only
    // that there is no account.
    for (const QString& mail : typed.split(separators, Qt::SkipEmptyParts))
        if (const auto user = std::dynamic_pointer_cast<CApiAddress>(account->copyFindLocalUserAll(mail)))
            people->addByAddress(user);
    return people;
}

}  // namespace

CChatWindow::CChatWindow(CChatController* controller, Resolver resolver, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , m_controller(controller)
    , m_resolver(std::move(resolver))
    , m_field(new QLineEdit(this))
    , m_history(new QWebEngineView(this))
    , m_page(new CSafeWebPage(ViewRole::Display, m_history))
    , m_input(new QPlainTextEdit(this))
{
    // Closing only hides the window. It is deleted when its controller is destroyed, through the
    // connection made below.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("user-available")));
    setFixedSize(kWindowSize);
    m_history->setPage(m_page);
    m_history->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setPlaceholderText(resourceText("IDS_CHAT_PARTICIPANTS"));
    m_input->installEventFilter(this);
    m_input->setTabChangesFocus(true);
    // Also fires when setInputText() changes the text, so the controller hears of changes it made
    // itself.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        if (m_controller)
            m_controller->textDidChange();
    });
    // Scrolling has to wait until the document is shown, since its height is not known before.
    // With a scroll pending, historyShown() follows only after the script has run, so listeners
    // find the view at its final position.
    connect(m_page, &CSafeWebPage::shown, this, [this](bool) {
        if (!m_scrollPending) {
            Q_EMIT historyShown();
            return;
        }
        m_scrollPending = false;
        m_page->runOwnScript(QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 1"),
                             [this](const QVariant&) { Q_EMIT historyShown(); });
    });
    if (controller)
        connect(controller, &QObject::destroyed, this, &QObject::deleteLater);
    relayout();
}

CChatWindow::~CChatWindow()
{
    // The controller may outlive the window and must not keep a pointer to it. If the controller
    // went first, the guarded pointer is already null.
    if (m_controller)
        m_controller->setView(nullptr);
}

void CChatWindow::showHistory(const QString& bodyHtml, bool scrollToEnd)
{
    m_body = bodyHtml;
    // Set before the page is loaded, because the handler of shown() reads it. When a second
    // history arrives before the first is shown, the later wish replaces the earlier one.
    m_scrollPending = scrollToEnd;
    m_page->showHtml(historyDocument(bodyHtml).toUtf8());
}

QString CChatWindow::inputText() const { return m_input->toPlainText(); }

void CChatWindow::setInputText(const QString& text) { m_input->setPlainText(text); }

void CChatWindow::setReadOnly(bool readOnly) { m_input->setReadOnly(readOnly); }

void CChatWindow::setAddressFieldHidden(bool hidden)
{
    m_field->setHidden(hidden);
    // The field's strip is shared out anew, as the layout depends on whether the field is there.
    relayout();
}

void CChatWindow::setCaption(const QString& caption) { setWindowTitle(caption); }

std::unique_ptr<CApiAddresses> CChatWindow::addressFieldContacts()
{
    return m_resolver ? m_resolver(m_field->text()) : nullptr;
}

void CChatWindow::sendFailed()
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), resourceText("IDS_CHAT_SEND_FAILED"),
                                QMessageBox::Ok, this);
    // Keeps Qt from guessing the format and reading the text as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of blocking, so the box has to delete itself when closed.
    box->open();
}

bool CChatWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter with Shift or Alt goes on to the input as usual; Enter with Ctrl sends like a
        // plain one.
        if (enter && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            if (m_controller && !m_input->isReadOnly())
                m_controller->sendInput();
            // Taken even when the input is read-only or the controller is gone: then nothing is
            // sent, and no line break gets in either.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CChatWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CChatWindow::closeEvent(QCloseEvent* event)
{
    // A controller that is already closed is not told again. The close itself is accepted in
    // either case.
    if (m_controller && !m_controller->isClosed()) {
        m_controller->checkClose();
        m_controller->windowWillClose();
    }
    event->accept();
}

void CChatWindow::relayout()
{
    // isHidden() tells whether the field itself was hidden, so the layout is right even before the
    // window is first shown, when isVisible() would still be false.
    const ChatViewLayout l = LayoutChatView(false, !m_field->isHidden(), size());
    // There is no contact button yet: the field takes the strip's whole width.
    if (!m_field->isHidden())
        m_field->setGeometry(l.field.united(l.button));
    m_history->setGeometry(l.history);
    m_history->setVisible(!l.historyHidden);
    m_input->setGeometry(l.input);
}

// ---- In the program ----------------------------------------------------------------------------------------

std::shared_ptr<CChatController> OpenChatWindow(CAccount& session, std::shared_ptr<CApiChatThread> thread,
                                                const QString& to)
{
    // A conversation that already has a controller gets no second window: the first one found is
    // returned and `to` is not used.
    const std::shared_ptr<CChatSessionNotifier> notifier = notifierOf(session);
    if (thread && notifier)
        if (const auto open = notifier->findChatControllers(*thread); !open.empty())
            return open.front();
    auto controller = std::make_shared<CChatController>(false, thread, servicesOf(session));
    CAccount* account = &session;
    // The window has no parent and goes when the controller does, so whoever shares the controller
    // decides how long the window lasts.
    auto* window = new CChatWindow(controller.get(), [account](const QString& typed) {
        return resolveUsers(*account, typed);
    });
    if (thread)
        controller->setParticipants(ApiChatThread::getParticipants(*thread));
    else
        window->addressField()->setText(to);
    controller->setView(window);
    if (notifier)
        notifier->addChatController(controller);
    window->show();
    window->raise();
    window->activateWindow();
    return controller;
}

void InstallChatWindows(CApplicationDelegate& app)
{
    CAccount* session = app.getAccount();
    // The notifier is made only when the account calls this factory. For a thread without a
    // controller it can then open a window through the callback, which finds the same notifier
    // again by notifierOf().
    session->setChatNotifierFactory([session]() -> std::shared_ptr<IChatNotifier> {
        return std::make_shared<CChatSessionNotifier>(
            [session](const std::shared_ptr<CApiChatThread>& thread) { return OpenChatWindow(*session, thread); });
    });
    app.services().commands[QStringLiteral("newChatConversation:")] = [session] { OpenChatWindow(*session, nullptr); };
    // There is no thread yet, so the user is passed on only as text in the address field, which
    // resolveUsers() looks up again when the controller asks for the contacts.
    MainViewWindows::installed().startChat = [session](const CApiAddress& user) {
        QString mail;
        user.getEMail(mail);
        OpenChatWindow(*session, nullptr, mail);
    };
}
