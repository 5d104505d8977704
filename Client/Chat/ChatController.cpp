/*
 * Runs chat conversations between the server's events, a view and the history shown in it. A
 * CChatController holds one conversation: its thread, participants, messages and the state of
 * sending; CChatNotifier keeps the controllers and passes each event to those whose thread
 * matches. Server calls go through background(), where the work calls the services and returns a
 * continuation that changes the controller and its view. The service functions may be empty and
 * are tested before use. Closing is marked first and carried out later by a timer, and a closed
 * controller gets no further messages.
 */
#include "Client/Chat/ChatController.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QPointer>

#include <algorithm>

CChatController::CChatController(bool embedded, std::shared_ptr<CApiChatThread> thread, ChatServices services,
                                 QObject* parent)
    : QObject(parent), m_IsEmbedded(embedded), m_ChatThread(std::move(thread)), m_services(std::move(services)),
      m_history(embedded)
{
    // One shot for each typing signal: when it runs out, the typing note is removed without
    // scrolling the view.
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        m_history.removeTyping();
        refresh(false);
    });
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseDelayMs);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { closeController(); });
}

CChatController::~CChatController() = default;

void CChatController::setView(IChatView* view)
{
    // A null view detaches the controller; the history goes on without one, and a view set later
    // is given the whole of it.
    m_view = view;
    if (!m_view)
        return;
    // The address field is for a new window only, where the partners are still to be chosen.
    m_view->setAddressFieldHidden(m_IsEmbedded || m_ChatThread != nullptr);
    updateCaption();
    refresh(false);
}

void CChatController::setParticipants(std::unique_ptr<CApiAddresses> addresses)
{
    m_pAddresses = std::move(addresses);
    updateCaption();
}

void CChatController::updateCaption()
{
    if (!m_view || m_IsEmbedded)
        return;
    if (!m_ChatThread) {
        m_view->setCaption(m_services.text ? m_services.text("IDS_NEW_CHAT") : QString());
        return;
    }
    QStringList names;
    // Id 0 stands for no user: addresses with it are left out of the caption, as is the user
    // himself.
    const int32_t own = m_services.ownUserId ? m_services.ownUserId() : 0;
    const uint32_t n = m_pAddresses ? m_pAddresses->getCount() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const CApiAddressElement e = m_pAddresses->copyItemAtIndex(i);
        if (!e.address || e.address->userID() == 0 || e.address->userID() == own)
            continue;
        QString name;
        e.address->getDisplayName(name);
        names << name;
    }
    // With nobody else to name, the caption stays as it was.
    if (!names.isEmpty())
        m_view->setCaption(names.join(QStringLiteral("; ")));
}

void CChatController::refresh(bool scrollToEnd)
{
    // An embedded pane is not scrolled to the end, whatever the caller asks.
    if (m_view)
        m_view->showHistory(m_history.bodyHtml(), scrollToEnd && !m_IsEmbedded);
}

void CChatController::loadMessages(const std::vector<std::shared_ptr<CApiChatMessage>>& messages)
{
    // Loaded messages take the same path as live ones, but without the sound.
    for (const auto& m : messages)
        if (m)
            addMessage(m, false);
}

void CChatController::addMessage(const std::shared_ptr<CApiChatMessage>& message, bool withSound)
{
    if (!m_ChatThread || !message)
        return;
    // An arriving message shows that the connection works again, so the next send need not start
    // the conversation anew.
    m_ConnectionLost = false;
    if (m_IsEmbedded && m_services.expandPane)
        m_services.expandPane();
    m_typingTimer.stop();
    // A sender that is no CApiLocalAddress counts as unknown; the message is still shown, but
    // without name or sound.
    const auto sender = std::dynamic_pointer_cast<CApiLocalAddress>(message->sender());
    ChatHistoryModel::Message shown;
    shown.messageId = message->messageID();
    shown.sendTime = message->sendTime();
    shown.senderKnown = sender != nullptr;
    if (sender) {
        shown.senderUserId = sender->userID();
        shown.name = sender->displayUser();
        shown.address = sender->getEMail();
    }
    shown.text = message->messageText();
    shown.timeText = m_services.timeText ? m_services.timeText(message->sendTime()) : QString();
    // Appending can take the typing note away even when the message itself is not added. Comparing
    // before and after tells whether the view has to be redrawn in that case.
    const bool wasTyping = m_history.hasTyping();
    if (m_history.append(shown)) {
        // Only messages the history accepted are kept; this is the list that checkClose hands over
        // for saving.
        m_arrMessages.push_back(message);
        const int32_t own = m_services.ownUserId ? m_services.ownUserId() : 0;
        if (withSound && sender && sender->userID() != own && m_services.playSound)
            m_services.playSound();
        refresh(true);
    } else if (wasTyping != m_history.hasTyping()) {
        refresh(false);
    }
}

void CChatController::participantLeft(const std::shared_ptr<CApiLocalAddress>& who)
{
    if (!who || m_IsEmbedded)
        return;
    const int32_t own = m_services.ownUserId ? m_services.ownUserId() : 0;
    // The user's own leaving is not reported, and a partner's only once until the conversation
    // continues or starts anew.
    if (who->userID() == own || isLeftBy(who->userID()))
        return;
    // Remembered for two uses: the next send starts the conversation anew, and the notifier brings
    // a returning partner back to this window.
    m_leftUsers.push_back(who->userID());
    QString text = m_services.text ? m_services.text("IDS_CHAT_LEFT") : QString();
    // "%@ has left" becomes "Anna has left"; a text without the placeholder follows the name. With
    // no text at all, trimming below removes the blank after the name.
    text = text.contains(QLatin1String("%@")) ? QString(text).replace(QLatin1String("%@"), who->displayUser())
                                               : who->displayUser() + QLatin1Char(' ') + text;
    m_history.removeTyping();
    m_typingTimer.stop();
    m_history.appendNotice(text.trimmed());
    refresh(true);
}

void CChatController::continueWith(std::shared_ptr<CApiChatThread> thread)
{
    // Only the thread changes; the messages shown and the participants stay. Clearing the two
    // marks keeps the next send from starting yet another conversation.
    m_ChatThread = std::move(thread);
    m_leftUsers.clear();
    m_ConnectionLost = false;
}

bool CChatController::isLeftBy(int32_t userId) const
{
    return std::find(m_leftUsers.begin(), m_leftUsers.end(), userId) != m_leftUsers.end();
}

void CChatController::typing(const std::shared_ptr<CApiLocalAddress>& who, uint32_t intervalSeconds)
{
    // Each signal starts the time afresh, so the note stays while signals keep coming.
    m_typingTimer.stop();
    const QString text = m_services.text ? m_services.text("IDS_CHAT_TYPING") : QString();
    m_history.setTyping(who ? who->getEMail() : QString(), who ? who->displayUser() : QString(), text);
    refresh(true);
    // Widened to 64 bits before adding, as the sum could wrap round in 32 unsigned bits.
    m_typingTimer.start(int((int64_t(intervalSeconds) + kTypingExtraSeconds) * 1000));
}

void CChatController::denyAccess()
{
    // Kept as a member because sendEnded sets the input's state again and must not unlock it after
    // a denial.
    m_denied = true;
    m_history.denyAccess(m_services.text ? m_services.text("IDS_LIMITED_ACCESS") : QString());
    if (m_view)
        m_view->setReadOnly(true);
    refresh(false);
}

void CChatController::background(std::function<ChatServices::Continuation()> work, ChatServices::Continuation dropped)
{
    // Without a background service the work and its continuation both run before this returns, and
    // `dropped` is not used.
    if (!m_services.background) {
        if (const ChatServices::Continuation then = work())
            then();
        return;
    }
    QPointer<CChatController> self(this);
    m_services.background(
        [self, work = std::move(work)]() -> ChatServices::Continuation {
            // The work runs whether or not the controller still exists; only the continuation and
            // `dropped` are guarded by the pointer. Work passed in must therefore use its own
            // copies and leave members to the continuation.
            ChatServices::Continuation then = work();
            return [self, then] {
                if (self && then)
                    then();
            };
        },
        [self, dropped] {
            if (self && dropped)
                dropped();
        });
}

void CChatController::sendEnded()
{
    m_sending = false;
    if (m_view)
        m_view->setReadOnly(m_denied);
}

void CChatController::loadParticipants()
{
    // The copy keeps the thread alive for the work, even if the controller moves to another one
    // meanwhile.
    const std::shared_ptr<CApiChatThread> thread = m_ChatThread;
    if (!thread || !m_services.participants)
        return;
    const auto read = m_services.participants;
    background([this, thread, read]() -> ChatServices::Continuation {
        std::shared_ptr<CApiAddresses> people = read(*thread);
        return [this, people] {
            // Participants set while the reading was under way win over the ones read.
            if (people && !m_pAddresses) {
                m_pAddresses = people;
                updateCaption();
            }
        };
    });
}

void CChatController::textDidChange()
{
    const int64_t now = m_services.now ? m_services.now() : 0;
    // At most one signal goes out in kTypingSignalSeconds. The time is moved on only when that
    // span has passed, not at each key, so someone typing without a pause still signals regularly.
    if (now - m_LastInput < kTypingSignalSeconds)
        return;
    // Typing before the conversation began sets the pace too.
    m_LastInput = now;
    if (const auto signal = m_services.sendTyping; signal && m_ChatThread)
        background([thread = m_ChatThread, signal]() -> ChatServices::Continuation {
            signal(*thread);
            return {};
        });
}

// Sends the text, starting or restarting the conversation first where needed. The input is locked
// until sendEnded. With a background service, true means only that sending has begun; failure is
// then reported through the view.
bool CChatController::sendChatMessage(const QString& text)
{
    // One send at a time: a second one would work on a thread the first may be about to replace.
    if (m_sending)
        return false;
    // A new window starts its conversation with the first message.
    std::shared_ptr<CApiAddresses> people;
    if (!m_IsEmbedded && !m_ChatThread && m_view && m_services.startChat) {
        people = m_view->addressFieldContacts();
        if (!people || people->getCount() == 0)
            people.reset();
    }
    // An empty text is allowed only together with chosen partners; it then starts the conversation
    // without sending a message.
    if ((!m_ChatThread && !people) || (text.isEmpty() && !people))
        return false;

    struct Outcome
    {
        std::shared_ptr<CApiChatThread> thread;
        bool threadChanged = false;
        bool tried = false;
        bool sent = false;
    };
    QString prepared = text;
    // Line breaks become the Unicode line separator, which breaks a line without ending the
    // paragraph.
    prepared.replace(QChar(u'\n'), QChar(0x2028));
    const std::shared_ptr<CApiAddresses> known = m_pAddresses;
    // After a lost connection or a partner's leaving, the old thread is replaced before sending.
    // With new partners a conversation is started anyway.
    const bool reconnectFirst = (m_ConnectionLost || !m_leftUsers.empty()) && !people;
    // Shared by the work, which fills it, the continuation, which applies it, and the return value
    // at the end.
    auto outcome = std::make_shared<Outcome>();
    outcome->thread = m_ChatThread;
    const ChatServices s = m_services;
    m_sending = true;
    if (m_view)
        m_view->setReadOnly(true);
    background([this, s, people, known, reconnectFirst, prepared, outcome]() -> ChatServices::Continuation {
        // Only a conversation of its own is started again: an embedded pane has no participants.
        const auto reconnect = [&] {
            // A new window uses the partners just chosen, an existing conversation the known ones.
            // With neither, the thread stays as it is.
            const std::shared_ptr<CApiAddresses> with = people ? people : known;
            if (!with || !s.startChat)
                return false;
            outcome->thread = s.startChat(with.get());
            outcome->threadChanged = true;
            return true;
        };
        if (people)
            reconnect();
        else if (reconnectFirst)
            reconnect();
        if (outcome->thread && !prepared.isEmpty() && s.sendMessage) {
            outcome->tried = true;
            // The service answers 1 for failure; other values count as sent.
            outcome->sent = s.sendMessage(*outcome->thread, prepared) != 1;
            if (!outcome->sent) {
                // Without participants of its own (a pane) the same conversation is tried again.
                reconnect();
                if (outcome->thread)
                    outcome->sent = s.sendMessage(*outcome->thread, prepared) != 1;
            }
        }
        return [this, people, outcome] {
            sendEnded();
            // When the first start of a new window gives no thread, nothing is taken over: the
            // window remains a new one, with its address field still showing.
            if (outcome->threadChanged && (outcome->thread || !people)) {
                m_ChatThread = outcome->thread;
                m_leftUsers.clear();
            }
            if (people && outcome->thread) {
                m_pAddresses = people;
                if (m_view)
                    m_view->setAddressFieldHidden(true);
                updateCaption();
            }
            // The input is emptied only after success. If a conversation was started without a
            // message, neither branch applies.
            if (outcome->sent) {
                if (m_view)
                    m_view->setInputText(QString());
            } else if (outcome->tried && m_view) {
                // The text stays in the input.
                m_view->sendFailed();
            }
        };
    }, [this] { sendEnded(); });
    // Without a background the outcome is known here.
    return m_services.background ? true : outcome->sent;
}

bool CChatController::sendInput()
{
    return m_view && sendChatMessage(m_view->inputText());
}

bool CChatController::checkClose()
{
    // A window closed shortly before the program's end is asked again by the end: one mail only.
    if (!m_IsEmbedded && !m_saved && m_history.blockCount() > 0 && m_services.saveChat) {
        // Set before the call, so a second request arriving during saving does not save again.
        m_saved = true;
        m_services.saveChat(m_ChatThread, m_arrMessages);
    }
    // Saving does not hold up closing: the answer is the same whether or not there was something
    // to save.
    return true;
}

void CChatController::windowWillClose()
{
    // Marked at once, while the actual closing waits for the timer: the notifier skips closed
    // controllers, so a message arriving in between goes elsewhere.
    m_IsClosed = true;
    m_closeTimer.start();
}

void CChatController::closeController()
{
    // Can also be reached without windowWillClose, hence the mark again; stopping the timer
    // prevents a second run.
    m_IsClosed = true;
    m_closeTimer.stop();
    m_typingTimer.stop();
    const std::shared_ptr<CApiChatThread> thread = m_ChatThread;
    // Keeps this controller alive until the end of the call.
    std::shared_ptr<CChatController> self;
    if (m_notifier) {
        // The notifier's list may hold the last reference, and removing it below would destroy
        // this object in the middle of the call.
        for (const auto& c : m_notifier->chatControllers())
            if (c.get() == this)
                self = c;
        m_notifier->removeChatController(this);
    }
    // The thread is closed on the server only when the notifier, with this controller already
    // removed, knows no other use of it.
    if (thread && (!m_notifier || !m_notifier->chatThreadExists(*thread)) && m_services.closeThread) {
        const auto close = m_services.closeThread;
        // The controller may be gone when the server answers: the work keeps what it needs.
        if (m_services.background)
            m_services.background(
                [thread, close]() -> ChatServices::Continuation {
                    close(*thread);
                    return {};
                },
                {});
        else
            close(*thread);
    }
}

// ---- Notifier ---------------------------------------------------------------------------------------------

void CChatNotifier::addChatController(const std::shared_ptr<CChatController>& controller)
{
    if (!controller)
        return;
    // The controller needs the way back to take itself off the list when it closes.
    controller->setNotifier(this);
    m_arrChatController.push_back(controller);
}

void CChatNotifier::removeChatController(CChatController* controller)
{
    std::erase_if(m_arrChatController, [&](const auto& c) { return c.get() == controller; });
}

std::vector<std::shared_ptr<CChatController>> CChatNotifier::findChatControllers(const CApiChatThread& thread) const
{
    std::vector<std::shared_ptr<CChatController>> out;
    // Several controllers may show the same thread, and each of them gets the event. One without a
    // thread, such as a new window before its first message, matches nothing.
    for (const auto& c : m_arrChatController)
        if (!c->isClosed() && c->chatThread() && ApiChatThread::isEqual(*c->chatThread(), thread))
            out.push_back(c);
    return out;
}

// Tries three places in turn: the open controllers of the thread, a window whose partner had left,
// and a new controller from the factory. Answers 0 when the message was handed to a controller and
// -1 otherwise.
long CChatNotifier::onChatNewMessage(const std::shared_ptr<CApiChatMessage>& message,
                                     const std::shared_ptr<CApiChatThread>& thread)
{
    if (!thread)
        return -1;
    // A list of its own with shared references, so controllers may be added or removed while the
    // message is being shown.
    const auto open = findChatControllers(*thread);
    for (const auto& c : open)
        c->addMessage(message, true);
    if (!open.empty())
        return 0;
    // A live comment without an open pane is neither shown nor acknowledged.
    if (ApiChatThread::isInstantComment(*thread) || !m_factory)
        return -1;
    // A partner who left and writes again continues in the window that showed him leave.
    if (const auto sender = std::dynamic_pointer_cast<CApiLocalAddress>(message ? message->sender() : nullptr))
        for (const auto& c : m_arrChatController)
            if (!c->isClosed() && !c->isEmbedded() && c->isLeftBy(sender->userID())) {
                // The thread has to be replaced before the message is added, so that a reply goes
                // to the new conversation.
                c->continueWith(thread);
                c->addMessage(message, true);
                return 0;
            }
    const std::shared_ptr<CChatController> made = m_factory(thread);
    if (!made)
        return -1;
    // The factory may have registered the controller itself; adding it twice would show each
    // message twice.
    if (std::find(m_arrChatController.begin(), m_arrChatController.end(), made) == m_arrChatController.end())
        addChatController(made);
    made->addMessage(message, true);
    return 0;
}

long CChatNotifier::onChatDisconnectMessage(const std::shared_ptr<CApiLocalAddress>& who,
                                            const std::shared_ptr<CApiChatThread>& thread, bool)
{
    if (thread)
        for (const auto& c : findChatControllers(*thread))
            c->participantLeft(who);
    return 0;
}

long CChatNotifier::onChatConnectionLost()
{
    // The loss concerns the connection and not a single thread, so all controllers are told,
    // closed ones too.
    for (const auto& c : m_arrChatController)
        c->connectionLost();
    return 0;
}

long CChatNotifier::onChatTyping(const std::shared_ptr<CApiLocalAddress>& who,
                                 const std::shared_ptr<CApiChatThread>& thread, uint32_t intervalSeconds)
{
    if (!thread)
        return 0;
    // Typing in a conversation without an open controller is ignored; only a message opens a
    // window.
    for (const auto& c : findChatControllers(*thread))
        c->typing(who, intervalSeconds);
    return 0;
}

// The pointers are not owned: each is valid only as long as something, such as the notifier's
// list, keeps its controller.
std::vector<IChatController*> CChatSessionNotifier::getChatControllers() const
{
    std::vector<IChatController*> out;
    for (const auto& c : chatControllers())
        out.push_back(c.get());
    return out;
}
