/*
 * Shows one conversation in a window and passes what the user does on to its controller. Typing
 * and Return go to the controller, which answers through the view methods with history, caption
 * and read-only state. The window doesn't own the controller: it holds a guarded pointer, detaches
 * itself when destroyed, and is deleted once the controller is gone. Closing only hides it, after
 * its place is saved and the controller told. OpenChatWindow joins the two and registers the
 * controller with the session's notifier, where a later call for the same conversation finds it.
 */
#include "Client/Chat/Web/ChatWindow.h"

#include "Client/Application.h"
#include "Client/Chat/ChatSession.h"
#include "Client/Chat/ChatViewLayout.h"
#include "Client/Chat/ChatWindowPlace.h"
#include "Client/Contacts/ContactUsersTokenField.h"
#include "Client/MainViewWindows.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Platform/BottomLeft.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "Client/AccountContacts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

namespace {

constexpr QSize kWindowSize(350, 400);
// Where the first chat window opens, in bottom-left terms.
constexpr QPoint kDefaultOrigin(500, 300);

QString resourceText(const char* key) { return ResourceTable::lookup(QString::fromLatin1(key)); }

// Puts the body in as it is, so it must already be HTML. The declared charset has to match the
// UTF-8 bytes that showHistory makes of the result.
QString historyDocument(const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;"
                          "font-family:sans-serif}</style></head><body>")
           + body + QStringLiteral("</body></html>");
}

// Null when the session has no chat notifier or one of another class, so callers have to test it.
std::shared_ptr<CChatSessionNotifier> notifierOf(CAccount& session)
{
    return std::dynamic_pointer_cast<CChatSessionNotifier>(session.contacts().getChatNotifier());
}

}  // namespace

CChatWindow::CChatWindow(CChatController* controller, CAccount* session, QWidget* parent)
    : CStayOnTopWindow(QRect(kDefaultOrigin, kWindowSize), Titled | Closable | Miniaturizable)
    , m_controller(controller)
    // The window's own content view: Escape that the input or the history let through closes it.
    , m_content(new CWindowContentView)
    , m_field(new CContactUsersTokenField(session, m_content))
    , m_button(new QToolButton(m_content))
    , m_history(new QWebEngineView(m_content))
    , m_page(new CSafeWebPage(ViewRole::Display, m_history))
    , m_input(new QPlainTextEdit(m_content))
{
    // Passing the flags again keeps this a window of its own; setParent without them would turn it
    // into a child widget inside the parent.
    if (parent)
        setParent(parent, windowFlags());
    // Closing must not delete the window, since its controller may still be in use. The connection
    // to the controller's destroyed signal, further down, ends its life instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("user-available")));
    // The conversation keeps its size; the pin's strip comes on top of it.
    m_content->setFixedSize(kWindowSize);
    setContentView(m_content);
    // Ties the window's size to its layout, so it grows and shrinks with what lies around the
    // fixed content and the user can't resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_content->installEventFilter(this);
    // Reads the size hint, so it has to follow the content view and the size constraint.
    placeWindow();
    m_history->setPage(m_page);
    UseDesktopSansAsStandardFont(*m_page);
    m_history->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setToolTip(resourceText("IDS_CHAT_PARTICIPANTS"));
    m_field->setCloseEventOnEscape(false);
    m_button->setIcon(QIcon::fromTheme(QStringLiteral("system-users"), QIcon::fromTheme(QStringLiteral("user-identity"))));
    if (m_button->icon().isNull())
        m_button->setText(QStringLiteral("+"));
    m_button->setAutoRaise(true);
    m_button->setToolTip(resourceText("IDS_CHAT_PARTICIPANTS"));
    // The list opens a moment after the click, once the button let go of the mouse.
    connect(m_button, &QToolButton::clicked, this, [this] {
        // The field is the timer's context: if it is deleted within the 100 ms, the call is
        // dropped.
        QTimer::singleShot(100, m_field, [field = m_field] { field->showDropDownList(); });
    });
    m_input->installEventFilter(this);
    m_input->setTabChangesFocus(true);
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        if (m_controller && !m_settingInput)
            m_controller->textDidChange();
    });
    // Runs when a document handed over by showHistory is up. Without a pending scroll historyShown
    // goes out at once; with one it waits for the script's answer, so listeners see the final
    // position.
    connect(m_page, &CSafeWebPage::shown, this, [this](bool) {
        if (!m_scrollPending) {
            Q_EMIT historyShown();
            return;
        }
        // Cleared before the script runs, so that one request scrolls once.
        m_scrollPending = false;
        m_page->runOwnScript(QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 1"),
                             [this](const QVariant&) { Q_EMIT historyShown(); });
    });
    // Deferred, because the signal comes from inside the controller's destructor. By the time the
    // window's destructor runs, the guarded pointer is null and the dead controller isn't touched.
    if (controller)
        connect(controller, &QObject::destroyed, this, &QObject::deleteLater);
    relayout();
}

CChatWindow::~CChatWindow()
{
    // Done while the view and its page still exist; Qt deletes the child widgets only after this
    // body.
    RetireWebPages(this);
    if (m_controller)
        m_controller->setView(nullptr);
}

// Replaces the whole document each time. The scroll wish is stored before the page gets the
// document, because the handler of the page's shown signal reads it; the wish of the latest call
// counts.
void CChatWindow::showHistory(const QString& bodyHtml, bool scrollToEnd)
{
    m_body = bodyHtml;
    m_scrollPending = scrollToEnd;
    m_page->showHtml(historyDocument(bodyHtml).toUtf8());
}

QString CChatWindow::inputText() const { return m_input->toPlainText(); }

// setPlainText emits textChanged before it returns, so the flag is up just for that call; the
// rollback then restores its former value, also on an early exit.
void CChatWindow::setInputText(const QString& text)
{
    // Only the user's own typing is signalled to the others.
    const QScopedValueRollback setting(m_settingInput, true);
    m_input->setPlainText(text);
}

void CChatWindow::setReadOnly(bool readOnly) { m_input->setReadOnly(readOnly); }

// Hides the field and its button together. The layout must run again, because the strip they stand
// in is given out only while the field is shown.
void CChatWindow::setAddressFieldHidden(bool hidden)
{
    m_field->setHidden(hidden);
    m_button->setHidden(hidden);
    relayout();
}

void CChatWindow::setCaption(const QString& caption) { setWindowTitle(caption); }

std::unique_ptr<CApiAddresses> CChatWindow::addressFieldContacts()
{
    // Only users of the server take part: tokens are taken by their address, typed texts are looked up
    // among the users (no server call).
    auto people = std::make_unique<CApiAddresses>(m_field->account() ? m_field->account()->getApiAccount() : nullptr);
    const auto users = m_field->usersManager();
    std::vector<CContactTokenElementPtr> tokens = m_field->tokens();
    // Text still being typed isn't a token yet. It joins the local list as one with display text
    // only, and the field itself stays unchanged.
    if (!m_field->completion().currentEdit().isEmpty()) {
        auto typed = std::make_shared<CContactTokenElement>();
        typed->setDisplayText(m_field->completion().currentEdit());
        tokens.push_back(typed);
    }
    for (const CContactTokenElementPtr& token : tokens) {
        QString mail;
        if (token->address())
            token->address()->getEMail(mail);
        else
            mail = token->displayText();
        // An entry that matches no user is left out without a message, so the result can be
        // shorter than the field's contents, or empty.
        if (const auto user = users->copyResolvedAddressWithString(mail)) {
            // Compares user IDs rather than texts: a token and a typed name that both resolve to
            // user 7 give one entry.
            bool known = false;
            for (uint32_t i = 0; i < people->getCount() && !known; ++i)
                known = people->copyItemAtIndex(i).address && people->copyItemAtIndex(i).address->userID() == user->userID();
            if (!known)
                people->addByAddress(user);
        }
    }
    return people;
}

// Doesn't block: open() returns at once and the box deletes itself when closed. Being a child of
// the window, it also goes with it.
void CChatWindow::sendFailed()
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), resourceText("IDS_CHAT_SEND_FAILED"),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Watches two widgets: a resize of the content lays the children out again, and key presses in the
// input are checked for Return before the editor sees them.
bool CChatWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        relayout();
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Control+Return sends as well, since only Shift and Alt are excluded here. Those two fall
        // through to the editor.
        if (enter && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            if (m_controller && !m_input->isReadOnly())
                m_controller->sendInput();
            // Swallowed even when nothing was sent, as in a read-only input, so that the key never
            // reaches the editor as a line break.
            return true;
        }
    }
    return CStayOnTopWindow::eventFilter(watched, event);
}

// Picks the saved corner, or the default one when nothing is saved, fits it to the screens, and
// then moves it off the corners of other chat windows.
void CChatWindow::placeWindow()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect fallback =
        BottomLeft::toTopLeft(QRect(kDefaultOrigin, kWindowSize), primary ? primary->geometry().height() : 0);
    const QRect saved = ChatWindowPlace::load().value_or(fallback);
    // Only the saved corner is used; the size comes from the current layout and is at least 350 x
    // 400.
    const QSize size = sizeHint().expandedTo(kWindowSize);
    QList<QPoint> taken;
    // Closed chat windows can still exist, hidden, so just the visible ones count as taking a
    // place.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<CChatWindow*>(w); other && other != this && other->isVisible())
            taken << other->frameGeometry().topLeft();
    move(ChatWindowPlace::besideOthers(ChatWindowPlace::onScreen(QRect(saved.topLeft(), size), screens), taken));
}

void CChatWindow::closeEvent(QCloseEvent* event)
{
    ChatWindowPlace::save(frameGeometry());
    // A controller that is already closed isn't told again. Otherwise checkClose runs first, while
    // the controller isn't yet told that the window goes.
    if (m_controller && !m_controller->isClosed()) {
        m_controller->checkClose();
        m_controller->windowWillClose();
    }
    event->accept();
    CStayOnTopWindow::closeEvent(event);
}

void CChatWindow::relayout()
{
    // Below the content view's shadow lines.
    const QRect area = m_content->contentRect();
    const QPoint origin = area.topLeft();
    // isHidden rather than isVisible: before the window is first shown nothing is visible, yet the
    // constructor already needs the strip laid out.
    const ChatViewLayout l = LayoutChatView(false, !m_field->isHidden(), area.size());
    if (!m_field->isHidden()) {
        // The button and the field are placed relative to the strip, the strip relative to the
        // content area, so both offsets are added. The history and the input need only the area's.
        m_button->setGeometry(l.button.translated(l.strip.topLeft() + origin));
        m_field->setGeometry(l.field.translated(l.strip.topLeft() + origin));
    }
    m_history->setGeometry(l.history.translated(origin));
    m_history->setVisible(!l.historyHidden);
    m_input->setGeometry(l.input.translated(origin));
}

// ---- In the program ----------------------------------------------------------------------------------------

std::shared_ptr<CChatController> OpenChatWindow(CAccount& session, std::shared_ptr<CApiChatThread> thread,
                                                const QString& to)
{
    const std::shared_ptr<CChatSessionNotifier> notifier = notifierOf(session);
    // A conversation that already has a controller gets no second window; that controller is
    // returned as it is and `to` isn't used.
    if (thread && notifier)
        if (const auto open = notifier->findChatControllers(*thread); !open.empty())
            return open.front();
    auto controller = std::make_shared<CChatController>(false, thread, ChatSessionServices(session));
    auto* window = new CChatWindow(controller.get(), &session);
    controller->setView(window);
    // With a conversation the participants come from it and `to` is ignored; with neither, the
    // address field stays empty for the user to fill.
    if (thread)
        controller->loadParticipants();
    else if (!to.isEmpty())
        window->addressField()->addContactsFromString(to);
    if (notifier)
        notifier->addChatController(controller);
    window->show();
    window->raise();
    window->activateWindow();
    return controller;
}

void InstallChatWindows(CApplicationDelegate& app)
{
    // The account must exist by now, as it is used at once. The callbacks below keep the bare
    // pointer, so it also has to outlive them.
    CAccount* session = app.getAccount();
    // A factory, so the notifier is made when the account asks for it. It opens windows through
    // OpenChatWindow, which in turn looks that notifier up to find or register controllers.
    session->contacts().setChatNotifierFactory([session]() -> std::shared_ptr<IChatNotifier> {
        return std::make_shared<CChatSessionNotifier>(
            [session](const std::shared_ptr<CApiChatThread>& thread) { return OpenChatWindow(*session, thread); });
    });
    app.services().commands[QStringLiteral("newChatConversation:")] = [session] { OpenChatWindow(*session, nullptr); };
    MainViewWindows::installed().startChat = [session](const CApiAddress& user) {
        QString mail;
        user.getEMail(mail);
        OpenChatWindow(*session, nullptr, mail);
    };
}
