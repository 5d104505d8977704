#pragma once
// Remote calls of chat conversations (`What` 202, the operation in `FuncNr`): starting a conversation
// with its participants, linking it to an item (its topic), messages in UTF-8 chunks, acknowledgements,
// the participant list, typing state. The server names a conversation by a 32-bit number carried in
// the request's `GID`.
//
// Without a request handle every call returns at once without traffic.
#include <QString>
#include "QVAPI/connection/Operations.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>

class CApiAccount;
class CApiAddresses;
class CApiBaseObject;
class CApiHandle;
class CApiMailItem;
class CApiMessageItem;
class CUIntArray;

// One conversation as the server numbers it, and the job id of the item it is linked to.
class CApiChatThread
{
public:
    CApiChatThread() = default;

    std::shared_ptr<CApiAccount> account() const
    {
        std::lock_guard g(m_lock);
        return m_pAccount;
    }
    void setAccount(const std::shared_ptr<CApiAccount>& account)
    {
        std::lock_guard g(m_lock);
        m_pAccount = account;
    }
    int32_t conversation() const { return m_conversation; }
    void setConversation(int32_t conversation) { m_conversation = conversation; }
    int32_t jobID() const { return m_jobID; }
    void setJobID(int32_t jobID) { m_jobID = jobID; }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<CApiAccount> m_pAccount;
    int32_t m_conversation = 0;
    int32_t m_jobID = 0;
};

// One chat message: the server's message id and its sender (a CApiAddress for a user of the server).
class CApiChatMessage
{
public:
    uint32_t messageID() const { return m_messageID; }
    void setMessageID(uint32_t id) { m_messageID = id; }
    uint32_t conversationID() const { return m_conversationID; }
    void setConversationID(uint32_t id) { m_conversationID = id; }
    uint32_t jobID() const { return m_jobID; }
    void setJobID(uint32_t id) { m_jobID = id; }
    uint32_t senderID() const { return m_senderID; }
    void setSenderID(uint32_t id) { m_senderID = id; }
    // Seconds since 1970.
    int64_t sendTime() const { return m_sendTime; }
    void setSendTime(int64_t seconds) { m_sendTime = seconds; }
    int textType() const { return m_textType; }
    void setTextType(int type) { m_textType = type; }
    QString messageText() const { return m_text; }
    void setMessageText(const QString& text) { m_text = text.isNull() ? QStringLiteral("") : text; }
    std::shared_ptr<CApiBaseObject> sender() const
    {
        std::lock_guard g(m_lock);
        return m_pSender;
    }
    void setSender(const std::shared_ptr<CApiBaseObject>& sender)
    {
        std::lock_guard g(m_lock);
        m_pSender = sender;
    }

private:
    mutable std::mutex m_lock;
    uint32_t m_messageID = 0;
    uint32_t m_conversationID = 0;
    uint32_t m_jobID = 0;
    uint32_t m_senderID = 0;
    int64_t m_sendTime = 0;
    int m_textType = 1;
    QString m_text = QStringLiteral("");
    std::shared_ptr<CApiBaseObject> m_pSender;
};

// What a conversation is started from: nothing, a conversation (its linked job) or a mail item.
using CApiChatContext = std::variant<std::monostate, std::shared_ptr<CApiChatThread>, std::shared_ptr<CApiMailItem>>;

// Sub-operations of `What` 202.
enum : uint16_t {
    CHAT_START = 1,
    CHAT_CLOSE = 2,
    CHAT_MESSAGE = 3,
    CHAT_ACKNOWLEDGE = 4,
    CHAT_PARTICIPANTS = 5,
    CHAT_TYPING = 7,
    CHAT_LINK = 9,
    CHAT_TOPIC = 10,
    CHAT_CHECK_TOPIC = 11,
};

inline constexpr uint16_t kChatWhat = op::Chat;
inline constexpr uint32_t kChatIdsPerPacket = 99;
inline constexpr uint32_t kChatBytesPerPacket = 398;

// Wire layout of the chat requests and replies (offsets in the data area).
namespace ChatWire {
inline constexpr size_t kFlags = 0;
inline constexpr size_t kIdCount = 2, kIds = 3, kJobId = 399;
inline constexpr size_t kMessageId = 2, kTextCount = 22, kText = 24;
inline constexpr size_t kAckSender = 6, kAckTime = 14;
inline constexpr size_t kTypingState = 10;
inline constexpr size_t kLinkRecord = 2, kLinkPath = 6;
inline constexpr size_t kCheckPath = 2;
inline constexpr size_t kPathMax = 259;  // DOS path bytes before the NUL
inline constexpr uint8_t kMore = 0x01;   // more ids or text bytes follow in a further packet
inline constexpr uint8_t kTextType2 = 0x04;
}  // namespace ChatWire

// Starts a conversation with the participants' user ids (99 a packet) and links it to the context's
// item. 0 with the new conversation in `thread` (owned by the caller), 1 on failure (no thread).
int32_t SLChat_Start(CApiAccount* account, CApiAddresses* participants, const CApiChatContext& context,
                     std::shared_ptr<CApiChatThread>* thread);
void SLChat_Close(CApiAccount* account, int32_t conversation);
// Sends the text as UTF-8 in packets of at most 398 bytes that share the server's message id.
// 0 with the id in `messageId`, 1 on failure; an empty text sends nothing and gives 0 with id 0.
int32_t SLChat_SendMessage(CApiAccount* account, int32_t conversation, const QString& text, int32_t textType,
                           int32_t* messageId);
void SLChat_Acknowledge(CApiAccount* account, int32_t conversation, const CApiChatMessage* message);
// Appends the conversation's participant ids to `ids`, page by page.
void SLChat_Participants(CApiAccount* account, int32_t conversation, CUIntArray* ids);
// `sent` is 1 when the exchange succeeded. 1 without a handle, else 0.
int32_t SLChat_SendTyping(CApiAccount* account, int32_t conversation, int32_t state, int8_t* sent);
// The item the conversation is linked to, or null.
std::shared_ptr<CApiMessageItem> SLChat_GetTopicRetained(CApiAccount* account, int32_t conversation);
// The server's `Status` for the topic path; 0 without a handle, for a path that does not convert or
// when the exchange fails.
uint16_t SLCheckChatTopic(CApiHandle* handle, const QString& topicPath);
