/*
 * Turns the bytes of a send job into checked "@@" commands, a body and a list of recipients. A
 * table gives each known word its kind and code page; parseLine splits one line into word and
 * arguments and checks them by kind, and parseJob cuts the content into lines and hands it the
 * command lines in file order. That order matters, because "@@UTF8COMMANDS" changes how the lines
 * after it are read, and the data format decides where the body begins. Recipients are collected
 * last. broadcastRecipients sends the entries of a separate list through the same line parser.
 */
#include "DevServer/JobCommands.h"

#include "Platform/CodePages.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDateTime>
#include <QStringDecoder>

#include <cstring>

using CodePages::CodePage;
using Kind = DevJobCommandKind;

namespace {

struct Word
{
    const char16_t* name;
    Kind kind;
    bool serverText;  // its writers use a server text (else Windows Latin 1)
};

// Words are compared without regard to case. Two rows may share a kind: parseLine tells XCP from
// CVP by the word itself, while the two spellings of the priority mean the same. A word found in
// no row is no error; parseLine makes it Kind::Printed and reads it as server text.
const Word kWords[] = {
    {u"DATAFORMAT", Kind::DataFormat, false},
    {u"UTF8COMMANDS", Kind::Utf8Commands, false},
    {u"UTF8BODY", Kind::Utf8Body, false},
    {u"SETSRSTR", Kind::SetSrStr, true},
    {u"SETSRDATA", Kind::SetSrData, false},
    {u"SETSRFLAGS", Kind::SetSrFlags, false},
    {u"NUMMER", Kind::Number, true},
    {u"NUMBERLIST", Kind::NumberList, true},
    {u"TO", Kind::To, true},
    {u"FROM", Kind::From, true},
    {u"SUBJECT", Kind::Subject, true},
    {u"PRIORITY", Kind::Priority, false},
    {u"PRIORIT\u00C4T", Kind::Priority, false},
    {u"ORIGTRACKINGID", Kind::OrigTrackingId, false},
    {u"ADDRESSFILE", Kind::AddressFile, false},
    {u"COMMENTFILE", Kind::CommentFile, false},
    {u"NEWATTACHMENT", Kind::NewAttachment, false},
    {u"TRACKENTRY", Kind::TrackEntry, true},
    {u"ARCHIVE", Kind::Archive, false},
    {u"IMAGE", Kind::Image, true},
    {u"SETFORMLAYOUT", Kind::FormLayout, true},
    {u"APIGRAFIK", Kind::Page, true},
    {u"SEITENENDE", Kind::PageEnd, true},
    {u"CONTACT", Kind::Contact, true},
    {u"USERHOLD", Kind::UserHold, true},
    {u"SDL", Kind::SendAt, true},
    {u"XCP", Kind::CoverPage, true},
    {u"CVP", Kind::CoverPage, true},
    {u"INCLUDE", Kind::Include, false},
    {u"CONNECT", Kind::Connect, true},
    {u"RND", Kind::BroadcastList, false},
};

constexpr int kRecordSize = 430;
// Both ranges are half open: the record number takes bytes 16 to 19, the tagged texts bytes 112 to
// 374.
constexpr int kRecnoOffset = 16, kRecnoEnd = 20;
constexpr int kTextOffset = 112, kTextEnd = 375;
constexpr int kFirstDocumentTypeOfKind5 = 11, kLastDocumentType = 15;

// Gives nothing back for invalid UTF-8. The stateless decoder also reports a sequence cut off at
// the end as an error. The decoding runs when its result becomes a QString, so hasError must be
// asked after that.
std::optional<QString> utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Returns a pointer into the constant table, or null for an unknown word. The umlaut has a
// different byte in each of the two Latin code pages and takes two bytes in UTF-8, so one reading
// alone would miss it. Bytes that are not UTF-8 only lose that reading.
const Word* wordOf(const QByteArray& word)
{
    // The word may come in any of the code pages ("PRIORITÄT" has its umlaut).
    QStringList readings{CodePages::decode(CodePage::WindowsLatin1, word), CodePages::decode(CodePage::DOSLatin1, word)};
    if (const auto utf8 = utf8Text(word))
        readings.append(*utf8);
    for (const Word& w : kWords)
        for (const QString& reading : readings)
            if (reading.compare(QStringView(w.name), Qt::CaseInsensitive) == 0)
                return &w;
    return nullptr;
}

// "=" ends a word but is no separator: "@@ARCHIVE=>x" gives the word ARCHIVE and leaves "=>x" to
// be parsed, whereas "@@TO=x" keeps the "=" in its value.
bool isWordEnd(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '=';
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

void skipSeparators(QByteArray& rest)
{
    qsizetype i = 0;
    while (i < rest.size() && isSeparator(rest[i]))
        ++i;
    rest.remove(0, i);
}

void skipBlanks(QByteArray& rest)
{
    qsizetype i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    rest.remove(0, i);
}

// The separator between the word and a text: one blank or comma.
QByteArray afterOneSeparator(const QByteArray& rest)
{
    return !rest.isEmpty() && isSeparator(rest[0]) ? rest.mid(1) : rest;
}

// A decimal number with an optional sign at the start of the rest, which moves behind it.
std::optional<int64_t> takeNumber(QByteArray& rest)
{
    qsizetype i = 0;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+'))
        ++i;
    const qsizetype digits = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    // With at most 18 digits the value fits an int64_t, and the sum of offset and width in
    // recordField cannot overflow either. A sign without digits is no number.
    if (i == digits || i - digits > 18)
        return std::nullopt;
    bool ok = false;
    const int64_t value = rest.left(i).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    rest.remove(0, i);
    return value;
}

// Reads exactly count numbers, skipping blanks, tabs and commas around them, and refuses anything
// else behind them. It works on its own copy of the rest; on failure out may already hold the
// first numbers.
bool takeNumbers(QByteArray rest, int count, int64_t* out, QString* error)
{
    for (int k = 0; k < count; ++k) {
        skipSeparators(rest);
        const std::optional<int64_t> n = takeNumber(rest);
        if (!n) {
            *error = QStringLiteral("number %1 of %2 is missing or not a number").arg(k + 1).arg(count);
            return false;
        }
        out[k] = *n;
    }
    skipSeparators(rest);
    if (!rest.isEmpty()) {
        *error = QStringLiteral("text behind the numbers");
        return false;
    }
    return true;
}

// Accepts the signed and the unsigned range of the width together: -128 to 255 for one byte,
// -32768 to 65535 for two. The width must be checked before the call, since a width of 8 would
// shift by 64 bits.
bool fitsWidth(int64_t value, int64_t width)
{
    const int bits = int(width) * 8;
    return value >= -(int64_t(1) << (bits - 1)) && value < (int64_t(1) << bits);
}

// A field of the send record that a job may set: whole, and neither the record number nor the
// tagged texts, which the server keeps.
bool recordField(int64_t offset, int64_t width, QString* error)
{
    if (width != 1 && width != 2 && width != 4) {
        *error = QStringLiteral("width %1 is not 1, 2 or 4").arg(width);
        return false;
    }
    if (offset < 0 || offset + width > kRecordSize) {
        *error = QStringLiteral("offset %1 lies outside the record").arg(offset);
        return false;
    }
    const auto overlaps = [&](int from, int to) { return offset < to && offset + width > from; };
    // One shared byte is enough: offset 14 with width 4 covers bytes 14 to 17 and is refused,
    // while offset 12 ends with byte 15 and passes.
    if (overlaps(kRecnoOffset, kRecnoEnd) || overlaps(kTextOffset, kTextEnd)) {
        *error = QStringLiteral("offset %1 is kept by the server").arg(offset);
        return false;
    }
    return true;
}

bool endsWithNoCase(const QByteArray& bytes, const char* suffix)
{
    const auto n = qsizetype(std::strlen(suffix));
    return bytes.size() >= n && bytes.right(n).compare(suffix, Qt::CaseInsensitive) == 0;
}

std::optional<DevJobChannel> channelOf(const QByteArray& name)
{
    const QByteArray n = name.trimmed();
    const struct
    {
        const char* name;
        DevJobChannel channel;
    } channels[] = {{"eMail", DevJobChannel::EMail}, {"fax", DevJobChannel::Fax}, {"dirov", DevJobChannel::Dirov}, {"sms", DevJobChannel::Sms}};
    for (const auto& c : channels)
        if (n.compare(c.name, Qt::CaseInsensitive) == 0)
            return c.channel;
    return std::nullopt;
}

bool documentTypeKnown(int64_t type)
{
    return type == 0 || type == 2 || type == 9 || type == 10 || (type >= kFirstDocumentTypeOfKind5 && type <= kLastDocumentType);
}

// Sets the value and its readings. False when the bytes are no text of the line's code page.
bool setValue(DevJobCommand& command, const QByteArray& value, bool serverText, QString* error)
{
    command.value = value;
    if (command.utf8) {
        command.text = utf8Text(value).value_or(QString());  // the whole line was checked
    } else if (serverText) {
        // The call gets a pointer without a length, so a zero byte would cut the text short;
        // parseLine refuses lines that hold one.
        const std::optional<QString> text = CreateStringFromDOSLatin(value.constData());
        if (!text) {
            *error = QStringLiteral("the UTF-8 text behind the marker is not valid");
            return false;
        }
        command.text = *text;
    } else {
        command.text = CodePages::decode(CodePage::WindowsLatin1, value);
    }
    // A server text from a line that is not UTF-8 keeps its bytes as they came. Otherwise the
    // server form is made from the decoded text, so both forms are set however the line was
    // written.
    if (serverText && !command.utf8) {
        command.serverText = value;
    } else {
        QString marked;
        command.serverText = ConvertUnicode(command.text, marked, true);
    }
    return true;
}

}  // namespace

// The pointers lead into this job's own list, so they hold only while the job lives and its
// commands are not changed. File order is kept.
QList<const DevJobCommand*> DevParsedJob::all(DevJobCommandKind kind) const
{
    QList<const DevJobCommand*> found;
    for (const DevJobCommand& c : commands)
        if (c.kind == kind)
            found.append(&c);
    return found;
}

// Searches from the end, so that the later of two commands of the same kind is the one found; null
// when there is none.
const DevJobCommand* DevParsedJob::last(DevJobCommandKind kind) const
{
    for (qsizetype i = commands.size(); i-- > 0;)
        if (commands[i].kind == kind)
            return &commands[i];
    return nullptr;
}

namespace DevJobCommands {

std::optional<DevJobCommandKind> commandKind(const QByteArray& word)
{
    if (const Word* w = wordOf(word))
        return w->kind;
    return std::nullopt;
}

// The checks go from the whole line to its parts: marker, zero bytes, encoding, word, then the
// arguments by kind. The first failure ends the parsing and leaves its reason in error, which may
// be null. The utf8 argument says how this line is encoded; the caller derives it from the
// commands before.
std::optional<DevJobCommand> parseLine(const QByteArray& line, bool utf8, QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!line.startsWith("@@")) {
        why = QStringLiteral("not a command line");
        return std::nullopt;
    }
    if (line.contains('\0')) {
        why = QStringLiteral("a zero byte in the line");
        return std::nullopt;
    }
    // One check of the whole line is enough, since the pieces taken out below are cut at ASCII
    // bytes and so stay valid UTF-8.
    if (utf8 && !utf8Text(line)) {
        why = QStringLiteral("not UTF-8 after \"@@UTF8COMMANDS 1\"");
        return std::nullopt;
    }
    qsizetype end = 2;
    while (end < line.size() && !isWordEnd(line[end]))
        ++end;
    DevJobCommand c;
    c.word = line.mid(2, end - 2);
    c.utf8 = utf8;
    if (c.word.isEmpty()) {
        why = QStringLiteral("no command word");
        return std::nullopt;
    }
    const Word* word = wordOf(c.word);
    const bool serverText = word ? word->serverText : true;
    c.kind = word ? word->kind : Kind::Printed;
    c.line = utf8 ? QString::fromUtf8(line) : CodePages::decode(serverText ? CodePage::DOSLatin1 : CodePage::WindowsLatin1, line);
    QByteArray rest = line.mid(end);
    const auto value = [&](const QByteArray& v) { return setValue(c, v, serverText, &why); };

    switch (c.kind) {
    // "eMail 11" gives the e-mail channel with document type 11. "fax 11" is refused because only
    // e-mail takes a type, and "eMail 3" because 3 is not a known type.
    case Kind::DataFormat: {
        skipSeparators(rest);
        qsizetype i = 0;
        while (i < rest.size() && !isSeparator(rest[i]))
            ++i;
        const std::optional<DevJobChannel> channel = channelOf(rest.left(i));
        if (!channel) {
            why = QStringLiteral("unknown data format \"%1\"").arg(QString::fromLatin1(rest.left(i)));
            return std::nullopt;
        }
        c.channel = *channel;
        rest.remove(0, i);
        skipSeparators(rest);
        if (!rest.isEmpty()) {
            if (!takeNumbers(rest, 1, c.numbers, &why))
                return std::nullopt;
            if (c.channel != DevJobChannel::EMail || !documentTypeKnown(c.numbers[0])) {
                why = QStringLiteral("document type %1 does not go with this data format").arg(c.numbers[0]);
                return std::nullopt;
            }
        }
        if (!value(line.mid(end).trimmed()))
            return std::nullopt;
        break;
    }
    case Kind::Utf8Commands:
        if (!takeNumbers(rest, 1, c.numbers, &why))
            return std::nullopt;
        if (c.numbers[0] != 0 && c.numbers[0] != 1) {
            why = QStringLiteral("\"@@UTF8COMMANDS\" takes 0 or 1");
            return std::nullopt;
        }
        break;
    case Kind::Utf8Body:
    case Kind::PageEnd:
    case Kind::TrackEntry:
    case Kind::Connect:
        break;  // an argument means nothing
    case Kind::SetSrStr: {
        skipSeparators(rest);
        const std::optional<int64_t> tag = takeNumber(rest);
        if (!tag || *tag < 1 || *tag > 255) {
            why = QStringLiteral("no tag from 1 to 255");
            return std::nullopt;
        }
        if (*tag == 3) {
            why = QStringLiteral("tag 3, the item's file name, is the server's");
            return std::nullopt;
        }
        c.numbers[0] = *tag;
        // "7abc" is refused, while a tag with nothing behind it gives an empty text. The
        // separators before the text are dropped, blanks at its end are kept.
        if (!rest.isEmpty() && !isSeparator(rest[0])) {
            why = QStringLiteral("no separator behind the tag");
            return std::nullopt;
        }
        skipSeparators(rest);
        if (!value(rest))
            return std::nullopt;
        break;
    }
    case Kind::SetSrData:
        // The order matters: recordField limits the width to 1, 2 or 4 before fitsWidth shifts by
        // it. The same holds for the flags below.
        if (!takeNumbers(rest, 3, c.numbers, &why) || !recordField(c.numbers[0], c.numbers[1], &why))
            return std::nullopt;
        if (!fitsWidth(c.numbers[2], c.numbers[1])) {
            why = QStringLiteral("value %1 does not fit %2 bytes").arg(c.numbers[2]).arg(c.numbers[1]);
            return std::nullopt;
        }
        break;
    case Kind::SetSrFlags:
        // Written into a body (a saved chat) the command is closed by "@@".
        if (rest.trimmed().endsWith("@@"))
            rest = rest.trimmed().chopped(2);
        if (!takeNumbers(rest, 4, c.numbers, &why) || !recordField(c.numbers[0], c.numbers[1], &why))
            return std::nullopt;
        if (!fitsWidth(c.numbers[2], c.numbers[1]) || !fitsWidth(c.numbers[3], c.numbers[1])) {
            why = QStringLiteral("mask or bits do not fit %1 bytes").arg(c.numbers[1]);
            return std::nullopt;
        }
        break;
    case Kind::Number:
        if (!value(afterOneSeparator(rest).trimmed()))
            return std::nullopt;
        if (c.value.isEmpty()) {
            why = QStringLiteral("no number");
            return std::nullopt;
        }
        break;
    // "fax:12|{cc}" gives the fax channel, the copy kind Cc and the value "12". The channel ends
    // at the first colon, so later colons stay in the value. An empty entry is accepted here, and
    // parseJob leaves it out of the recipients.
    case Kind::NumberList: {
        rest = afterOneSeparator(rest);
        skipBlanks(rest);
        if (!rest.isEmpty()) {
            const qsizetype colon = rest.indexOf(':');
            const std::optional<DevJobChannel> channel = colon < 0 ? std::nullopt : channelOf(rest.left(colon));
            if (!channel) {
                why = QStringLiteral("no channel (\"eMail:\", \"fax:\", \"dirov:\", \"sms:\")");
                return std::nullopt;
            }
            c.channel = *channel;
            rest.remove(0, colon + 1);
            if (endsWithNoCase(rest, "|{cc}")) {
                c.copy = DevJobCopy::Cc;
                rest.chop(5);
            } else if (endsWithNoCase(rest, "|{bcc}")) {
                c.copy = DevJobCopy::Bcc;
                rest.chop(6);
            }
        }
        if (!value(rest.trimmed()))  // an empty entry names nobody
            return std::nullopt;
        break;
    }
    case Kind::Subject:
    case Kind::Printed:
        if (!value(afterOneSeparator(rest)))
            return std::nullopt;
        break;
    case Kind::To:
    case Kind::From:
    case Kind::AddressFile:
    case Kind::Image:
    case Kind::FormLayout:
    case Kind::Contact:
    case Kind::CoverPage:
    case Kind::Include:
    case Kind::BroadcastList:
        if (!value(afterOneSeparator(rest).trimmed()))
            return std::nullopt;
        c.flag = c.kind == Kind::CoverPage && c.word.compare("XCP", Qt::CaseInsensitive) == 0;
        break;
    case Kind::CommentFile:
    case Kind::NewAttachment:
        if (!value(afterOneSeparator(rest).trimmed()))
            return std::nullopt;
        if (c.value.isEmpty()) {
            why = QStringLiteral("no file named");
            return std::nullopt;
        }
        break;
    case Kind::Priority:
        if (!takeNumbers(rest, 1, c.numbers, &why))
            return std::nullopt;
        if (c.numbers[0] < 0 || c.numbers[0] > 3) {
            why = QStringLiteral("priority %1 is not 0 to 3").arg(c.numbers[0]);
            return std::nullopt;
        }
        break;
    case Kind::OrigTrackingId:
        if (!takeNumbers(rest, 2, c.numbers, &why))
            return std::nullopt;
        if (!fitsWidth(c.numbers[0], 4) || !fitsWidth(c.numbers[1], 4)) {
            why = QStringLiteral("a tracking id word does not fit 32 bits");
            return std::nullopt;
        }
        break;
    case Kind::Archive: {
        skipBlanks(rest);
        if (!rest.startsWith('=')) {
            why = QStringLiteral("no \"=\" behind \"Archive\"");
            return std::nullopt;
        }
        rest.remove(0, 1);
        skipBlanks(rest);
        if (!rest.startsWith('>')) {
            why = QStringLiteral("no \">\" behind \"Archive=\"");
            return std::nullopt;
        }
        // One or two ">" are accepted alike; of the parsed command only c.line still shows which
        // it was.
        rest.remove(0, rest.startsWith(">>") ? 2 : 1);
        QByteArray path = rest.trimmed();
        // A single backslash at the end is dropped, so "C:\arc\" becomes "C:\arc". A path that
        // ends in two backslashes stays as it is, and so does a lone backslash.
        while (path.size() > 1 && path.endsWith('\\') && !path.endsWith("\\\\"))
            path.chop(1);
        if (path.isEmpty()) {
            why = QStringLiteral("no archive named");
            return std::nullopt;
        }
        if (!value(path))
            return std::nullopt;
        break;
    }
    case Kind::Page: {
        QByteArray path = afterOneSeparator(rest).trimmed();
        const qsizetype comma = path.lastIndexOf(',');
        // Only a last part that reads DEL is an option: "a.tif, DEL" gives "a.tif" with the flag
        // set, while "a,b.tif" stays whole as the file name.
        if (comma >= 0 && path.mid(comma + 1).trimmed().compare("DEL", Qt::CaseInsensitive) == 0) {
            c.flag = true;
            path = path.left(comma).trimmed();
        }
        if (path.isEmpty()) {
            why = QStringLiteral("no page file named");
            return std::nullopt;
        }
        if (!value(path))
            return std::nullopt;
        break;
    }
    case Kind::UserHold:
        if (!value(afterOneSeparator(rest).trimmed()))
            return std::nullopt;
        if (c.value.compare("YES", Qt::CaseInsensitive) != 0 && c.value.compare("NO", Qt::CaseInsensitive) != 0) {
            why = QStringLiteral("\"@@USERHOLD\" takes YES or NO");
            return std::nullopt;
        }
        c.flag = c.value.compare("YES", Qt::CaseInsensitive) == 0;
        break;
    case Kind::SendAt:
        if (!value(afterOneSeparator(rest).trimmed()))
            return std::nullopt;
        // Works on c.text, so value() must run first. Days that the calendar lacks, such as
        // 31.02., are refused too.
        if (!QDateTime::fromString(c.text, QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid()) {
            why = QStringLiteral("the send time is not dd.MM.yyyy HH:mm:ss");
            return std::nullopt;
        }
        break;
    }
    return c;
}

// Splits the content into three stretches: header commands before k, the body, and closing
// commands from t on. An e-mail body is copied as one piece, while in other formats commands may
// stand between the body lines and are taken out of them. The first bad line fails the whole job,
// with its number counted from 1.
std::optional<DevParsedJob> parseJob(const QByteArray& content, QString* error)
{
    // Positions instead of copies let the body be cut from the content with its line ends
    // unchanged. If the content begins with "ab\r\n", the first line has start 0, end 2 and next
    // 4.
    struct Line
    {
        qsizetype start = 0;
        qsizetype end = 0;   // without the line end
        qsizetype next = 0;  // behind the line end
    };
    std::vector<Line> lines;
    for (qsizetype pos = 0; pos < content.size();) {
        const qsizetype nl = content.indexOf('\n', pos);
        Line l;
        l.start = pos;
        l.next = nl < 0 ? content.size() : nl + 1;
        l.end = nl < 0 ? content.size() : nl;
        if (l.end > l.start && content[l.end - 1] == '\r')
            --l.end;
        lines.push_back(l);
        pos = l.next;
    }
    const auto bytesOf = [&](const Line& l) { return content.mid(l.start, l.end - l.start); };
    const auto wordKind = [&](const Line& l) -> std::optional<Kind> {
        const QByteArray b = bytesOf(l);
        if (!b.startsWith("@@"))
            return std::nullopt;
        qsizetype end = 2;
        while (end < b.size() && !isWordEnd(b[end]))
            ++end;
        return commandKind(b.mid(2, end - 2));
    };

    DevParsedJob job;
    bool utf8 = false;
    QString why;
    // Lines must come in file order. The utf8 state changes only after "@@UTF8COMMANDS" has been
    // parsed, so that line is still read the old way and the next one the new way.
    const auto take = [&](size_t index) {
        std::optional<DevJobCommand> c = parseLine(bytesOf(lines[index]), utf8, &why);
        if (!c) {
            why = QStringLiteral("line %1: %2").arg(index + 1).arg(why);
            return false;
        }
        c->lineNumber = int(index + 1);
        if (c->kind == Kind::Utf8Commands)
            utf8 = c->numbers[0] == 1;
        if (c->kind == Kind::DataFormat) {
            if (job.dataFormat && (*job.dataFormat != c->channel || job.documentType != int32_t(c->numbers[0]))) {
                why = QStringLiteral("line %1: a second, different data format").arg(index + 1);
                return false;
            }
            job.dataFormat = c->channel;
            job.documentType = int32_t(c->numbers[0]);
        }
        job.commands.append(*c);
        return true;
    };
    const auto fail = [&]() -> std::optional<DevParsedJob> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    // The header.
    size_t k = 0;
    for (; k < lines.size(); ++k) {
        if (!bytesOf(lines[k]).startsWith("@@"))
            break;
        // This stop works only once an e-mail data format has been taken. Before that, and in
        // other formats, an unknown word becomes a Kind::Printed command.
        if (job.dataFormat == DevJobChannel::EMail && !wordKind(lines[k]))
            break;  // the body of an e-mail begins with a "@@" that is no command
        if (!take(k))
            return fail();
    }
    const bool email = job.dataFormat == DevJobChannel::EMail;
    const bool utf8AtBody = utf8;
    const qsizetype bodyStart = k < lines.size() ? lines[k].start : content.size();

    // The announcements at the end.
    size_t t = lines.size();
    // Walks back from the end without parsing, because the lines before t have to be taken first.
    // In an e-mail only NEWATTACHMENT lines count, otherwise every line that starts with "@@". The
    // header before k is not touched.
    while (t > k) {
        const Line& l = lines[t - 1];
        const std::optional<Kind> kind = wordKind(l);
        const bool announcement = email ? kind == Kind::NewAttachment : bytesOf(l).startsWith("@@");
        if (!announcement)
            break;
        --t;
    }
    qsizetype bodyEnd = t < lines.size() ? lines[t].start : content.size();
    // The line end before the first announcement is not part of the body: "Hi\r\n@@NEWATTACHMENT
    // a" gives the body "Hi". The comparison with bodyStart keeps the cut out of the header when
    // the body is empty.
    if (t < lines.size() && wordKind(lines[t]) == Kind::NewAttachment && bodyEnd - 2 >= bodyStart
        && content.mid(bodyEnd - 2, 2) == "\r\n")
        bodyEnd -= 2;

    if (email) {
        job.body = content.mid(bodyStart, bodyEnd - bodyStart);
    } else {
        for (size_t i = k; i < t; ++i) {
            if (bytesOf(lines[i]).startsWith("@@")) {
                if (!take(i))
                    return fail();
            } else if (lines[i].start == lines[i].end && i + 1 < t && wordKind(lines[i + 1]) == Kind::NewAttachment) {
                continue;  // the line end that separates the announcements from what stands before them
            } else {
                job.body += content.mid(lines[i].start, std::min(lines[i].next, bodyEnd) - lines[i].start);
            }
        }
        // Line ends left over between commands are no text, so a body of nothing else becomes
        // empty. An e-mail body does not pass here; it is cleared only if it is exactly one
        // "\r\n".
        bool onlyLineEnds = true;
        for (const char ch : std::as_const(job.body))
            onlyLineEnds = onlyLineEnds && (ch == '\r' || ch == '\n');
        if (onlyLineEnds)
            job.body.clear();
    }
    // An empty body is written as a line end of its own.
    if (job.body == "\r\n")
        job.body.clear();
    for (size_t i = t; i < lines.size(); ++i)
        if (!take(i))
            return fail();

    // True if the header ended in UTF-8 mode or if the body command stands anywhere in the job.
    job.utf8Body = utf8AtBody || job.last(Kind::Utf8Body) != nullptr;
    // Runs after all lines are taken, because the data format may stand below a number. Numbers
    // and TO entries get the job's channel, or fax if none was given; number list entries bring
    // their own.
    const DevJobChannel single = job.dataFormat.value_or(DevJobChannel::Fax);
    for (const DevJobCommand& c : std::as_const(job.commands)) {
        if ((c.kind == Kind::Number || c.kind == Kind::To) && !c.value.isEmpty())
            job.recipients.append({single, c.text, c.serverText, DevJobCopy::To});
        else if (c.kind == Kind::NumberList && !c.value.isEmpty())
            job.recipients.append({c.channel, c.text, c.serverText, c.copy});
    }
    return job;
}

// Each entry is parsed as a NUMBERLIST command, so the same channel names apply. Empty lines and
// lines starting with ";" are skipped, and an entry that cannot be parsed is left out without a
// message.
QList<DevJobRecipient> broadcastRecipients(const QByteArray& list)
{
    QList<DevJobRecipient> out;
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        // "12" is read as "fax:12", and "sms:12" as it stands. "12:34" fails at first because "12"
        // is no channel, and then becomes the fax number "12:34".
        std::optional<DevJobCommand> entry = parseLine("@@NUMBERLIST " + (line.contains(':') ? line : "fax:" + line), false, nullptr);
        if (!entry)  // an unknown channel before a colon: the whole line is the number
            entry = parseLine("@@NUMBERLIST fax:" + line, false, nullptr);
        if (entry && !entry->value.isEmpty())
            out.append({entry->channel, entry->text, entry->serverText, DevJobCopy::To});
    }
    return out;
}

}  // namespace DevJobCommands
