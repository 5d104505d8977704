/*
 * Recognises the URL schemes a web view may use and takes their addresses apart, working on text
 * alone without reading any resource. SchemeOf matches the word before the first colon against a
 * fixed table, and most parsers percent-decode the address before they cut it up. Text that does
 * not fit gives None, an empty string, nullopt or a default request, never a partly filled result.
 * The only changeable state is the handler slot of ProgramLinkHandler, which the whole program
 * shares.
 */
#include "Client/ClientContentViews/URLSchemes.h"

#include <QStringDecoder>
#include <QUrl>

#include <array>

namespace {

struct SchemeWord
{
    UrlScheme scheme;
    const char* word;
};

// In the order the schemes are tested.
constexpr std::array<SchemeWord, 9> kSchemes = {{
    {UrlScheme::Cid, "cid"},
    {UrlScheme::QvFile, "qvfile"},
    {UrlScheme::Res, "res"},
    {UrlScheme::QvAsync, "qvasync"},
    {UrlScheme::Qvise0tx, "qvise-0tx"},
    {UrlScheme::Mailto, "mailto"},
    {UrlScheme::Phone, "phone"},
    {UrlScheme::Sms, "sms"},
    {UrlScheme::Fax, "fax"},
}};

// Rows 1 to 20 of the two image tables; only one row of each names an image.
QString gifImage(int n)
{
    return n == 19 ? QStringLiteral("header.png") : QString();
}

QString pngImage(int n)
{
    return n == 18 ? QStringLiteral("processed_by_qorvel.png") : QString();
}

// The decimal number at the start of the text; 0 when there is none, -1 when it is too long to be a row.
int leadingNumber(const QString& text)
{
    int n = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value, hence the ASCII test.
    for (qsizetype i = 0; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 0x80; ++i) {
        // Six digits keep n below 1000000, so it cannot overflow; a seventh ends the parse with
        // -1.
        if (i >= 6)
            return -1;
        n = n * 10 + (text.at(i).unicode() - '0');
    }
    return n;
}

// Deletes the first occurrence of the prefix and gives the number that then starts the text, or
// nullopt when the prefix is not there.
std::optional<int> takePrefixNumber(QString& text, QLatin1StringView prefix)
{
    const qsizetype at = text.indexOf(prefix, 0, Qt::CaseSensitive);
    if (at < 0)
        return std::nullopt;
    // Characters ahead of the prefix stay in front: "x", the prefix and "19" leave "x19", which
    // gives 0 and so no row.
    text.remove(at, prefix.size());
    return leadingNumber(text);
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString backslashed(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

}  // namespace

UrlScheme SchemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    // Covers both a missing colon (-1) and an empty word before it (0).
    if (colon <= 0)
        return UrlScheme::None;
    const QStringView word = QStringView(url).left(colon);
    for (const SchemeWord& s : kSchemes)
        if (word.compare(QLatin1StringView(s.word), Qt::CaseInsensitive) == 0)
            return s.scheme;
    return UrlScheme::None;
}

QString SchemeName(UrlScheme scheme)
{
    for (const SchemeWord& s : kSchemes)
        if (s.scheme == scheme)
            return QString::fromLatin1(s.word);
    return {};
}

bool IsLinkScheme(UrlScheme scheme)
{
    return scheme == UrlScheme::Mailto || scheme == UrlScheme::Phone || scheme == UrlScheme::Sms || scheme == UrlScheme::Fax;
}

bool SchemeServedTo(UrlScheme scheme, ViewRole role)
{
    if (scheme == UrlScheme::None)
        return false;
    // Received HTML could name any local file (private keys among them).
    if (scheme == UrlScheme::QvFile)
        return role == ViewRole::Editor;
    return true;
}

// Escapes are gathered as raw bytes and decoded only at the end, because one character may span
// several of them: "%C3%A9" gives the bytes C3 A9 and then a single "é". A plus sign stays a plus
// sign.
std::optional<QString> PercentDecodedUtf8(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%'))
            continue;
        bytes += QStringView(text).mid(plainFrom, i - plainFrom).toUtf8();
        // Both digits must lie inside the text, so "%4" at the end fails. A bad first digit makes
        // low -1 as well, so testing low is enough.
        const int high = i + 2 < text.size() ? hexValue(text.at(i + 1).unicode()) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2).unicode()) : -1;
        if (low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        // Skips the two digits, and the loop's own step passes the percent sign. Plain text
        // resumes at the character after them.
        i += 2;
        plainFrom = i + 1;
    }
    bytes += QStringView(text).mid(plainFrom).toUtf8();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    // Well-formed escapes can still give bytes that are not UTF-8, such as "%FF"; the whole text
    // is then refused.
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString ResourceImageName(const QString& url)
{
    if (url.isEmpty())
        return {};
    QString text = url;
    // A row from 1 to 20 ends the search even when its name is empty. Otherwise the PNG test goes
    // on with the text from which the GIF prefix, if found, is already deleted.
    if (const std::optional<int> n = takePrefixNumber(text, QLatin1StringView("res://qvwin32.exe/GIF/GIF")); n && *n >= 1 && *n <= 20)
        return gifImage(*n);
    if (const std::optional<int> n = takePrefixNumber(text, QLatin1StringView("res://qvwin32.exe/PNG/PNG")); n && *n >= 1 && *n <= 20)
        return pngImage(*n);
    return {};
}

QviseRequest ParseQvise0tx(const QString& url)
{
    const std::optional<QString> text = PercentDecodedUtf8(url);
    if (!text || text->isEmpty())
        return {};
    // Drops "qvise-0tx:", ten characters. The scheme is not tested here, so the caller must have
    // established it.
    const QString rest = text->mid(10);
    // The order of the tests decides: any dollar sign makes the request a file, even with a
    // question mark behind it. Text ahead of the marker is dropped, so "a$*$b" asks for file "b".
    const qsizetype marker = rest.indexOf(QLatin1StringView("$*$"));
    if (marker >= 0)
        return {QviseRequest::File, rest.mid(marker + 3), 0};
    if (rest.contains(QLatin1Char('$')))
        return {QviseRequest::File, rest, 0};
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question < 0)
        return {};
    const QString query = rest.mid(question + 1);
    if (!query.startsWith(QLatin1StringView("pid"), Qt::CaseInsensitive))
        return {};
    int32_t number = 0;
    // A bare "pid" without the equals sign keeps number 0, while "pid=12&x" gives 12.
    if (query.startsWith(QLatin1StringView("pid="), Qt::CaseInsensitive)) {
        // Decimal digits up to the first other character; a number beyond 32 bits names no property.
        int64_t n = 0;
        for (qsizetype i = 4; i < query.size() && query.at(i) >= QLatin1Char('0') && query.at(i) <= QLatin1Char('9'); ++i) {
            n = n * 10 + (query.at(i).unicode() - '0');
            // Tested after each digit, so n is at most INT32_MAX before the next multiplication
            // and cannot overflow 64 bits.
            if (n > INT32_MAX)
                return {};
        }
        number = int32_t(n);
    }
    if (number == kRefusedProperty)
        return {};
    return {QviseRequest::Property, rest.left(question), number};
}

bool ServerPathOfItem(const QString& path, const QString& itemStem)
{
    // An empty stem would match any path that starts with a dot.
    if (itemStem.isEmpty())
        return false;
    const QString p = backslashed(path);
    const QString stem = backslashed(itemStem);
    if (p.compare(stem, Qt::CaseInsensitive) == 0)
        return true;
    // The dot must follow the stem directly and have something behind it. For the stem "a\b1",
    // "a\b1.x" passes, while "a\b12.x" and "a\b1." do not.
    if (p.size() <= stem.size() + 1 || !p.startsWith(stem, Qt::CaseInsensitive) || p.at(stem.size()) != QLatin1Char('.'))
        return false;
    // A side file's extension, never a way out of the item's folder.
    const QStringView extension = QStringView(p).mid(stem.size() + 1);
    return !extension.contains(QLatin1Char('\\')) && !extension.contains(QLatin1Char(':'));
}

std::optional<QString> QvAsyncAddress(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const std::optional<QString> specifier = PercentDecodedUtf8(url.mid(colon + 1));
    // "AddressImage?email=" and at least one character of an address.
    constexpr qsizetype kPrefix = 19;
    if (!specifier || specifier->size() <= kPrefix)
        return std::nullopt;
    // Cut by count after decoding, so an escaped character in the prefix counts as one, like a
    // plain one.
    return specifier->mid(kPrefix);
}

std::optional<QString> QvFilePath(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0 || SchemeOf(url) != UrlScheme::QvFile)
        return std::nullopt;
    QString rest = url.mid(colon + 1);
    if (rest.startsWith(QLatin1StringView("//")))
        rest.remove(0, 2);
    std::optional<QString> path = PercentDecodedUtf8(rest);
    // Tested on the decoded text, so a zero character written as "%00" is caught too.
    if (!path || !path->startsWith(QLatin1Char('/')) || path->contains(QChar(0)))
        return std::nullopt;
    return path;
}

QString QvFileAddress(const QString& path)
{
    return QStringLiteral("qvfile://") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

std::optional<LinkAction> ParseLink(const QString& url)
{
    const UrlScheme scheme = SchemeOf(url);
    if (!IsLinkScheme(scheme))
        return std::nullopt;
    const std::optional<QString> text = PercentDecodedUtf8(url);
    if (!text)
        return std::nullopt;
    // The scheme word matched before decoding, so it holds no escapes and its length also fits the
    // decoded text: "sms:123" loses four characters and leaves "123".
    const QString target = text->mid(SchemeName(scheme).size() + 1);
    switch (scheme) {
    case UrlScheme::Mailto:
        return LinkAction{LinkAction::Message, 1, target};
    case UrlScheme::Fax:
        return LinkAction{LinkAction::Message, 2, target};
    case UrlScheme::Sms:
        return LinkAction{LinkAction::Message, 4, target};
    // Only Phone gets here, since IsLinkScheme let just four schemes through.
    default:
        return LinkAction{LinkAction::Call, 0, target};
    }
}

std::function<void(const LinkAction&)>& ProgramLinkHandler()
{
    // Created empty on the first call and handed out by reference, so the same function serves to
    // set and to read it. Calling an empty std::function throws, so test it before use.
    static std::function<void(const LinkAction&)> handler;
    return handler;
}
