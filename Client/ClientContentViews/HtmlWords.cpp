/*
 * Turns HTML into plain text in one forward scan, without building a tree or checking that tags
 * match. At each position words() takes a comment, a tag, a blank, a character reference or a run
 * of plain text and moves the index past it. Two closures write the result, one for text and one
 * for line breaks. They share the pendingSpace flag, so a blank is written only once text follows
 * it.
 */
#include "Client/ClientContentViews/HtmlWords.h"

#include <array>
#include <initializer_list>
#include <optional>

namespace HtmlWords {

namespace {

// A no-break space is not among these, so one decoded from a reference is kept and not merged with
// its neighbours.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool equalsAny(QStringView name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Elements whose start or end begins a new line.
bool startsBlock(QStringView name)
{
    return equalsAny(name, {"p",  "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table", "blockquote", "pre",
                            "hr", "ul",  "ol", "dl", "dt", "dd", "section", "article", "header", "footer", "address", "center"});
}

// Elements whose content is no text of the page.
bool hidesContent(QStringView name)
{
    return equalsAny(name, {"script", "style", "head", "title", "template", "noscript", "object", "svg", "math"});
}

// The character of a reference after "&" (without it); nullopt when it is none we know.
std::optional<char32_t> reference(QStringView name)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint value = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                    : name.mid(1).toUInt(&ok, 10);
        // A number that parses but names no character, such as 0 or D800 hex, gives U+FFFD; one
        // that does not parse gives nullopt, so the caller keeps it as text.
        if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return ok ? std::optional<char32_t>(0xFFFD) : std::nullopt;
        return char32_t(value);
    }
    static const std::array<std::pair<const char*, char32_t>, 12> named = {{{"amp", u'&'},
                                                                           {"lt", u'<'},
                                                                           {"gt", u'>'},
                                                                           {"quot", u'"'},
                                                                           {"apos", u'\''},
                                                                           {"nbsp", 0xA0},
                                                                           {"copy", 0xA9},
                                                                           {"reg", 0xAE},
                                                                           {"euro", 0x20AC},
                                                                           {"ndash", 0x2013},
                                                                           {"mdash", 0x2014},
                                                                           {"hellip", 0x2026}}};
    // Names are compared with case, so "AMP" is not found and stays as written.
    for (const auto& [n, c] : named)
        if (name == QLatin1String(n))
            return c;
    return std::nullopt;
}

}  // namespace

QString words(QStringView html)
{
    QString out;
    out.reserve(html.size() / 2);
    bool pendingSpace = false;
    // Blanks before the break are cut, and at most one empty line is kept: after a paragraph "a",
    // its end tag makes "a\n", the next start tag "a\n\n", and a further block tag adds nothing.
    const auto newline = [&] {
        while (!out.isEmpty() && out.back() == u' ')
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(QLatin1String("\n\n")))
            out += u'\n';
        pendingSpace = false;
    };
    // The waiting blank is dropped at the start of the text and after a line break.
    const auto put = [&](QStringView text) {
        if (pendingSpace && !out.isEmpty() && out.back() != u'\n')
            out += u' ';
        pendingSpace = false;
        out += text;
    };
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<') {
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            // The tag's name, then its end, outside quoted attribute values.
            qsizetype j = i + 1;
            const bool closing = j < n && html[j] == u'/';
            if (closing)
                ++j;
            const qsizetype nameStart = j;
            while (j < n && (html[j].isLetterOrNumber() || html[j] == u'-'))
                ++j;
            const QStringView name = html.mid(nameStart, j - nameStart);
            if (name.isEmpty() && !(j < n && (html[j] == u'!' || html[j] == u'?'))) {
                put(QStringView(u"<"));  // a "<" that starts no tag is text
                ++i;
                continue;
            }
            // A ">" inside a quoted value does not end the tag, and the other kind of quote inside
            // a value is plain content.
            QChar quote;
            while (j < n && (!quote.isNull() || html[j] != u'>')) {
                if (quote.isNull() && (html[j] == u'"' || html[j] == u'\''))
                    quote = html[j];
                else if (html[j] == quote)
                    quote = QChar();
                ++j;
            }
            i = j < n ? j + 1 : n;
            // The content is passed over by searching for the end tag, so a "<" in a script is not
            // taken for a tag. Without an end tag the rest of the text is dropped.
            if (!closing && hidesContent(name)) {
                // Up to the element's end tag.
                const QString endTag = QStringLiteral("</") + name.toString();
                const qsizetype end = html.indexOf(endTag, i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                } else {
                    const qsizetype close = html.indexOf(u'>', end);
                    i = close < 0 ? n : close + 1;
                }
                continue;
            }
            // Start and end tags both count here. Cells and images only ask for a blank, so
            // neighbouring cells a and b give "a b", while other inline tags leave a word they
            // split in one piece.
            if (startsBlock(name))
                newline();
            else if (!name.isEmpty())
                pendingSpace = pendingSpace || equalsAny(name, {"td", "th", "img"});
            continue;
        }
        if (isSpace(c)) {
            pendingSpace = true;
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype j = i + 1;
            // At most ten characters after the "&" are taken as the name; the semicolon is
            // optional.
            while (j < n && j - i <= 10 && (html[j].isLetterOrNumber() || html[j] == u'#'))
                ++j;
            if (const std::optional<char32_t> decoded = reference(html.mid(i + 1, j - i - 1)); decoded && j > i + 1) {
                // Code points from 10000 hex need two UTF-16 units: 1F600 hex becomes D83D and
                // DE00.
                char16_t units[2];
                const qsizetype count = QChar::requiresSurrogates(*decoded) ? 2 : 1;
                if (count == 2) {
                    units[0] = QChar::highSurrogate(*decoded);
                    units[1] = QChar::lowSurrogate(*decoded);
                } else {
                    units[0] = char16_t(*decoded);
                }
                put(QStringView(units, count));
                i = j < n && html[j] == u';' ? j + 1 : j;
                continue;
            }
        }
        // A run of plain text at once.
        qsizetype j = i + 1;
        // j starts one past i, so an "&" that was no reference passes as text and the loop is sure
        // to move on.
        while (j < n && html[j] != u'<' && html[j] != u'&' && !isSpace(html[j]))
            ++j;
        put(html.mid(i, j - i));
        i = j;
    }
    // Block tags at the end leave breaks with no text after them.
    while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\n'))
        out.chop(1);
    return out;
}

}  // namespace HtmlWords
