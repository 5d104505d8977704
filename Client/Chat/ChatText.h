#pragma once
// The HTML of chat: message blocks and the typing mark of the history view, and the saved
// conversation (a mail made from the "TeamChat" template). Every text placed into HTML is escaped,
// every address placed into a URL percent-encoded.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ChatText {

// The id of a shown message: its message id and send time.
QString messageKey(uint32_t messageId, int64_t sendTime);

// One message as the history holds it.
struct Shown
{
    uint32_t messageId = 0;
    int64_t sendTime = 0;
    int32_t senderUserId = 0;
    bool senderKnown = false;  // the sender is a user of the server
};

enum class Placement { Duplicate, Continue, NewBlock };
// Where the next message goes: nowhere when the same id and time are shown already; into the last
// block when the last message has the same known sender and came at most 299 seconds before (or
// after) it; else into a new block.
Placement place(const std::vector<Shown>& shown, const Shown& next);

// A message block of the history (the embedded pane's or the standalone window's form).
QString blockHtml(bool embedded, const QString& key, const QString& address, const QString& name,
                  const QString& htmlText, const QString& timeText);
// A further message of a block.
QString continuationHtml(const QString& htmlText);
// The line between blocks of the embedded pane.
QString separatorHtml();
// The typing mark, with the element id "typing_id".
QString typingHtml(bool embedded, const QString& address, const QString& name, const QString& text);
// The text of a read-only conversation.
QString limitedAccessHtml(const QString& text);
// Plain text made HTML: escaped, line breaks (also U+2028) as "<br>".
QString plainToHtml(const QString& text);

// Replaces the "##NAME##" placeholders of a template from left to right; `value` gets the upper-case
// name and answers the replacement, nothing for an unknown name (which is then dropped). "###" keeps
// its first "#"; a "##" without its closing pair ends the expansion with the rest copied.
QString expandTemplate(const QString& text, const std::function<std::optional<QString>(const QString&)>& value);

// One message of a saved conversation.
struct Saved
{
    QString name;
    int32_t senderUserId = 0;
    bool senderIsAddress = false;
    QString text;  // plain
    int64_t sendTime = 0;
};
// The conversation body: groups of one sender's messages at most 300 seconds apart, each with the
// time of its last message (formatted by `hhmm`), "<hr>" between groups.
QString conversationHtml(const std::vector<Saved>& messages, const std::function<QString(int64_t)>& hhmm);

struct Participant
{
    int32_t userId = 0;
    QString name;
};
// The saved conversation's subject: "chatWith" and the other participants' names; with three or more
// participants only the first other name and " (andOthers)".
QString subject(const QString& chatWith, const QString& andOthers, const std::vector<Participant>& participants,
                int32_t ownUserId);

}  // namespace ChatText
