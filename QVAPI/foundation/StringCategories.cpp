/*
 * Handles texts by value or in place: resource texts, one-argument formats, path pieces,
 * comparisons, trimming and extension changes, and decodes Base64 through libcrypto. The resource
 * loaders all end in newWithResourceKey, which falls back to the key, so a missing text shows as
 * its key. The extension functions share extensionDot while the file and folder functions share
 * folderSeparator, and the two treat mixed separators differently. Apart from one constant locale,
 * the text functions keep no state between calls.
 */
#include "QVAPI/foundation/StringCategories.h"

#include "Platform/ResourceTable.h"
#include "QVAPI/foundation/CryptoLibrary.h"

#include <QLocale>

#include <climits>

namespace StringCustom {

QString newWithResourceKey(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("");
    const QString text = ResourceTable::lookup(key);
    return text.isEmpty() ? key : text;
}

QString newWithResourceID(unsigned long id)
{
    return newWithResourceKey(QString::number(id));
}

void loadWithResourceKey(QString& target, const QString& key)
{
    target = newWithResourceKey(key);
}

void loadWithResourceID(QString& target, unsigned long id)
{
    target = newWithResourceID(id);
}

QString stringFromNumber(int number)
{
    // German number formatting: "." between groups of three, whatever the user's locale.
    static const QLocale formatter(QLocale::German, QLocale::Germany);
    return formatter.toString(number);
}

QString stringWithFormat(const QString& format, const QString& argument)
{
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at < 0)
        return format;
    return format.left(at) + argument + format.mid(at + 2);
}

QString stringWithFormat(const QString& format, long long number)
{
    // Tries each "%" until one starts an integer placeholder. In "%%d %ld" with 5, the pair at 0
    // moves the search on to position 2, the "%" at 4 skips its "l" and finds "d", and the result
    // is "%%d 5": the pair is stepped over, not reduced to one "%".
    for (qsizetype at = format.indexOf(QLatin1Char('%')); at >= 0; at = format.indexOf(QLatin1Char('%'), at + 1)) {
        qsizetype end = at + 1;
        if (end < format.size() && format.at(end) == QLatin1Char('%')) {
            at = end;  // "%%" is no placeholder
            continue;
        }
        int longs = 0;
        while (longs < 2 && end < format.size() && format.at(end) == QLatin1Char('l')) {
            ++end;
            ++longs;
        }
        if (end < format.size()) {
            const QChar c = format.at(end);
            if (c == QLatin1Char('d') || c == QLatin1Char('i'))
                return format.left(at) + QString::number(number) + format.mid(end + 1);
            // A negative number wraps to its 64-bit unsigned value, with or without "l": -1 gives
            // 18446744073709551615.
            if (c == QLatin1Char('u'))
                return format.left(at) + QString::number(static_cast<unsigned long long>(number)) + format.mid(end + 1);
        }
    }
    return format;
}

namespace {

// Position of the separator that ends the folder part: the last "/", or without one the last "\".
qsizetype folderSeparator(const QString& path)
{
    // A "/" wins even when a "\" follows it: in "a/b\c" the separator is at 1, so justFileName
    // gives "b\c" and justPathName gives "a".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? slash : path.lastIndexOf(QLatin1Char('\\'));
}

// Start of the last component: after the last "/" or "\", whichever comes later.
qsizetype lastComponentStart(const QString& path)
{
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

// Position of the dot that starts the last component's extension, or -1.
qsizetype extensionDot(const QString& path)
{
    // For "a.b/c" the last dot is at 1 but the last component starts at 4, so the dot belongs to
    // the folder and the result is -1.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= lastComponentStart(path) ? dot : -1;
}

int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

QString justFileName(const QString& path)
{
    const qsizetype sep = folderSeparator(path);
    return sep < 0 ? path : path.mid(sep + 1);
}

void justFileName(const QString& path, QString& target)
{
    target = justFileName(path);
}

QString justPathName(const QString& path)
{
    const qsizetype sep = folderSeparator(path);
    return sep < 0 ? path : path.left(sep);
}

void justPathName(const QString& path, QString& target)
{
    target = justPathName(path);
}

QString& getExtension(const QString& path, QString& target)
{
    const qsizetype dot = extensionDot(path);
    target = dot < 0 ? QStringLiteral("") : path.mid(dot + 1);
    return target;
}

bool shortenFileName(const QString& text, QString* target, unsigned size)
{
    if (!target)
        return false;
    *target = text;
    // Equal length counts as cut although no character is lost: a five-character text gives true
    // for size 5 and false for size 6.
    if (static_cast<qsizetype>(size) > text.size())
        return false;
    target->truncate(size);
    return true;
}

int compare(const QString& text, const QString& other, unsigned length)
{
    // A length beyond the text takes all of it. Only this side is cut: "abcdef" against "abc"
    // gives 0 with length 3 and 1 with length 4.
    return sign(QStringView(text).left(length).compare(other, Qt::CaseSensitive));
}

int caseInsensitiveCompare(const QString& text, const QString& other, unsigned length)
{
    return sign(QStringView(text).left(length).compare(other, Qt::CaseInsensitive));
}

qsizetype count(const QString& text)
{
    return text.size();
}

void empty(QString& s)
{
    s.clear();
}

int numericalCompare(const QString& s, const QString& other)
{
    const qsizetype n1 = s.size();
    const qsizetype n2 = other.size();
    qsizetype i = 0;
    qsizetype j = 0;
    // The two positions can drift apart, because equal numbers may have runs of different length.
    // Digits are compared in place and never turned into an integer, so a long run cannot
    // overflow.
    while (i < n1 && j < n2) {
        const QChar a = s.at(i);
        const QChar b = other.at(j);
        if (a.isDigit() && b.isDigit()) {
            // Compare the runs by value: without leading zeros, the longer run is larger, else the
            // first differing digit decides.
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < n1 && s.at(ei).isDigit())
                ++ei;
            while (ej < n2 && other.at(ej).isDigit())
                ++ej;
            qsizetype si = i;
            qsizetype sj = j;
            // The last digit is kept, so a run of zeros still has one digit to compare. "007" and
            // "7" both shrink to "7", which makes "a007" and "a7" compare equal although the texts
            // differ.
            while (si < ei - 1 && s.at(si).digitValue() == 0)
                ++si;
            while (sj < ej - 1 && other.at(sj).digitValue() == 0)
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj) {
                const int d = s.at(si).digitValue() - other.at(sj).digitValue();
                if (d != 0)
                    return sign(d);
            }
            i = ei;
            j = ej;
            continue;
        }
        // Outside digit runs the UTF-16 code units decide, so case matters and "B" comes before
        // "a".
        if (a != b)
            return a.unicode() < b.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    const qsizetype rest1 = n1 - i;
    const qsizetype rest2 = n2 - j;
    return rest1 == rest2 ? 0 : (rest1 < rest2 ? -1 : 1);
}

void trimLeft(QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    s.remove(0, i);
}

void trimRight(QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
}

void trim(QString& s)
{
    trimLeft(s);
    trimRight(s);
}

QString& setExtension(QString& s, const QString& name, const QString& extension)
{
    if (name.isNull() || extension.isNull())
        return s;
    // Built apart from the receiver, so `name` may be the receiver itself.
    QString result = name;
    const qsizetype dot = extensionDot(result);
    if (dot >= 0)
        result.truncate(dot);
    if (!extension.isEmpty())
        result += QLatin1Char('.') + extension;
    s = result;
    return s;
}

QString& killExtension(QString& s, const QString& name)
{
    return setExtension(s, name, QStringLiteral(""));
}

qsizetype replaceOccurrencesOfString(QString& s, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return 0;
    QString result;
    qsizetype replaced = 0;
    qsizetype from = 0;
    // The search goes on behind each match, so matches do not overlap and inserted text is not
    // searched again: "aa" to "b" in "aaa" gives "ba" and returns 1.
    for (qsizetype at = s.indexOf(find); at >= 0; at = s.indexOf(find, from)) {
        result += QStringView(s).mid(from, at - from);
        result += replacement;
        from = at + find.size();
        ++replaced;
    }
    if (replaced > 0) {
        result += QStringView(s).mid(from);
        s = result;
    }
    return replaced;
}

QString& addBackSlash(QString& s)
{
    if (!s.endsWith(QLatin1Char('\\')))
        s += QLatin1Char('\\');
    return s;
}

QString& left(QString& s, unsigned n)
{
    if (static_cast<qsizetype>(n) < s.size())
        s.truncate(n);
    return s;
}

QString& right(QString& s, unsigned n)
{
    if (static_cast<qsizetype>(n) < s.size())
        s.remove(0, n);
    return s;
}

}  // namespace StringCustom

namespace StringBase64 {

QByteArray decodeBase64(const QString& text)
{
    return decodeBase64WithNewlines(text, true);
}

QByteArray decodeBase64WithNewlines(const QString& text, bool newlines)
{
    // Base64 text is ASCII, so the server code page only matters for characters that are never valid
    // Base64; Latin 1 hands them to the decoder as bytes it refuses just the same.
    QByteArray in = text.toLatin1();
    // The decoder in line mode only takes lines that end in a line break, so a text without a final
    // one (a single short line, as a rule) would come out empty.
    if (newlines && !in.isEmpty() && !in.endsWith('\n'))
        in.append('\n');
    QByteArray out;
    const CryptoLibrary& crypto = libcrypto();
    if (in.size() > INT_MAX || !crypto.loaded)
        return out;
    // The memory BIO reads from `in` without copying it, so `in` must stay alive and unchanged
    // until the chain is freed.
    BIO* source = crypto.BIO_new_mem_buf(in.constData(), static_cast<int>(in.size()));
    BIO* filter = crypto.BIO_new(crypto.BIO_f_base64());
    if (!source || !filter) {
        crypto.BIO_free(source);
        crypto.BIO_free(filter);
        return out;
    }
    if (!newlines)
        crypto.BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    // The filter becomes the head of the chain: a read from it pulls text out of `source` and
    // gives decoded bytes. Freeing the chain from its head releases both.
    BIO* chain = crypto.BIO_push(filter, source);
    char chunk[512];
    for (;;) {
        const int n = crypto.BIO_read(chain, chunk, sizeof chunk);
        // The end of the text and a decoding error both stop the loop, so broken input gives the
        // bytes decoded so far and no sign of the error.
        if (n <= 0)
            break;
        out.append(chunk, n);
    }
    crypto.BIO_free_all(chain);
    return out;
}

}  // namespace StringBase64
