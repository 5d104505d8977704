/*
 * Builds chat HTML as plain strings, without touching a view or the server. For the live history,
 * place() decides whether a message is dropped, joined or given a new block, and blockHtml() or
 * continuationHtml() then makes the matching markup. For a saved chat, conversationHtml() groups
 * the messages, while expandTemplate() puts such pieces into a template through a callback. Nearly
 * all markup with arguments goes through fill(), which inserts them unchanged, so escaping has to
 * happen before that call.
 */
#include "Client/Chat/ChatText.h"

#include <QUrl>

namespace ChatText {

namespace {

// Both limits are inclusive and they differ by one second: two messages exactly 300 seconds apart
// start a new block in the history but still share a group in the saved conversation.
constexpr int64_t kBlockJoinSeconds = 299;
constexpr int64_t kGroupJoinSeconds = 300;

// The placeholders are numbered for fill(), and %1, the message key, appears three times to give
// the row, text and time elements related ids. The percent signs in the widths are followed by a
// quote and not by a digit, so fill() copies them as they are.
const char kEmbeddedBlock[] =
    R"(<TABLE style="PADDING-RIGHT=0; FONT: 8pt Lucida Grande ;background-color: #FFFFE5;" id=msg_%1 width="100%" cols=2><TBODY><TR><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px; PADDING-TOP: 4px" vAlign=top width="1%"><IMG border=0 src="qvasync:AddressImage?email=%2"></TD><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px"><div style="PADDING-BOTTOM: 3px"><B>%3</B></div><div id=text_%1 style="word-wrap:break-word; width:225px; line-height:140%">%4</div><div id=time_%1 style="COLOR: #808080; PADDING-TOP: 3px">%5</div></TD></TR></TBODY></TABLE>)";
// Takes the same five arguments in the same order as the embedded form, which lets blockHtml()
// swap one for the other.
const char kStandaloneBlock[] =
    R"(<TABLE id=msg_%1 bgcolor=#ececec cols=2 width=100% style="FONT: 8pt Lucida Grande; BORDER-BOTTOM: #f9f9f9 2px solid; BORDER-LEFT: #f9f9f9 2px solid; BORDER-RIGHT: #f9f9f9 2px solid;"><TBODY><TR><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px; PADDING-TOP: 4px" vAlign=top width="1%"><IMG border=0 src="qvasync:AddressImage?email=%2"></TD><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px"><div style="PADDING-BOTTOM: 3px"><B>%3</B></div><div id=text_%1 style="word-wrap:break-word; width:225px; line-height:140%">%4</div><div id=time_%1 style="COLOR: #808080; PADDING-TOP: 3px">%5</div></TD></TR></TBODY></TABLE>)";
const char kContinuation[] = R"(<div style="word-wrap:break-word; width:225px; padding-top:3px; line-height:140%">%1</div>)";
const char kSeparator[] = R"(<div style="BORDER-BOTTOM: #dedede 2px solid; width=1000px; font-size:1px"></div>)";
const char kEmbeddedTyping[] =
    R"(<span id=typing_id><TABLE style="PADDING-RIGHT=0; FONT: 8pt Lucida Grande" id=msg_typing width="100%" cols=2><TBODY><TR><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px; PADDING-TOP: 4px" vAlign=top width="1%"><IMG border=0 src="qvasync:AddressImage?email=%1"></TD><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px"><div style="PADDING-BOTTOM: 3px"><B>%2</B></div><div id=text_typing style="COLOR: #808080; line-height:140%">%3</div><div id=time_typing style="COLOR: #808080; PADDING-TOP: 3px">&nbsp;</div></TD></TR></TBODY></TABLE><div style="BORDER-BOTTOM: #dedede 2px solid; width=1000px; font-size:1px"></div></span>)";
const char kStandaloneTyping[] =
    R"(<TABLE id=typing_id bgcolor=#ececec cols=2 width=100% style="FONT: 8pt Lucida Grande; BORDER-BOTTOM: #f9f9f9 2px solid; BORDER-LEFT: #f9f9f9 2px solid; BORDER-RIGHT: #f9f9f9 2px solid;"><TBODY><TR><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px; PADDING-TOP: 4px" vAlign=top width="1%"><IMG border=0 src="qvasync:AddressImage?email=%1"></TD><TD style="PADDING-BOTTOM: 0px; PADDING-LEFT: 5px"><div style="PADDING-BOTTOM: 3px"><B>%2</B></div><div id=text_typing style="COLOR: #808080; line-height:140%">%3</div><div id=time_typing style="COLOR: #808080; PADDING-TOP: 3px">&nbsp;</div></TD></TR></TBODY></TABLE>)";

QString urlValue(const QString& address)
{
    // Percent-encoding comes first, so characters with a meaning in a URL cannot end the value
    // early: "a&b" becomes "a%26b". Escaping afterwards guards the surrounding HTML attribute.
    return QString::fromLatin1(QUrl::toPercentEncoding(address)).toHtmlEscaped();
}

// QString::arg would read "%1" inside an earlier argument: the pieces are put in one pass.
QString fill(const char* format, const QStringList& args)
{
    const QString f = QString::fromUtf8(format);
    QString out;
    out.reserve(f.size() + 256);
    // Scans the format only, never the inserted text: "%1%2" with the arguments "%2" and "x" gives
    // "%2x". A placeholder is a single digit from 1 to 9, so "%12" means argument 1 followed by a
    // "2". A number beyond the argument list stays in the output as written.
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == QLatin1Char('%') && i + 1 < f.size() && f[i + 1].isDigit() && f[i + 1] != QLatin1Char('0')) {
            const int n = f[i + 1].digitValue();
            if (n <= args.size()) {
                out += args[n - 1];
                ++i;
                continue;
            }
        }
        out += f[i];
    }
    return out;
}

}  // namespace

QString messageKey(uint32_t messageId, int64_t sendTime)
{
    return QStringLiteral("%1-%2").arg(messageId).arg(sendTime);
}

Placement place(const std::vector<Shown>& shown, const Shown& next)
{
    // The whole history is searched for a duplicate, not just its end, because a message can be
    // delivered again after others have followed it. This has to come before the join test, or a
    // repeated last message would be appended to its own block.
    for (const Shown& s : shown)
        if (s.messageId == next.messageId && s.sendTime == next.sendTime)
            return Placement::Duplicate;
    if (shown.empty())
        return Placement::NewBlock;
    const Shown& last = shown.back();
    // With the last message at 1000, one at 1299 continues the block and one at 1300 opens a new
    // one. The difference is signed, so a message stamped 900 gives -100 and joins as well. Both
    // senders must be known, since the user id of an unknown sender says nothing about who wrote.
    if (last.senderKnown && next.senderKnown && last.senderUserId == next.senderUserId
        && next.sendTime - last.sendTime <= kBlockJoinSeconds)
        return Placement::Continue;
    return Placement::NewBlock;
}

QString blockHtml(bool embedded, const QString& key, const QString& address, const QString& name,
                  const QString& htmlText, const QString& timeText)
{
    // htmlText goes in as it stands and must already be HTML, for instance from plainToHtml(); the
    // other values are escaped or encoded here. The order of the list has to match the numbers in
    // both block formats.
    return fill(embedded ? kEmbeddedBlock : kStandaloneBlock,
                {key.toHtmlEscaped(), urlValue(address), name.toHtmlEscaped(), htmlText, timeText.toHtmlEscaped()});
}

QString continuationHtml(const QString& htmlText)
{
    return fill(kContinuation, {htmlText});
}

QString separatorHtml()
{
    return QString::fromUtf8(kSeparator);
}

QString typingHtml(bool embedded, const QString& address, const QString& name, const QString& text)
{
    return fill(embedded ? kEmbeddedTyping : kStandaloneTyping,
                {urlValue(address), name.toHtmlEscaped(), text.trimmed().toHtmlEscaped()});
}

QString limitedAccessHtml(const QString& text)
{
    return fill(R"(<div style="color=#808080">%1</div>)", {text.toHtmlEscaped()});
}

QString plainToHtml(const QString& text)
{
    // Escaping must precede the line breaks, otherwise the "<br>" tags would be escaped too. The
    // pair "\r\n" is replaced before its single characters, so "a\r\nb" gives one break and not
    // two.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QChar(u'\n'), QStringLiteral("<br>"));
    escaped.replace(QChar(u'\r'), QStringLiteral("<br>"));
    escaped.replace(QChar(0x2028), QStringLiteral("<br>"));
    return escaped;
}

QString expandTemplate(const QString& text, const std::function<std::optional<QString>(const QString&)>& value)
{
    const QString marker = QStringLiteral("##");
    QString out;
    qsizetype copied = 0;  // end of what was copied
    qsizetype from = 0;    // where the next search starts
    for (;;) {
        const qsizetype open = text.indexOf(marker, from);
        if (open < 0)
            break;
        // Of three "#" the last two may open a placeholder. For "###NAME##" one "#" is copied and
        // the search resumes at index 1, where "##NAME##" is then found, so the result is "#"
        // followed by the value.
        if (open + 2 < text.size() && text[open + 2] == QLatin1Char('#')) {
            out += text.mid(copied, open + 1 - copied);
            copied = open + 1;
            from = open + 1;
            continue;
        }
        const qsizetype close = text.indexOf(marker, open + 2);
        // Leaving the loop here does not move copied, so the unmatched marker and the text after
        // it are still appended below.
        if (close < 0)
            break;
        out += text.mid(copied, open - copied);
        const QString name = text.mid(open + 2, close - open - 2).toUpper();
        if (const std::optional<QString> replacement = value(name))
            out += *replacement;
        // Both positions move past the closing marker in the source text. The replacement exists
        // only in the output, so a "##" inside a value is never expanded again.
        copied = close + 2;
        from = copied;
    }
    out += text.mid(copied);
    return out;
}

QString conversationHtml(const std::vector<Saved>& messages, const std::function<QString(int64_t)>& hhmm)
{
    QString out;
    bool firstGroup = true;
    // Points into messages, which stays unchanged during the loop; null means that no group has
    // been opened yet.
    const Saved* groupStart = nullptr;
    QString groupHtml;
    int64_t groupTime = 0;
    auto flush = [&] {
        if (!groupStart)
            return;
        if (!firstGroup)
            out += QStringLiteral("<hr>");
        firstGroup = false;
        // groupHtml already consists of escaped text and inner div elements, so it is the one
        // argument that must not be escaped again.
        out += fill(R"(<div id="Name">%1</div><div id="MessageTime">%2</div><div id="Message">%3</div>)",
                    {groupStart->name.toHtmlEscaped(), hhmm(groupTime).toHtmlEscaped(), groupHtml});
    };
    for (const Saved& m : messages) {
        // The gap is measured from the previous message, not from the first of the group: messages
        // at 0, 250 and 500 seconds form one group, shown with the time of 500. A sender that is
        // not an address always starts a group of its own.
        if (groupStart && m.senderIsAddress && groupStart->senderIsAddress && m.senderUserId == groupStart->senderUserId
            && m.sendTime - groupTime <= kGroupJoinSeconds) {
            groupHtml += fill(R"(<div id="Message">%1</div>)", {plainToHtml(m.text)});
            groupTime = m.sendTime;
            continue;
        }
        // Writes out the finished group before its fields are overwritten. The first pass has
        // nothing to write, and flush() returns at once.
        flush();
        groupStart = &m;
        groupHtml = plainToHtml(m.text);
        groupTime = m.sendTime;
    }
    // The last group has no successor to push it out. With no messages at all the result stays
    // empty.
    flush();
    return out;
}

QString subject(const QString& chatWith, const QString& andOthers, const std::vector<Participant>& participants,
                int32_t ownUserId)
{
    QString out = chatWith + QLatin1Char(' ');
    for (const Participant& p : participants) {
        if (p.userId == 0 || p.userId == ownUserId)
            continue;
        out += p.name;
        // The size counts everyone, the own user included: own, Ann and Bob make three, which
        // gives chatWith, then "Ann" and the andOthers text in brackets. Entries with user id 0
        // are skipped like the own user but still count here.
        if (participants.size() >= 3) {
            out += QStringLiteral(" (%1)").arg(andOthers);
            break;
        }
    }
    return out;
}

}  // namespace ChatText
