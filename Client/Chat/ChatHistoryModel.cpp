/*
 * Turns a chat's messages, notices and typing mark into the HTML body of the history view. An
 * accepted message is filed twice: as text in m_blocks, from which bodyHtml writes the page afresh
 * on every call, and as an entry in m_shown, against which ChatText::place judges the next
 * message. Nothing here refreshes a view, so a change shows only once bodyHtml is asked again.
 */
#include "Client/Chat/ChatHistoryModel.h"

#include <QStringList>

#include <algorithm>

bool ChatHistoryModel::append(const Message& m)
{
    const ChatText::Shown next{m.messageId, m.sendTime, m.senderUserId, m.senderKnown};
    const ChatText::Placement placement = ChatText::place(m_shown, next);
    // A duplicate leaves before the typing mark is touched, while a message of an unknown sender
    // still clears it.
    if (placement == ChatText::Placement::Duplicate)
        return false;
    removeTyping();
    if (!m.senderKnown)
        return false;
    const QString key = ChatText::messageKey(m.messageId, m.sendTime);
    const QString html = ChatText::plainToHtml(m.text);
    // A notice enters m_blocks but not m_shown, so place can answer Continue right after one; the
    // notice test keeps the text from being glued onto it.
    if (placement == ChatText::Placement::Continue && !m_blocks.empty() && !m_blocks.back().notice) {
        Block& last = m_blocks.back();
        last.html += ChatText::continuationHtml(html);
        last.key = key;
        last.timeText = m.timeText;
    } else {
        m_blocks.push_back({key, m.address, m.name, html, m.timeText, m_embedded && m_blockCount > 0});
        ++m_blockCount;
    }
    m_shown.push_back(next);
    return true;
}

void ChatHistoryModel::setTyping(const QString& address, const QString& name, const QString& text)
{
    m_typing = Typing{address, name, text};
}

void ChatHistoryModel::removeTyping()
{
    m_typing.reset();
}

void ChatHistoryModel::appendNotice(const QString& text)
{
    Block b;
    b.html = text.toHtmlEscaped();
    b.notice = true;
    m_blocks.push_back(b);
}

void ChatHistoryModel::denyAccess(const QString& text)
{
    m_denied = text;
}

QString ChatHistoryModel::bodyHtml() const
{
    if (m_denied)
        return ChatText::limitedAccessHtml(*m_denied);
    QStringList parts;
    for (const Block& b : m_blocks) {
        if (b.notice) {
            parts << QStringLiteral("<div class=notice style=\"COLOR: #808080; FONT: 8pt Lucida Grande; PADDING: 4px 5px\">%1</div>")
                         .arg(b.html);
            continue;
        }
        QString html = ChatText::blockHtml(m_embedded, b.key, b.address, b.name, b.html, b.timeText);
        if (b.separated)
            html += ChatText::separatorHtml();
        parts << html;
    }
    // Each line was added after its own block, so blocks 1, 2, 3 come out as 3, line, 2, line, 1.
    if (m_embedded)
        std::reverse(parts.begin(), parts.end());
    if (m_typing) {
        const QString mark = ChatText::typingHtml(m_embedded, m_typing->address, m_typing->name, m_typing->text);
        if (m_embedded)
            parts.prepend(mark);
        else
            parts.append(mark);
    }
    return parts.join(QString());
}
