#pragma once
// What the history view of a chat shows, kept as blocks from which its body is written: one block per
// run of messages of one sender (a message continues the last block when the same user wrote it at
// most 299 seconds later), the typing mark, and the text of a read-only conversation. The embedded
// live-comment pane shows the newest block on top with a line under every later block; the chat
// window shows them in order.
#include "Client/Chat/ChatText.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class ChatHistoryModel
{
public:
    explicit ChatHistoryModel(bool embedded) : m_embedded(embedded) {}

    struct Message
    {
        uint32_t messageId = 0;
        int64_t sendTime = 0;
        bool senderKnown = false;  // a user of the server; other messages are not shown
        int32_t senderUserId = 0;
        QString name;
        QString address;
        QString text;      // plain
        QString timeText;  // as shown under the block
    };
    // False when the message is not shown (a duplicate or an unknown sender). Removes the typing mark.
    bool append(const Message& message);
    // Shows or replaces the typing mark.
    void setTyping(const QString& address, const QString& name, const QString& text);
    void removeTyping();
    bool hasTyping() const { return m_typing.has_value(); }
    // Replaces all that is shown with the read-only text.
    void denyAccess(const QString& text);
    // A line of the conversation's own (a participant left); the next message starts a new block.
    void appendNotice(const QString& text);

    // Blocks written (continued ones are not counted).
    uint32_t blockCount() const { return m_blockCount; }
    const std::vector<ChatText::Shown>& shown() const { return m_shown; }
    // The body's HTML.
    QString bodyHtml() const;

private:
    struct Block
    {
        QString key;  // of the block's last message
        QString address;
        QString name;
        QString html;  // first text, then continuations
        QString timeText;
        bool separated = false;
        bool notice = false;  // `html` is the notice's text, escaped
    };
    bool m_embedded;
    std::vector<Block> m_blocks;  // in the order written
    std::vector<ChatText::Shown> m_shown;
    uint32_t m_blockCount = 0;
    struct Typing
    {
        QString address, name, text;
    };
    std::optional<Typing> m_typing;
    std::optional<QString> m_denied;
};
