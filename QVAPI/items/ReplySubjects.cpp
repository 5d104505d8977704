/*
 * Builds and shortens the subjects of replies and forwards, and formats the header blocks and the
 * sender and recipient texts that go with them. The subject code has two forms: CheckReplyPrefix
 * lets CheckPrefixSimp scan a 32-bit copy of the subject, with one CheckReply call per prefix,
 * while the 8-bit functions edit the caller's buffer in place through prefixAt8. The header
 * functions collect addresses and options from the mail item, escape them for HTML where needed
 * and put them into numbered patterns with fill. The HTML template sits in g_HeaderText, which is
 * shared between calls.
 */
#include "QVAPI/items/ReplySubjects.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/MessageConversion.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QChar>
#include <QStringList>
#include <QUrl>

#include <cstring>
#include <strings.h>

namespace {

// The bounds test comes first, so the subtraction cannot wrap when `at` lies behind the end.
bool startsWith(const std::u32string& text, size_t at, std::u32string_view word)
{
    return at <= text.size() && text.size() - at >= word.size() && text.compare(at, word.size(), word) == 0;
}

char32_t lower(char32_t c)
{
    return QChar::toLower(c);
}

char32_t upper(char32_t c)
{
    return QChar::toUpper(c);
}

// Gives NUL behind the end, which matches no sign CheckReply looks for, so it can look ahead
// without testing the length.
char32_t at(const std::u32string& text, size_t i)
{
    return i < text.size() ? text[i] : U'\0';
}

// A surrogate pair becomes a single element, so cutting or indexing this form does not split a
// character.
std::u32string wide(const QString& text)
{
    const QList<uint> units = text.toUcs4();
    return std::u32string(units.begin(), units.end());
}

QString narrow(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

// Counts code points, so the QString made from the result can hold more than 511 UTF-16 units.
void cut(std::u32string& text)
{
    if (text.size() > kMaxReplySubject)
        text.resize(kMaxReplySubject);
}

}  // namespace

// Rewrites German forms, matches the two letters and the sign behind them, reads the number and
// steps over what closes the prefix. For "Re-3: x" at 0 it returns 3 with the cursor at 6, for
// "Re[12]: x" 12 with the cursor at 8. Both text and cursor can change even when the result is -1,
// so a caller that goes on must restore the cursor itself.
int32_t CheckReply(std::u32string& text, size_t& cursor, std::u32string_view prefix)
{
    if (prefix.size() < 2)
        return -1;
    // Done before the match and whichever prefix is asked for: a scan of "AW: x" for "Fw" returns
    // -1 but leaves "Re: x", which a later scan for "Re" counts. The comparison minds case, so
    // "aw:" stays.
    if (startsWith(text, cursor, U"WG:"))
        text.replace(cursor, 3, U"Fw:");
    else if (startsWith(text, cursor, U"AW:"))
        text.replace(cursor, 3, U"Re:");
    else if (startsWith(text, cursor, U"Ant:"))
        text.replace(cursor, 4, U"Re:");
    else if (startsWith(text, cursor, U"Antwort:"))
        text.replace(cursor, 8, U"Re:");

    const char32_t first = at(text, cursor);
    const char32_t second = at(text, cursor + 1);
    const char32_t third = at(text, cursor + 2);
    // With prefix "Re" the first letter may be R or r and the second e or E. This works only for a
    // prefix written upper then lower case.
    if ((first != prefix[0] && first != lower(prefix[0])) || (second != prefix[1] && second != upper(prefix[1]))
        || (third != U'-' && third != U':' && third != U'['))
        return -1;

    // For a plain colon `i` stays on it: no digit is read there, and the colon check further down
    // steps over it.
    size_t i = cursor + 2;
    if (third == U'-' || third == U'[')
        ++i;
    // The number is read whole, but only one or two of its digits are stepped over: a count of three
    // digits leaves the prefix unrecognised.
    int64_t number = 0;
    // The limit keeps the number below 10,000,000, so it fits the int32_t count.
    for (size_t d = i; d < text.size() && text[d] >= U'0' && text[d] <= U'9' && number < 1'000'000; ++d)
        number = number * 10 + (text[d] - U'0');
    // A prefix without a number counts once, and so does "Re-:".
    int32_t count = 1;
    if (number != 0) {
        i += number <= 9 ? 1 : 2;
        count = int32_t(number);
    }
    // Both closing signs are optional in this form: "Re[2] x" counts 2 as well.
    if (third == U'[') {
        if (at(text, i) == U']')
            ++i;
        if (at(text, i) == U':')
            ++i;
    } else {
        // In "Re-123: x" two digits are stepped over and the third stands where the colon must be:
        // the result is -1 with the cursor at 5.
        if (at(text, i) != U':') {
            cursor = i;
            return -1;
        }
        ++i;
    }
    while (at(text, i) == U' ')
        ++i;
    cursor = i;
    return count;
}

// Adds up the counts until CheckReply gives -1: "Re: Re-2: x" gives 1 + 2 = 3 with the cursor on
// "x". `counted` remembers the end of the last prefix that counted, because a failed CheckReply
// can move the cursor. Each hit advances by at least three characters, so the loop ends.
int32_t CheckPrefixSimp(std::u32string_view prefix, std::u32string& text, size_t& cursor)
{
    size_t counted = cursor;
    int32_t sum = CheckReply(text, cursor, prefix);
    if (sum == -1) {
        cursor = counted;
        return -1;
    }
    counted = cursor;
    for (;;) {
        const int32_t next = CheckReply(text, cursor, prefix);
        if (next == -1)
            break;
        sum += next;
        counted = cursor;
    }
    // A scan that stopped inside a prefix that did not count leaves that text as it is.
    cursor = counted;
    return sum;
}

// First shortens a chain of the opposite prefix, then counts the wanted one and writes it with the
// count plus one. With prefix "Re", "Re: x" becomes "Re-2: x" and "Fw: Fw: x" becomes "Re: Fw-2:
// x", while a single "Fw: x" only gets "Re: " in front.
void CheckReplyPrefix(const QString& subject, const QString& prefix, QString& out)
{
    std::u32string buffer = wide(subject);
    // Cut here and again after each addition, since a new prefix can push the text past the limit.
    cut(buffer);
    const std::u32string own = wide(prefix);
    const std::u32string other = prefix.compare(QStringLiteral("Re"), Qt::CaseInsensitive) == 0 ? U"Fw" : U"Re";

    size_t cursor = 0;
    // Even when this finds nothing, it has rewritten a German prefix at the start, so the scan for
    // `own` below recognises it.
    const int32_t otherCount = CheckPrefixSimp(other, buffer, cursor);
    if (otherCount >= 2) {
        buffer = other + U"-" + wide(QString::number(otherCount)) + U": " + buffer.substr(cursor);
        cut(buffer);
    }

    // Back to the start, as the buffer may have been rebuilt. It then begins with `other`, so the
    // scan for `own` gives -1 and the prefix is simply put in front.
    cursor = 0;
    const int32_t count = CheckPrefixSimp(own, buffer, cursor);
    std::u32string result;
    if (count == -1)
        result = own + U": " + buffer;
    else
        result = own + U"-" + wide(QString::number(count + 1)) + U": " + buffer.substr(cursor);
    cut(result);
    out += narrow(result);
}

// ---- 8-bit prefixes ----

namespace {

bool isBlank8(char c)
{
    return c == ' ';
}

// A complete prefix at `at`: its end (behind the colon) and its kind (1 reply, 2 forward); 0 when
// none stands there. `wordOnly` is set when the word stands there without its colon.
int prefixAt8(const char* text, size_t at, size_t& end, bool* wordOnly = nullptr)
{
    const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    // The second letter is read only when the first is not the terminator, which keeps the scan
    // inside the text.
    const char a = up(text[at]);
    const char b = a ? up(text[at + 1]) : '\0';
    int kind = 0;
    if ((a == 'R' && b == 'E') || (a == 'A' && b == 'W'))
        kind = 1;
    else if ((a == 'F' && b == 'W') || (a == 'W' && b == 'G'))
        kind = 2;
    if (!kind)
        return 0;
    // The terminator is none of these characters, so the loop ends there at the latest. The "[n]"
    // form that CheckReply reads is not accepted here.
    size_t p = at + 2;
    while (text[p] == '-' || text[p] == ' ' || (text[p] >= '0' && text[p] <= '9'))
        ++p;
    // A text that merely begins with the two letters, such as "Report", also gets here and sets
    // `wordOnly`.
    if (text[p] != ':') {
        if (wordOnly)
            *wordOnly = true;
        return 0;
    }
    end = p + 1;
    return kind;
}

size_t skipBlanksColons(const char* text, size_t p)
{
    while (text[p] == ' ' || text[p] == ':')
        ++p;
    return p;
}

}  // namespace

// Finds the end of the whole run of prefixes and then moves the rest to the front once. "Re: Fw:
// x" gives kind 1 and "x". Behind a single prefix the blank stays: "Re: x" gives " x".
void _ClearSubject(char* text, int32_t& kind)
{
    kind = 0;
    if (!text)
        return;
    size_t p = 0;
    while (isBlank8(text[p]))
        ++p;
    // 10 is the length of "autoreply:". The move takes the terminator along and drops the blanks
    // before the word too; it has to be memmove because source and target overlap.
    if (strncasecmp(text + p, "autoreply:", 10) == 0)
        std::memmove(text, text + p + 10, std::strlen(text + p + 10) + 1);
    p = 0;
    while (isBlank8(text[p]))
        ++p;
    size_t end = 0;
    const int first = prefixAt8(text, p, end);
    if (!first)
        return;
    kind = first;
    size_t cut = end;
    for (;;) {
        size_t next = 0;
        const size_t q = skipBlanksColons(text, cut);
        if (!prefixAt8(text, q, next))
            break;
        cut = skipBlanksColons(text, next);
    }
    std::memmove(text, text + cut, std::strlen(text + cut) + 1);
}

// Changes the text only when a prefix stands at its very first character and at least one more
// follows: "Re: Re: x" becomes "Re: :: x". The result is never longer than the input, so the
// buffer needs no spare room.
void RESubject(char* text)
{
    if (!text)
        return;
    size_t firstEnd = 0;
    if (!prefixAt8(text, 0, firstEnd))
        return;
    size_t rest = firstEnd;
    int following = 0;
    for (;;) {
        size_t next = 0;
        bool wordOnly = false;
        const size_t q = skipBlanksColons(text, rest);
        if (!prefixAt8(text, q, next, &wordOnly)) {
            // A further word without its colon, as in "Re: Re: Report", leaves the whole text
            // unchanged.
            if (wordOnly)
                return;
            break;
        }
        ++following;
        rest = skipBlanksColons(text, next);
    }
    if (following == 0)
        return;
    static const char kMark[] = " :: ";
    const size_t took = rest - firstEnd;
    // With more than four bytes taken, the rest starts behind the mark and is not overwritten
    // before it is moved. In "Re: Re: x" firstEnd is 3, rest 8 and took 5, so "x" moves from 8 to
    // 7.
    if (took > 4) {
        std::memcpy(text + firstEnd, kMark, 4);
        std::memmove(text + firstEnd + 4, text + rest, std::strlen(text + rest) + 1);
    } else {
        // As a bounded print of the mark into the room the prefixes took: its terminator takes the
        // last place when they took exactly four.
        std::memcpy(text + firstEnd, kMark, took == 4 ? 3 : took);
    }
}

// The mark left by the first pass consists of blanks and colons, which the scan steps over, so the
// second pass looks at the text behind it.
void RESubjectx(char* text)
{
    RESubject(text);
    RESubject(text);
}

// ---- Header blocks ----

QString g_HeaderText;

namespace {

// The places are numbered in the order of the list FormatHeader passes to fill; change both
// together. The "%" of "99%" has no digit behind it and is kept.
const char* const kHeaderTemplate =
    "%1\n<TABLE id=\"pelquin_repfor\" border=0 cellPadding=0 cellSpacing=0 cols=3 style=\"BORDER-BOTTOM: 0px; "
    "BORDER-TOP: 1px solid #c0c0c0; BORDER-RIGHT: 0px; BORDER-LEFT: 0px; FONT: 10pt Arial; COLOR=black\" "
    "width=\"99%\">\n<TBODY>\n<TR bgColor=#ffffff borderColor=#ffffff borderColorLight=#ffffff>\n<TD  colspan=2 "
    "style=\"BORDER-BOTTOM: 0px\" style=\"PADDING-BOTTOM: 1px; PADDING-LEFT: 4px; PADDING-TOP: 1px;height:22\">\n"
    "<DIV style=\"FONT: bold 9pt Arial; color:#808080\">\n&nbsp;Original Message processed by "
    "qorvel&#174;&nbsp;&nbsp;</DIV>\n</TD>\n<TD style=\"BORDER-BOTTOM: 0px\" align=right><DIV style=\"FONT: 8pt "
    "Arial\">\n<DIV style=\"FONT: 8pt Arial\"><STRONG><FONT color=#808080></FONT></STRONG>&nbsp;</DIV>\n</TD>\n"
    "</TR>\n</TBODY>\n</TABLE>\n<TABLE id=\"pelquin_repfor2\" cols=2 border=0 cellPadding=3 cellSpacing=0 cols=1 "
    "style=\"BORDER-BOTTOM: 2px solid #ffffff; BORDER-TOP: 0px; BORDER-RIGHT: 0px; BORDER-LEFT: 0px; FONT: 8pt "
    "Tahoma; COLOR=black\" width=\"99%\">\n<TBODY>\n<TR>\n<TD colspan=2 bgColor=#ffffff style=\"BORDER-BOTTOM: "
    "0px; PADDING-LEFT: 7px\"><DIV style=\"FONT: 8pt Tahoma\"><STRONG>%2</STRONG> (%3)</DIV></TD>\n</TR>\n<TD "
    "style=\"BORDER-BOTTOM: 0px; PADDING-LEFT: 7px\" bgColor=#ffffff colSpan=2>\n<DIV style=\"FONT: 8pt "
    "Tahoma\"><STRONG>From:</STRONG>&nbsp;&nbsp;%4</DIV></TD>\n</TR>\n%5\n%6\n%7\n</TBODY>\n</TABLE>\n"
    "<DIV>&nbsp;</DIV>\n";

QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// An address for a "mailto:" link: percent-encoded, then escaped for the attribute.
QString mailto(const QString& address)
{
    // Escaping must come second, because "&" is among the characters left unencoded. The encoded
    // text is plain ASCII, so fromLatin1 loses nothing.
    return html(QString::fromLatin1(QUrl::toPercentEncoding(address, "@+!$&'*=?^_`{|}~.")));
}

// Fills the %1…%n places in one pass, so a value that holds "%2" is never filled again.
QString fill(const QString& pattern, const QStringList& values)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A place is a single digit from 1 up to the number of values; "%0", higher digits and a
        // lone "%" are copied as they stand.
        if (pattern.at(i) == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                out += values.at(n - 1);
                ++i;
                continue;
            }
        }
        out += pattern.at(i);
    }
    return out;
}

}  // namespace

// A null list gives "" like an empty one, so FormatHeader can pass on a missing Cc list. Elements
// without an address object are skipped, and the address stands in for an empty display name.
void FormatHeaderRecipients(const CApiAddresses* list, const QString& label, QString& out)
{
    QStringList links;
    if (list) {
        for (const CApiAddressElement& element : list->arrAddresses()) {
            if (!element.address)
                continue;
            const QString& mail = element.address->emailAddress();
            const QString& name = element.address->displayName();
            // One arg call fills both places. With two calls, a percent code in the encoded
            // address could be taken for a place.
            links << QStringLiteral("<a href=mailto:%1>%2</a>").arg(mailto(mail), html(name.isEmpty() ? mail : name));
        }
    }
    const QString joined = links.join(QStringLiteral("<span>, </span>"));
    if (joined.isEmpty()) {
        out = QStringLiteral("");
        return;
    }
    out = fill(QStringLiteral("<TR><TD width=1% valign=top bgColor=#ffffff style=\"PADDING-LEFT: 7px\"><DIV "
                              "style=\"FONT: 8pt Tahoma\"><STRONG>%1:</STRONG></DIV></TD><TD valign=top id=%2 "
                              "bgColor=#ffffff>%3</TD></TR>"),
               {html(label), QStringLiteral("pelquinrphcontainer"), joined});
}

// A null item is allowed: the sender and priority rows are then empty and "To" comes from
// toAddress. The rows are finished HTML when they reach fill, so each text in them is escaped
// where its row is built.
void FormatHeader(QString& out, const QString& subject, const QString& date, const QString&,
                  const QString& toAddress, const QString& leading, CApiMailItem* item)
{
    int32_t priority = 0;
    int32_t sensitivity = 0;
    std::shared_ptr<CApiAddresses> to, cc;
    std::shared_ptr<CApiAddress> from;
    if (item) {
        // The lists read a stored item's property file, which also holds the sensitivity.
        to = item->copyRecipients();
        cc = item->copyCC();
        from = item->copyFrom();
        if (const std::shared_ptr<CApiMessageOptions> options = item->copyOptions())
            priority = options->priority();
        sensitivity = item->sensitivity();
    }

    QString toRows;
    if (to && to->getCount() > 0) {
        FormatHeaderRecipients(to.get(), QStringLiteral("To"), toRows);
    } else {
        CApiAddresses single(item ? std::weak_ptr<CApiAccount>(item->account()) : std::weak_ptr<CApiAccount>());
        single.addByMailAddress(toAddress, QStringLiteral(""));
        FormatHeaderRecipients(&single, QStringLiteral("To"), toRows);
    }
    QString ccRows;
    FormatHeaderRecipients(cc.get(), QStringLiteral("Cc"), ccRows);

    QString senderLink;
    if (from) {
        const QString& mail = from->emailAddress();
        const QString text = from->displayName().isEmpty() ? mail : from->displayName();
        senderLink = QStringLiteral("&nbsp;<a href=\"mailto:%1\">%2</a>").arg(mailto(mail), html(text));
    }

    // Only priority 2 has a text. Together with sensitivity 1 the row reads "High Priority, " and
    // then the IDS_PERSONAL text; with neither there is no row.
    QString priorityText = priority == 2 ? QStringLiteral("High Priority") : QString();
    if (sensitivity > 0) {
        QString sensitivityText;
        switch (sensitivity) {
        case 1: sensitivityText = StringCustom::newWithResourceKey(QStringLiteral("IDS_PERSONAL")); break;
        case 2: sensitivityText = StringCustom::newWithResourceKey(QStringLiteral("IDS_ADDR_PHONE_PRIVATE")); break;
        case 3: sensitivityText = StringCustom::newWithResourceKey(QStringLiteral("IDS_COMP_CONF")); break;
        default: break;
        }
        if (!priorityText.isEmpty())
            priorityText += QStringLiteral(", ");
        priorityText += sensitivityText;
    }
    QString priorityRow;
    if (!priorityText.isEmpty())
        priorityRow = QStringLiteral("<TR>\n<TD bgColor=#ffffff style=\"BORDER-TOP: 0px; PADDING-LEFT: 7px\"><DIV "
                                     "style=\"FONT: 8pt Tahoma\">%1</DIV></TD>\n</TR>")
                          .arg(html(priorityText));

    // Only an empty g_HeaderText is filled, so a template already put there stays in use.
    if (g_HeaderText.isEmpty())
        g_HeaderText = QString::fromLatin1(kHeaderTemplate);
    out = fill(g_HeaderText, {leading, html(subject), html(date), senderLink, toRows, ccRows, priorityRow});
}

// Unlike in the HTML form, "To" is the `to` text whatever recipients the item has, and nothing is
// escaped. A null item leaves the sender empty.
void FormatHeaderPlain(QString& out, const QString& subject, const QString& date, const QString&, const QString& to,
                       CApiMailItem* item)
{
    QString sender;
    if (const std::shared_ptr<CApiAddress> from = item ? item->copyFrom() : nullptr) {
        sender = from->displayName().isEmpty()
                     ? from->emailAddress()
                     : QStringLiteral("%1 <%2>").arg(from->displayName(), from->emailAddress());
    }
    out = fill(QStringLiteral("\r\n\r\n-------- Original Message --------\r\nSubject: %1 (%2)\r\nFrom:    %3\r\n"
                              "To:      %4\r\n\r\n"),
               {subject, date, sender, to});
}

// With the default settings the result is style="FONT: 10pt Courier New; COLOR: #000000". The
// quote opened before FONT is closed by the last append.
void GetHtmlDefaultFontStyle(QString& out)
{
    const uint32_t color = uint32_t(GetProfileInt32("Settings", "DefaultFontColor", 0));
    QString font;
    GetProfileString("Settings", "DefaultFont", QStringLiteral("Courier New"), font);
    const int32_t size = GetProfileInt32("Settings", "DefaultFontSize", 10);
    // The font name stands inside a quoted attribute.
    const QString face = html(font);
    // Size 14 is written as the keyword "medium". The font name goes in with the last arg, so a
    // "%" in it is not read as a place.
    out = size == 14 ? QStringLiteral("style=\"FONT: medium %1").arg(face)
                     : QStringLiteral("style=\"FONT: %1pt %2").arg(size).arg(face);
    // The setting holds red in its lowest byte while HTML wants it first: 0x0000FF becomes
    // 0xFF0000, and green stays in the middle.
    const uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    out += QString::asprintf("; COLOR: #%06lx", static_cast<unsigned long>(rgb));
    out += QLatin1Char('"');
}

// `style` is the whole attribute, name and quotes included. The text goes in as it is, and a "%1"
// inside it is kept.
void GetHtmlNewBodyText(QString& out, const QString& text)
{
    QString style;
    GetHtmlDefaultFontStyle(style);
    out = fill(QStringLiteral("<HTML><BODY %1>%2</BODY></HTML>"), {style, text});
}

// Looks at the first Reply-To entry only; when that one carries no address the sender is used,
// even if further entries have one.
std::shared_ptr<CApiAddress> GetReplyAddressRetained(CApiMailItem* item)
{
    if (!item)
        return nullptr;
    if (const std::shared_ptr<CApiAddresses> replyTo = item->copyReplyTo(); replyTo && replyTo->getCount() > 0) {
        if (const CApiAddressElement first = replyTo->copyItemAtIndex(0); first.address)
            return first.address;
    }
    return item->copyFrom();
}

bool isFullEmailNames()
{
    return GetProfileInt32("Settings", "FullEMailNames", 0) != 0;
}

namespace {

// The search runs on a copy, so the caller's record stays unchanged; the text found is then
// converted from the DOS character set.
QString tagText(const TSendRec& record, uint16_t tag)
{
    TSendRec copy = record;
    QString out;
    ConvertDOSLatinUTF8(_getstrbyid(copy.Text(), TSendRec::kTextSize, tag), out);
    return out;
}

}  // namespace

// `withName` takes precedence over the setting, and a record without a name then gives the bare
// address. The result is `out` itself, so the call can stand inside an expression.
QString& GetEMailSenderFromSendRec(const TSendRec& record, QString& out, bool withName)
{
    const QString address = tagText(record, 2);
    if (withName) {
        const QString name = tagText(record, 55);
        out = name.isEmpty() ? address : QStringLiteral("%1 <%2>").arg(name, address);
    } else if (isFullEmailNames()) {
        out = address;
    } else {
        out = tagText(record, 55);
        MailName2RealNameStr(out);
    }
    return out;
}

// The choice between the two tags is made on the stored text, before MailName2RealNameStr changes
// it.
QString& GetEMailRecipientFromSendRec(const TSendRec& record, QString& out)
{
    out = tagText(record, 1);
    if (out.isEmpty())
        out = tagText(record, 9);
    if (!isFullEmailNames())
        MailName2RealNameStr(out);
    return out;
}

// Once SR_STATUS_VIEWED is set the answer is true, even though the request flag is still in the
// record.
bool QueryOpenRegisteredDelivery(const TSendRec& record, int32_t)
{
    constexpr uint32_t kRegisteredDelivery = 0x04000000;
    return !(IsReceived(record) && (record.Flags() & kRegisteredDelivery) && !(record.Status() & SR_STATUS_VIEWED));
}
