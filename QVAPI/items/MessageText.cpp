/*
 * Reads and rewrites message texts by plain string search, without parsing the HTML. An item's
 * body goes through GetContent, which picks HTML or plain text and has ReformatHTMLText turn
 * content ids into attachment URLs, with the paths that MapCidToFileName finds. PostGetHtmlText
 * cuts embedded commands out of HTML and uses the break tags to see where an unclosed one ends.
 * The text_ functions share findCommand, and replacing a command is a deletion followed by an
 * insertion at the same place. No state is kept between calls.
 */
#include "QVAPI/items/MessageText.h"

#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

// The entries lack the closing ">" so that tags with attributes match as well; "<P" therefore also
// matches "<PRE".
const char* const szBreakTags[kBreakTagCount] = {
    "</BODY", "</DIV", "</LI", "</OL", "</P", "</TABLE", "</TD", "</TR", "</UL",
    "<BR",    "<DIV",  "<HR",  "<IMG", "<P",  "<TABLE",  "<TD",  "<TR",
};

namespace {

constexpr Qt::CaseSensitivity CI = Qt::CaseInsensitive;

// The first match of the word within [from, end), -1 when none (a match may not reach past end).
qsizetype findIn(const QString& text, const QString& word, qsizetype from, qsizetype end)
{
    // indexOf searches to the end of the text, not to `end`. As it gives the first match, one that
    // reaches past `end` means that no match of this word lies inside the range.
    const qsizetype at = text.indexOf(word, from, CI);
    return (at >= 0 && at + word.size() <= end) ? at : -1;
}

}  // namespace

TextRange GetFirstLineBreak(const QString& text, qsizetype from, qsizetype length)
{
    TextRange best;
    const qsizetype end = std::min<qsizetype>(text.size(), from + length);
    // The smallest location wins: in "a<br></p>" the entry "</P" is met first, at 5, and "<BR" at
    // 1 then replaces it.
    for (const char* tag : szBreakTags) {
        const QString word = QString::fromLatin1(tag);
        const qsizetype at = findIn(text, word, from, end);
        if (at >= 0 && (!best.found() || at < best.location)) {
            best.location = at;
            best.length = word.size();
        }
    }
    return best;
}

bool PostGetHtmlText(const QString&, QString& text, bool)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(QLatin1String("@@"), from);
        if (p < 0)
            return true;
        const qsizetype b = p + 2;
        const qsizetype n = text.indexOf(QLatin1String("@@"), b);
        const TextRange t = GetFirstLineBreak(text, b, text.size() - b);
        // Commands cut out before this one stay cut out, although the result is false.
        if (n < 0 && !t.found())
            return false;
        qsizetype end;
        qsizetype removeEnd;
        // Whichever end comes first counts. A closing "@@" goes with the command, a break tag
        // stays because it belongs to the page: "a@@NR 5@@b" becomes "ab", "@@NR 5<br>x" becomes
        // "<br>x".
        if (n >= 0 && (!t.found() || n < t.location)) {
            end = n;
            removeEnd = n + 2;
        } else {
            end = t.location;
            removeEnd = t.location;
        }
        // An empty command or a third "@" is no command. The marks stay, and the search moves
        // behind them; without that step it would find the same "@@" for ever.
        if (end == b || text.at(b) == QLatin1Char('@')) {
            from = b;
            continue;
        }
        text.remove(p, removeEnd - p);
        // The next command may now begin exactly where this one was cut out.
        from = p;
    }
}

void MapCidToFileName(CApiAttachments* attachments, const QString& cid, QString& out)
{
    out = QStringLiteral("");
    if (!attachments)
        return;
    if (const CApiAttachmentPtr attachment = attachments->copyItemWithString(cid)) {
        QString path;
        // A path counts when the call returns 0 or has filled it in spite of another result;
        // otherwise out stays "".
        if (attachment->getPath(path) == 0 || !path.isEmpty())
            out = path;
    }
}

void ReformatHTMLText(QString& html, CApiAttachments* attachments)
{
    if (!attachments || attachments->getCount() <= 0)
        return;
    qsizetype p = html.indexOf(QLatin1String("cid:"), 0, CI);
    while (p >= 0) {
        // The reference runs up to a double quote, a blank, a ">" or the end of the text.
        qsizetype end = p;
        while (end < html.size() && html.at(end) != QLatin1Char('"') && html.at(end) != QLatin1Char(' ') &&
               html.at(end) != QLatin1Char('>'))
            ++end;
        QString path;
        // The id is looked up as it stands in the page, with "cid:" in front. One that fits no
        // attachment gives an empty path, and the reference becomes the bare prefix.
        MapCidToFileName(attachments, html.mid(p, end - p), path);
        const QString url = QString::fromLatin1(kAttachmentUrlPrefix) + path;
        html.replace(p, end - p, url);
        // Go on behind the URL, so a path that holds "cid:" is not rewritten again.
        p = html.indexOf(QLatin1String("cid:"), p + url.size(), CI);
    }
}

void ReformatHTMLText(QString& html, CApiMailItem* item)
{
    if (!item)
        return;
    // The shared pointer holds the list until the rewriting is done.
    if (const std::shared_ptr<CApiAttachments> list = item->copyAttachments())
        ReformatHTMLText(html, list.get());
}

int32_t GetContent(CApiMailItem* item, bool wantHtml, QString& out)
{
    // Without an item or a body the result is 0 and out keeps its old content.
    if (!item)
        return 0;
    const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
    if (!body)
        return 0;
    const int32_t type = body->textType();
    if (wantHtml && type == 2) {
        body->getHtmlText(out);
        ReformatHTMLText(out, item);
    } else {
        body->getPlainText(out);
    }
    // This is the type of the body, not of the text handed out: an HTML body read with wantHtml
    // false gives plain text and still 2.
    return type;
}

void ReformatHTMLTextEx(QString& out, CApiMailItem* item)
{
    GetContent(item, true, out);
}

namespace {

// The tag beginnings are passed without ">", so attributes are allowed. In "<body id=a>Hi</body>"
// the first ">" is at 10 and the closing tag at 13, which gives the two characters "Hi". `out` is
// written only when all three places are found.
bool betweenTags(const QString& html, const QString& open, const QString& close, QString& out)
{
    const qsizetype start = html.indexOf(open, 0, CI);
    if (start < 0)
        return false;
    const qsizetype gt = html.indexOf(QLatin1Char('>'), start + open.size());
    if (gt < 0)
        return false;
    const qsizetype end = html.indexOf(close, gt + 1, CI);
    if (end < 0)
        return false;
    out = html.mid(gt + 1, end - gt - 1);
    return true;
}

}  // namespace

bool HTMLBodyTextOnly(const QString& html, QString& out)
{
    return betweenTags(html, QStringLiteral("<body"), QStringLiteral("</body"), out);
}

bool HTMLBodyOrHtmlTextOnly(const QString& html, QString& out)
{
    // Case is ignored in the search, so these spellings also find "<body" and "<html". A failed
    // first try leaves out alone for the second.
    return betweenTags(html, QStringLiteral("<Body"), QStringLiteral("</Body"), out) ||
           betweenTags(html, QStringLiteral("<HTML"), QStringLiteral("</HTML"), out);
}

void PreparePlainTextBodyForHtml(const QString& text, QString& out, bool)
{
    out = text;
    // "&" must come first: done after the others, it would turn "&lt;" into "&amp;lt;". The "<br>"
    // comes after "<" and ">" for the same reason.
    out.replace(QLatin1String("&"), QLatin1String("&amp;"));
    out.replace(QChar(0x20AC), QLatin1String("&euro;"));
    out.replace(QLatin1String("<"), QLatin1String("&lt;"));
    out.replace(QLatin1String(">"), QLatin1String("&gt;"));
    out.replace(QLatin1String("\n"), QLatin1String("<br>"));
    out.replace(QLatin1String("\t"), QLatin1String("    "));
    // With the carriage return gone, "\r\n" ends as a single "<br>".
    out.remove(QLatin1Char('\r'));
}

int32_t GetStringOptionValueBreak(const QString& value, QString& out, const QString& breakText)
{
    if (value.isEmpty() || value.startsWith(QLatin1Char('"')))
        return 0;
    // A value that begins with a blank or with breakText also returns 0, but sets out to "". An
    // empty breakText leaves the blank as the one separator.
    qsizetype n = 0;
    while (n < value.size() && value.at(n) != QLatin1Char(' ') &&
           !(!breakText.isEmpty() && QStringView(value).mid(n).startsWith(breakText, CI)))
        ++n;
    out = value.left(n);
    return int32_t(n);
}

void FindCursorTag(const QString& html, QString& out)
{
    for (qsizetype lt = html.indexOf(QLatin1Char('<')); lt >= 0; lt = html.indexOf(QLatin1Char('<'), lt + 1)) {
        const QStringView rest = QStringView(html).mid(lt);
        qsizetype start;
        // The offset covers the mark and one separator: 7 + 1 here, 8 + 1 with the "!". In
        // "<cursor top>" the name runs from 8 to the ">" at 11.
        if (rest.startsWith(QLatin1String("<cursor"), CI))
            start = lt + 8;
        else if (rest.startsWith(QLatin1String("<!cursor"), CI))
            start = lt + 9;
        else
            continue;
        if (start > html.size())
            return;
        const qsizetype gt = html.indexOf(QLatin1Char('>'), start);
        if (gt < 0)
            return;
        GetStringOptionValueBreak(html.mid(start, gt - start), out, QStringLiteral(" "));
        return;
    }
}

bool InsertHtmlTextByID(QString& html, const QString& text, const QString& name)
{
    for (qsizetype lt = html.indexOf(QLatin1Char('<')); lt >= 0; lt = html.indexOf(QLatin1Char('<'), lt + 1)) {
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0)
            return false;
        const QChar first = lt + 1 < html.size() ? html.at(lt + 1) : QChar();
        // Cursor marks, comments and other tags with these first letters are passed over, so a
        // name that begins with "!" or "c" is not found.
        if (first == QLatin1Char('!') || first == QLatin1Char('c') || first == QLatin1Char('C'))
            continue;
        // The whole text between the brackets must equal the name: "<sig>" fits "sig", "<sig x>"
        // does not.
        if (QStringView(html).mid(lt + 1, gt - lt - 1).compare(name, CI) == 0) {
            html.insert(gt + 1, text);
            return true;
        }
    }
    return false;
}

namespace {

// Offsets into the editor's text. For "Hi\n@@NR 5\nBye" and the command "NR" they are 3, 3, 10 and
// 7.
struct CommandLine
{
    qsizetype location = -1;    // of "@@command"
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0;      // behind the line end
    qsizetype valueStart = 0;
};

bool findCommand(const QString& view, const QString& command, CommandLine& line)
{
    const QString searched = QStringLiteral("@@") + command;
    const qsizetype at = view.indexOf(searched, 0, CI);
    if (at < 0)
        return false;
    line.location = at;
    // For at 0 the start would be -1, which lastIndexOf takes as the last character, so the first
    // position is handled apart.
    line.lineStart = at > 0 ? view.lastIndexOf(QLatin1Char('\n'), at - 1) + 1 : 0;
    const qsizetype nl = view.indexOf(QLatin1Char('\n'), at);
    line.lineEnd = nl < 0 ? view.size() : nl + 1;
    line.valueStart = at + searched.size();
    // A line that holds nothing beyond the command word, not even a line end, counts as not found.
    return line.lineEnd - line.lineStart > searched.size();
}

}  // namespace

qsizetype text_SearchCommand(const QString& view, const QString& command, QString& out, bool)
{
    CommandLine line;
    if (!findCommand(view, command, line))
        return -1;
    QString value = view.mid(line.valueStart, line.lineEnd - line.valueStart);
    // Several commands may share a line; the value ends where the next one begins.
    const qsizetype further = value.indexOf(QLatin1String("@@"));
    if (further >= 0)
        value.truncate(further);
    out = value.trimmed();
    return line.location;
}

namespace {

// Deletes the command; `lineEndRemoved` gets the line end taken with a whole line.
qsizetype deleteCommand(QString& view, const QString& command, QString& lineEndRemoved, qsizetype& insertAt)
{
    CommandLine line;
    if (!findCommand(view, command, line))
        return -1;
    const qsizetype further =
        view.indexOf(QLatin1String("@@"), line.valueStart);
    // With no further command behind it on the line, the whole line goes. Otherwise the cut ends
    // at the next "@@", which stays, and lineEndRemoved is left as it was.
    if (further < 0 || further >= line.lineEnd) {
        QString removed = view.mid(line.lineStart, line.lineEnd - line.lineStart);
        if (removed.endsWith(QLatin1Char('\n')))
            lineEndRemoved = removed.endsWith(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        view.remove(line.lineStart, line.lineEnd - line.lineStart);
        insertAt = line.lineStart;
        return line.location;
    }
    view.remove(line.location, further - line.location);
    insertAt = line.location;
    return line.location;
}

}  // namespace

qsizetype text_DeleteCommand(QString& view, const QString& command, bool)
{
    QString lineEnd;
    qsizetype insertAt = 0;
    // The line end and the insert position matter only for replacing and are dropped here.
    return deleteCommand(view, command, lineEnd, insertAt);
}

int32_t text_ReplaceCommand(QString& view, const QString& command, const QString& value, bool)
{
    QString lineEnd;
    qsizetype insertAt = 0;
    if (deleteCommand(view, command, lineEnd, insertAt) < 0)
        return -1;
    // arg with both strings at once fills the places in one pass, so a "%1" inside the value stays
    // text. The line end taken by the deletion is put back: "\r\n" stays "\r\n".
    view.insert(insertAt, QStringLiteral("@@%1 %2").arg(command, value) + lineEnd);
    return 0;
}
