#pragma once
// The server's chat conversations (What 202): participants, messages joined from their packets,
// acknowledgements, typing states and the item each conversation is linked to. Kept for the
// whole run of the server so that tests can read what arrived.
#include <QByteArray>
#include <QString>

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
    std::map<int32_t, int64_t> acknowledged;  // user id → the time the user sent
};

struct DevChatConversation
{
    int32_t id = 0;
    std::vector<int32_t> participants;  // in the order they were added; the starter first
    uint32_t jobId = 0;
    bool moreParticipants = false;  // the last start packet announced more ids
    int32_t topicRecord = -1;
    QString topicArchive;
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
