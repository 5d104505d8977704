#pragma once
// The client's half of chat: the receiver of the server's chat events (event 43 blocks, and a block
// with code 20 on a lost connection), the rebuilding of messages that arrive in several parts, the
// stored history of a commented mail (binary property 3511) and the operations on a conversation.
//
// Event blocks arrive on the connection thread; the chat handle copies each and works on it on the
// main thread, where its receiver is called.
#include "QVAPI/connection/ApiNotification.h"
#include "QVAPI/items/RemoteChat.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CApiAccount;
class CApiAddresses;
class CApiLocalAddress;
class CApiMailItem;

namespace ChatEvent {
inline constexpr size_t kBlockSize = 592;
inline constexpr uint32_t kCodeChat = 43, kCodeConnectionLost = 20;
inline constexpr size_t kCode = 0, kFlags = 4, kType = 5, kId = 6, kSender = 10, kConversation = 14, kTime = 18,
                        kText = 28, kTextEnd = 426, kJob = 427;
inline constexpr size_t kTextBytes = 398;
inline constexpr uint8_t kMore = 0x01, kConnect = 0x02, kTextType2 = 0x04;
inline constexpr uint8_t kDisconnect = 2, kMessage = 3, kAttending = 6, kTyping = 7;
inline constexpr uint32_t kHistoryProperty = 3511;
inline constexpr size_t kHistoryHeader = 31;
// A part waits this long for the rest of its message.
inline constexpr std::chrono::seconds kPendingLifetime{60};
}  // namespace ChatEvent

// Seconds since 1970 of a count of 100-nanosecond steps since 1601, truncated toward zero.
int64_t ChatFileTimeToSeconds(int64_t fileTime);

// One stored or received message.
struct ChatMessageData
{
    uint32_t messageID = 0;
    uint32_t conversationID = 0;
    uint32_t jobID = 0;
    uint32_t senderID = 0;
    int64_t sendTime = 0;  // seconds since 1970
    int textType = 1;
    QString text;
};

// The stored history of a commented mail: participant ids and the complete records before the first
// damaged one. Data too short for its participant list yields nothing at all.
struct ChatHistory
{
    std::vector<uint32_t> participants;
    std::vector<ChatMessageData> messages;
};
ChatHistory ParseChatHistory(const QByteArray& data);

// The receiver of chat events (the chat notifier of the client). Called on the main thread.
class IApiChatNotification
{
public:
    virtual ~IApiChatNotification() = default;
    // 0 when the message was taken (it is then acknowledged unless it is the user's own).
    virtual long onChatNewMessage(const std::shared_ptr<CApiChatMessage>& message,
                                  const std::shared_ptr<CApiChatThread>& thread) = 0;
    virtual long onChatDisconnectMessage(const std::shared_ptr<CApiLocalAddress>& who,
                                         const std::shared_ptr<CApiChatThread>& thread, bool disconnect) = 0;
    virtual long onChatAttendingMessage(const std::shared_ptr<CApiLocalAddress>& who,
                                        const std::shared_ptr<CApiChatThread>& thread, bool connect) = 0;
    virtual long onChatConnectionLost() = 0;
    virtual long onChatTyping(const std::shared_ptr<CApiLocalAddress>& who, const std::shared_ptr<CApiChatThread>& thread,
                              uint32_t intervalSeconds) = 0;
};

// The chat target of one connection.
class QThreadPool;

class CApiChatHandle : public IApiNotification, public std::enable_shared_from_this<CApiChatHandle>
{
public:
    using Clock = std::chrono::steady_clock;
    // How a copied block reaches the main thread; the default queues it on the application's thread.
    using Poster = std::function<void(std::function<void()>)>;

    CApiChatHandle(const std::shared_ptr<CApiAccount>& account, IApiChatNotification* notifier);
    ~CApiChatHandle() override;

    // Connection thread: copies the block, has the users it names looked up on the chat lane (a
    // thread of its own) and then hands the copy to the main thread. On the main thread itself it
    // does nothing. Always true.
    bool notificationProc(const uint8_t* data) override;
    // Main thread: one copied block.
    void process(const QByteArray& block);

    void setNotifier(IApiChatNotification* notifier);
    IApiChatNotification* notifier() const;
    void setAccount(const std::shared_ptr<CApiAccount>& account);
    std::shared_ptr<CApiAccount> account() const;
    void setPoster(Poster poster) { m_poster = std::move(poster); }
    void setClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }

    // Messages whose last part has not come yet.
    size_t pendingCount() const;

protected:
    // The server's user with the id, or null.
    virtual std::shared_ptr<CApiLocalAddress> findUser(uint32_t userId);
    // The logged-on user's id; 0 when nobody is logged on.
    virtual uint32_t ownUserID();
    virtual void acknowledge(const std::shared_ptr<CApiChatThread>& thread, const CApiChatMessage& message);

private:
    struct Pending
    {
        uint32_t messageID = 0;
        QByteArray bytes;
        Clock::time_point lastPart;
    };
    void processMessage(const uint8_t* block);
    void processParticipant(const uint8_t* block, uint8_t type);
    std::shared_ptr<CApiChatThread> newThread(int32_t conversation, int32_t jobId);
    // The chat lane: looks up the users a block names, so that the main thread finds them read.
    void prefetchUsers(const QByteArray& block);
    static QThreadPool& chatLane();

    mutable std::mutex m_lock;
    IApiChatNotification* m_pNotifier = nullptr;
    std::weak_ptr<CApiAccount> m_pAccount;
    std::vector<Pending> m_pending;
    Poster m_poster;
    std::function<Clock::time_point()> m_clock;
};

// Entry points of chat.
namespace CApiChatManager {
// A new conversation with the participants, on the mail item or the thread's job, or a free one.
std::shared_ptr<CApiChatThread> createChat(const std::shared_ptr<CApiAccount>& account, CApiAddresses* participants,
                                           const CApiChatContext& context);
// Makes the connection's chat target for the receiver, or drops it for null. Without a connection
// nothing changes.
uint32_t registerNotifier(const std::shared_ptr<CApiAccount>& account, IApiChatNotification* notifier);
// The stored history of the mail: its participants (those known as users of the server) into
// `addresses` and its messages into `messages`, in stored order.
uint32_t getHistory(const std::shared_ptr<CApiMailItem>& item, CApiAddresses* addresses,
                    std::vector<std::shared_ptr<CApiChatMessage>>& messages);
}  // namespace CApiChatManager

// Operations on a conversation; a thread without account or conversation sends nothing.
namespace ApiChatThread {
void closeThread(CApiChatThread& thread);
// 0 when sent, 1 on failure.
int32_t sendMessage(CApiChatThread& thread, const QString& text, int32_t textType, int32_t* outID);
bool sendTyping(CApiChatThread& thread, int32_t value);
void acknowledge(CApiChatThread& thread, const CApiChatMessage& message);
// The participants known as users of the server, in a new list of the account.
std::unique_ptr<CApiAddresses> getParticipants(CApiChatThread& thread);
bool isEqual(const CApiChatThread& a, const CApiChatThread& b);
inline bool isInstantComment(const CApiChatThread& thread) { return thread.jobID() != 0; }
std::shared_ptr<CApiMessageItem> getTopicRetained(CApiChatThread& thread);
}  // namespace ApiChatThread
