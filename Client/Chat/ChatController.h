#pragma once
// One conversation on screen, in its own window or as the live-comment pane of the reading pane, and
// the notifier that routes the session's chat events to the controllers of their conversations. The
// controller writes received messages into its history (the server echoes the user's own messages:
// they are shown from that echo), shows the typing mark for the interval of the event plus 2 seconds,
// sends what the user types (line breaks as U+2028), reconnects and sends once more when sending
// fails, and saves a standalone conversation when its window closes.
//
// What it shows goes through IChatView, what it needs of the session through ChatServices, so that
// the window, the pane and the tests supply their own. The server calls run through the services'
// `background` (the session's worker) and finish on the GUI thread, while the controller lives.
#include "Client/AccountContacts.h"
#include "Client/Chat/ChatHistoryModel.h"
#include "QVAPI/items/ApiChat.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class CApiAddresses;

class IChatView
{
public:
    virtual ~IChatView() = default;
    virtual void showHistory(const QString& bodyHtml, bool scrollToEnd) = 0;
    virtual QString inputText() const = 0;
    virtual void setInputText(const QString& text) = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void setAddressFieldHidden(bool hidden) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // The participants typed into the address field, in a new list of the session.
    virtual std::unique_ptr<CApiAddresses> addressFieldContacts() = 0;
    // Tells the user that a message could not be sent (the text stays in the input).
    virtual void sendFailed() = 0;
};

struct ChatServices
{
    // Runs `work` off the GUI thread and then, on the GUI thread, what it returned (an empty one does
    // nothing), or `dropped` when the session changed meanwhile; unset, all runs at once on the
    // caller's thread.
    using Continuation = std::function<void()>;
    std::function<void(std::function<Continuation()> work, Continuation dropped)> background;
    std::function<int32_t()> ownUserId;
    std::function<QString(int64_t)> timeText;  // "HH:mm dd.MM.yyyy"
    std::function<QString(const char* key)> text;
    std::function<void()> playSound;
    // A new free conversation with the participants; null when none could be started.
    std::function<std::shared_ptr<CApiChatThread>(CApiAddresses*)> startChat;
    // Saves the conversation into the in-box; participants with their names.
    std::function<void(const std::shared_ptr<CApiChatThread>&, const std::vector<std::shared_ptr<CApiChatMessage>>&)>
        saveChat;
    // The conversation's participants with their names (a server call).
    std::function<std::unique_ptr<CApiAddresses>(CApiChatThread&)> participants;
    // The server's conversation operations (tests replace them); they run in `background`.
    std::function<int32_t(CApiChatThread&, const QString&)> sendMessage;
    std::function<bool(CApiChatThread&)> sendTyping;
    std::function<void(CApiChatThread&)> closeThread;
    // The pane asks the reading pane to open (internal message 104).
    std::function<void()> expandPane;
    std::function<int64_t()> now;  // seconds since 1970
};
class CChatNotifier;

class CChatController : public QObject, public IChatController
{
    Q_OBJECT
public:
    static constexpr int kTypingExtraSeconds = 2;
    static constexpr int kCloseDelayMs = 3000;
    static constexpr int64_t kTypingSignalSeconds = 5;

    CChatController(bool embedded, std::shared_ptr<CApiChatThread> thread, ChatServices services,
                    QObject* parent = nullptr);
    ~CChatController() override;

    void setView(IChatView* view);
    void setNotifier(CChatNotifier* notifier) { m_notifier = notifier; }
    bool isEmbedded() const { return m_IsEmbedded; }
    bool isClosed() const { return m_IsClosed; }
    std::shared_ptr<CApiChatThread> chatThread() const { return m_ChatThread; }
    void setChatThread(std::shared_ptr<CApiChatThread> thread) { m_ChatThread = std::move(thread); }
    const ChatHistoryModel& history() const { return m_history; }
    const std::vector<std::shared_ptr<CApiChatMessage>>& messages() const { return m_arrMessages; }
    void setParticipants(std::unique_ptr<CApiAddresses> addresses);
    // Reads the conversation's participants in the background and shows them in the caption.
    void loadParticipants();
    // A send (with the start of its conversation) is under way; the input is read-only meanwhile.
    bool isSending() const { return m_sending; }

    void loadMessages(const std::vector<std::shared_ptr<CApiChatMessage>>& messages);
    void addMessage(const std::shared_ptr<CApiChatMessage>& message, bool withSound);
    void typing(const std::shared_ptr<CApiLocalAddress>& who, uint32_t intervalSeconds);
    void connectionLost() { m_ConnectionLost = true; }
    // A participant left the conversation (closed it or ended the program): the history says so, and
    // the next message starts the conversation again with the same participants, so that it reaches
    // whoever left once he is back.
    void participantLeft(const std::shared_ptr<CApiLocalAddress>& who);
    // Whether the user left this conversation; a new conversation of his then continues this window.
    bool isLeftBy(int32_t userId) const;
    // A new conversation of a participant who left continues in this window.
    void continueWith(std::shared_ptr<CApiChatThread> thread);
    void denyAccess();
    // The input changed: a typing signal at most every 5 seconds.
    void textDidChange();
    // Sends the text; false when nothing was sent. In the background the result is true once the send
    // is under way: the input is emptied when it went out, kept with a word to the user when not.
    bool sendChatMessage(const QString& text);
    // The user pressed Return: the whole input is sent.
    bool sendInput();
    // The window is closing: saves a standalone conversation that showed messages, closes 3 s later.
    void windowWillClose();
    QTimer& typingTimer() { return m_typingTimer; }
    QTimer& closeTimer() { return m_closeTimer; }

    // IChatController: saves a standalone conversation that showed messages, once.
    bool checkClose() override;
    void closeController() override;

private:
    void refresh(bool scrollToEnd);
    void updateCaption();
    // Runs the work in the background, its continuation only while this controller lives.
    void background(std::function<ChatServices::Continuation()> work, ChatServices::Continuation dropped = {});
    void sendEnded();

    bool m_IsEmbedded;
    std::shared_ptr<CApiChatThread> m_ChatThread;
    ChatServices m_services;
    IChatView* m_view = nullptr;
    CChatNotifier* m_notifier = nullptr;
    ChatHistoryModel m_history;
    std::vector<std::shared_ptr<CApiChatMessage>> m_arrMessages;
    std::shared_ptr<CApiAddresses> m_pAddresses;
    bool m_ConnectionLost = false;
    std::vector<int32_t> m_leftUsers;
    bool m_IsClosed = false;
    bool m_sending = false;
    bool m_denied = false;
    bool m_saved = false;
    int64_t m_LastInput = 0;
    QTimer m_typingTimer;
    QTimer m_closeTimer;
};

// The receiver of the session's chat events.
class CChatNotifier : public IApiChatNotification
{
public:
    // Makes the window of a free chat that nobody shows yet; null when none can be made.
    using WindowFactory = std::function<std::shared_ptr<CChatController>(const std::shared_ptr<CApiChatThread>&)>;
    explicit CChatNotifier(WindowFactory factory = {}) : m_factory(std::move(factory)) {}

    void addChatController(const std::shared_ptr<CChatController>& controller);
    void removeChatController(CChatController* controller);
    // Open controllers of the conversation.
    std::vector<std::shared_ptr<CChatController>> findChatControllers(const CApiChatThread& thread) const;
    bool chatThreadExists(const CApiChatThread& thread) const { return !findChatControllers(thread).empty(); }
    std::vector<std::shared_ptr<CChatController>> chatControllers() const { return m_arrChatController; }

    long onChatNewMessage(const std::shared_ptr<CApiChatMessage>& message,
                          const std::shared_ptr<CApiChatThread>& thread) override;
    // The open controllers of the conversation say that the participant left.
    long onChatDisconnectMessage(const std::shared_ptr<CApiLocalAddress>& who, const std::shared_ptr<CApiChatThread>& thread,
                                 bool) override;
    long onChatAttendingMessage(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&,
                                bool) override
    {
        return 0;
    }
    long onChatConnectionLost() override;
    long onChatTyping(const std::shared_ptr<CApiLocalAddress>& who, const std::shared_ptr<CApiChatThread>& thread,
                      uint32_t intervalSeconds) override;

private:
    WindowFactory m_factory;
    std::vector<std::shared_ptr<CChatController>> m_arrChatController;
};

// The session's chat receiver: the notifier as the account knows it. The account registers it with
// the connection; the program's end asks its controllers whether they may close.
class CChatSessionNotifier : public IChatNotifier, public CChatNotifier
{
public:
    using CChatNotifier::CChatNotifier;
    // Chat events reach the notifier through the connection's chat handle, not through this.
    bool notificationProc(const uint8_t*) override { return true; }
    std::vector<IChatController*> getChatControllers() const override;
};
