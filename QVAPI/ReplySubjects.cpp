/*
 * Builds the subject of a reply or forward, turning repeated prefixes into one with a count.
 * CheckReply reads a single prefix, CheckPrefixSimp adds up a run of them, and CheckReplyPrefix
 * does this for the opposite prefix and then for its own. The text is held as UTF-32, so that
 * positions and the length limit count whole code points.
 */
#include "QVAPI/ReplySubjects.h"

#include <QChar>

namespace {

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

// Gives NUL past the end, so CheckReply can look ahead without testing the length each time.
char32_t at(const std::u32string& text, size_t i)
{
    return i < text.size() ? text[i] : U'\0';
}

std::u32string wide(const QString& text)
{
    const QList<uint> units = text.toUcs4();
    return std::u32string(units.begin(), units.end());
}

QString narrow(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

void cut(std::u32string& text)
{
    if (text.size() > kMaxReplySubject)
        text.resize(kMaxReplySubject);
}

}  // namespace

// Reads one prefix at the cursor and returns its count, or -1. "Re: " counts 1, "Re-3: " and
// "Re[3]: " count 3. Foreign markers are first rewritten in the text itself, and that stays even
// when the result is -1. The cursor may have moved on failure, so the caller has to restore it.
int32_t CheckReply(std::u32string& text, size_t& cursor, std::u32string_view prefix)
{
    if (prefix.size() < 2)
        return -1;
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
    if ((first != prefix[0] && first != lower(prefix[0])) || (second != prefix[1] && second != upper(prefix[1]))
        || (third != U'-' && third != U':' && third != U'['))
        return -1;

    size_t i = cursor + 2;
    if (third == U'-' || third == U'[')
        ++i;
    // The number is read whole, but only one or two of its digits are stepped over: a count of three
    // digits leaves the prefix unrecognised.
    int64_t number = 0;
    // The bound stops a long row of digits from overflowing: the number never exceeds 9,999,999.
    for (size_t d = i; d < text.size() && text[d] >= U'0' && text[d] <= U'9' && number < 1'000'000; ++d)
        number = number * 10 + (text[d] - U'0');
    int32_t count = 1;
    if (number != 0) {
        i += number <= 9 ? 1 : 2;
        count = int32_t(number);
    }
    if (third == U'[') {
        if (at(text, i) == U']')
            ++i;
        if (at(text, i) == U':')
            ++i;
    } else {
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

// Adds up consecutive prefixes: "Re: Re-2: Hi" gives 3 and leaves the cursor at "Hi". On -1 the
// cursor is back where it was.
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

// Appends the new subject to `out`. With "Re", "Re: Re-2: Hi" becomes "Re-4: Hi", and "Fw: Fw: Hi"
// becomes "Re: Fw-2: Hi".
void CheckReplyPrefix(const QString& subject, const QString& prefix, QString& out)
{
    std::u32string buffer = wide(subject);
    cut(buffer);
    const std::u32string own = wide(prefix);
    const std::u32string other = prefix.compare(QStringLiteral("Re"), Qt::CaseInsensitive) == 0 ? U"Fw" : U"Re";

    size_t cursor = 0;
    const int32_t otherCount = CheckPrefixSimp(other, buffer, cursor);
    // A single opposite prefix stays as it stands; only two or more are merged.
    if (otherCount >= 2) {
        buffer = other + U"-" + wide(QString::number(otherCount)) + U": " + buffer.substr(cursor);
        cut(buffer);
    }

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
