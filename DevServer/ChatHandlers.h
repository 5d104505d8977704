#pragma once
// The server's chat conversations (What 202): participants, messages joined from their packets,
// acknowledgements, typing states and the item each conversation is linked to. Kept for the
// whole run of the server so that tests can read what arrived.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

struct DevChatMessage
{
    uint32_t id = 0;
    int32_t sender = 0;
    QByteArray text;        // UTF-8, joined from every packet that named the id
    bool textType2 = false;
    bool complete = false;  // the last packet came without the continuation bit
    bool pushed = false;    // the participants were sent the message
    int64_t sentAt = 0;     // seconds since 1970, when its first packet came
    // A full last packet without the continuation bit may still be followed by a lone byte: the
    // message waits until then for a continuation before it goes out.
    std::optional<std::chrono::steady_clock::time_point> heldUntil;
    std::map<int32_t, int64_t> acknowledged;  // user id → the time the user sent
    // Participants who were not logged on when the message went out: each gets it once he is back
    // (with the moment he was first seen back; his client listens for chat a little after its logon).
    std::map<int32_t, std::optional<std::chrono::steady_clock::time_point>> waitingFor;
};

struct DevChatConversation
{
    int32_t id = 0;
    std::vector<int32_t> participants;  // in the order they were added; the starter first
    uint32_t jobId = 0;
    bool moreParticipants = false;  // the last start packet announced more ids
    int32_t topicRecord = -1;
    QString topicArchive;
    // Every record linked to the conversation (each participant links its own copy of a commented
    // mail): each gets the live comments in its history property.
    std::vector<std::pair<QString, int32_t>> linkedRecords;
    std::map<int32_t, uint32_t> typing;  // user id → state
    std::vector<DevChatMessage> messages;
};

class DevChats
{
public:
    static constexpr size_t kMaxMessageBytes = 64 * 1024;  // a stray continuation cannot grow a text without end

    // A copy of the conversation as it stands.
    std::optional<DevChatConversation> conversation(int32_t id) const;

    // Used by the handlers, under the lock.
    mutable std::mutex lock;
    std::map<int32_t, DevChatConversation> conversations;
    int32_t nextConversation = 1;
    uint32_t nextMessage = 1;
};

class DevServer;
// Sends the messages whose wait for a continuation is over, and those a participant missed while he
// was away once he is back; the server calls it now and then.
void pushHeldChatMessages(DevServer& server);

// Chat event blocks and history records, as the server sends and stores them.
namespace DevChatWire {
inline constexpr uint32_t kEventCode = 43;
inline constexpr uint8_t kDisconnect = 2, kMessage = 3, kTyping = 7;
inline constexpr size_t kTextBytes = 398;
inline constexpr uint32_t kHistoryProperty = 3511;
inline constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;
// The text split into parts of at most 398 bytes, never inside a character.
std::vector<QByteArray> splitText(const QByteArray& utf8);
// A history record for a message.
QByteArray historyRecord(uint32_t messageId, int32_t conversation, uint32_t jobId, int32_t sender, uint8_t textType,
                         int64_t fileTime, const QByteArray& text);
// The history with its participant list replaced and the record appended.
QByteArray appendHistory(const QByteArray& history, const std::vector<int32_t>& participants, const QByteArray& record);
}  // namespace DevChatWire
