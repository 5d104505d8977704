/*
 * Loads an item's plain and HTML text from the server, keeps both as QStrings and writes a plain
 * text back out. Loading takes bytes from a body file or a property, decodes them as UTF-8 or from
 * an older encoding and stores the result in the stream; the HTML path then rewrites the charset
 * META tag. CApiFormattedText pairs the two streams and creates a missing one when a text is set.
 * The process-wide content-id map sits behind a lock: lookups answer false before InitializeHtml
 * has run and again after UninitializeHtml.
 */
#include "QVAPI/items/ItemBody.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/foundation/LocalFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A read that returns fewer bytes than this is taken as the end of the file.
constexpr int32_t kPlainBlock = 2048;
// Bytes kept beyond the declared size of the HTML property, and the largest size believed.
constexpr int32_t kHtmlSlack = 200;
// The size comes from the server and decides an allocation, so it is bounded before it is used.
constexpr int32_t kHtmlMaxSize = 256 * 1024 * 1024;
constexpr uint32_t kHtmlProperty = 1;
constexpr uint32_t kHtmlCharsetProperty = 230;
constexpr uint32_t kCharsetRoom = 200;
// Only tags that start (and end) below this position are examined.
constexpr qsizetype kMetaScanLimit = 4000;
// An attachment list entry, and where its file name lies in it.
constexpr int64_t kListEntrySize = 208;
// The name field ends at byte 85 + 119 = 204, inside the 208-byte entry.
constexpr size_t kEntryFileNameOffset = 85;
constexpr size_t kEntryFileNameWidth = 119;

// The bytes as UTF-8, or nothing when they are not valid UTF-8. A byte order mark is kept as text.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of being held back for a next
    // call, so a truncated text is reported here. ConvertInitialBom keeps a leading mark in the
    // result.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.isNull() ? QStringLiteral("") : text;
}

// The search stops at `room`, so a buffer without a NUL is not read past its end.
QByteArrayView untilNul(const char* bytes, size_t room)
{
    return QByteArrayView(bytes, qsizetype(strnlen(bytes, room)));
}

// The text's bytes as the body file or the job holds them.
QByteArray plainBytes(const QString& text, bool utf8)
{
    return utf8 ? text.toUtf8() : StringCustom::cStringUsingDOSLatinEncoding(text);
}

QString metaLine(const QString& charset)
{
    return QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=%1\">").arg(charset);
}

// The size test comes first: with `at` beyond the end the difference is negative and the answer is
// false before mid is used.
bool startsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    return text.size() - at >= word.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text streams

CApiTextStream::CApiTextStream(std::shared_ptr<CApiAccount> account)
    : m_pAccount(std::move(account)), m_strText(QStringLiteral(""))
{
}

CApiTextStream::~CApiTextStream() = default;

void CApiTextStream::loadText(const QString& /*source*/, int32_t /*type*/, int32_t /*reserved*/) {}

void CApiTextStream::loadText(PropertyDescriptor* /*property*/, int32_t /*type*/, int32_t /*reserved*/) {}

void CApiTextStream::setTextValue(const QString& text)
{
    m_strText = text.isNull() ? QStringLiteral("") : text;
}

QString CApiTextStream::getCharset() const
{
    return QStringLiteral("unicode");
}

// The empty cases are answered first because QString finds an empty pattern at position 0, which
// would count as a hit.
qsizetype CApiTextStream::findNoCase(const QString& pattern) const
{
    if (m_strText.isEmpty() || pattern.isEmpty())
        return kTextNotFound;
    const qsizetype at = m_strText.indexOf(pattern, 0, Qt::CaseInsensitive);
    return at < 0 ? kTextNotFound : at;
}

void CApiPlainTextStream::loadText(const QString& source, int32_t type, int32_t reserved)
{
    if (type == TEXTLOAD_PLAIN_UTF8 || type == TEXTLOAD_PLAIN_SERVER)
        loadPlainText(source, type == TEXTLOAD_PLAIN_SERVER, reserved);
}

// The text is replaced once the file is open, even when no byte can be read. The limit is checked
// after each full block: with a limit of 3000 the first 2048 bytes are not enough, the second
// block brings 4096 and the loop stops with all 4096 kept.
void CApiPlainTextStream::loadPlainText(const QString& path, bool old, int32_t limit)
{
    CApiFile file(m_pAccount);
    if (!file.open(path, APIFILE_BINARY | APIFILE_RDONLY, APIFILE_SH_DENYNO, 0))
        return;
    m_strText.clear();
    QByteArray bytes;
    std::array<char, kPlainBlock> block;
    for (;;) {
        const int32_t n = file.read(block.data(), kPlainBlock);
        if (n <= 0)
            break;
        bytes.append(block.data(), std::min(n, kPlainBlock));
        if (n < kPlainBlock)
            break;
        if (limit > 0 && bytes.size() >= limit)
            break;
    }
    file.close();
    std::optional<QString> text;
    // The conversion takes a C string, so a server text ends at its first NUL, while the UTF-8
    // branch passes the length along.
    if (old)
        text = CreateStringFromDOSLatin(bytes.constData());  // QByteArray keeps a NUL behind its bytes
    else
        text = decodeUtf8(bytes);
    m_strText = text ? *text : QStringLiteral("");
}

CApiHtmlTextStream::CApiHtmlTextStream(std::shared_ptr<CApiAccount> account)
    : CApiTextStream(std::move(account)), m_strCharset(QStringLiteral("utf-8"))
{
}

// Opens the property file for the length of one load and leaves the reading to loadHtml. Other
// types, an account without a handle and a failed open return before the text or charset is
// touched.
void CApiHtmlTextStream::loadText(const QString& source, int32_t type, int32_t /*reserved*/)
{
    if (type != TEXTLOAD_HTML_FILE && type != TEXTLOAD_HTML_FILE_OLD)
        return;
    CApiHandle* handle = handleOf(m_pAccount);
    if (!handle)
        return;
    PropertyFile propertyFile(handle, source, PROPOPEN_READ);
    PropertyDescriptor* property = propertyFile.get();
    if (!property)
        return;
    loadHtml(property, type == TEXTLOAD_HTML_FILE_OLD);
    propertyFile.close();
}

void CApiHtmlTextStream::loadText(PropertyDescriptor* property, int32_t type, int32_t /*reserved*/)
{
    if (type == TEXTLOAD_HTML_PROPERTY || type == TEXTLOAD_HTML_PROPERTY_OLD)
        loadHtml(property, type == TEXTLOAD_HTML_PROPERTY_OLD);
}

// Reads in two steps, first the size and then the text, and settles the charset last. The charset
// is replaced even when the text was left as it was, and a text kept from before gets its META tag
// fixed as well.
void CApiHtmlTextStream::loadHtml(PropertyDescriptor* property, bool old)
{
    if (!property)
        return;
    // Without a buffer the call answers the property's size.
    const int32_t size = SLReadProperty(property, kHtmlProperty, nullptr, 0, nullptr, 0);
    // A failed size query, or a size no body has, leaves the text as it was.
    if (size > 0 && size <= kHtmlMaxSize) {
        // The buffer is zeroed and larger than the declared size, so untilNul finds the end of a
        // text that fills its declared size.
        std::vector<char> buffer(size_t(size) + kHtmlSlack, 0);
        int32_t continuation = 0;
        SLReadStringProperty(property, kHtmlProperty, buffer.data(), uint32_t(buffer.size()), &continuation, 0);
        const QByteArrayView bytes = untilNul(buffer.data(), buffer.size());
        // UTF-8 is tried first for old bodies too; the single-byte reading is the fallback, since
        // it would also accept UTF-8 bytes and garble them.
        std::optional<QString> text = decodeUtf8(bytes);
        // An old body that is not UTF-8 was written in Windows Latin 1.
        if (!text && old)
            text = CodePages::decode(CodePages::CodePage::WindowsLatin1, bytes);
        m_strText = text ? *text : QStringLiteral("");
    }

    // The array starts as zeros and its last byte is set to zero again after the read, so the name
    // ends inside the array even if the property fills it.
    std::array<char, kCharsetRoom> charset{};
    SLReadStringProperty(property, kHtmlCharsetProperty, charset.data(), kCharsetRoom, nullptr, 0);
    charset.back() = 0;
    const std::optional<QString> name = decodeUtf8(untilNul(charset.data(), charset.size()));
    m_strCharset = name ? *name : QStringLiteral("");

    // This value lasts only for an old body whose text is empty: the next step sets "utf-8" for
    // any text that is not empty.
    if (old)
        m_strCharset = QStringLiteral("windows-1252");
    if (!m_strText.isEmpty()) {
        FixCharsetMetaTag(m_strText, QStringLiteral("utf-8"), this);
        m_strCharset = QStringLiteral("utf-8");
    }
}

void CApiHtmlTextStream::setCharset(const QString& charset)
{
    m_strCharset = charset.isNull() ? QStringLiteral("") : charset;
}

// ---------------------------------------------------------------------------------------------
// The body

CApiFormattedText::CApiFormattedText(std::shared_ptr<CApiAccount> account)
    : m_pAccount(std::move(account)),
      m_pTextStream(std::make_shared<CApiPlainTextStream>(m_pAccount)),
      m_pHtmlStream(std::make_shared<CApiHtmlTextStream>(m_pAccount)),
      m_strCharset(QStringLiteral(""))
{
}

void CApiFormattedText::getPlainText(QString& out) const
{
    out = m_pTextStream ? m_pTextStream->textValue() : QStringLiteral("");
}

void CApiFormattedText::getHtmlText(QString& out) const
{
    out = m_pHtmlStream ? m_pHtmlStream->textValue() : QStringLiteral("");
}

// The stream can be null after setTextStream was given a null pointer, hence the check before use.
void CApiFormattedText::setPlainText(const QString& text)
{
    if (!m_pTextStream)
        m_pTextStream = std::make_shared<CApiPlainTextStream>(m_pAccount);
    m_pTextStream->setTextValue(text);
}

void CApiFormattedText::setHtmlText(const QString& text)
{
    if (!m_pHtmlStream)
        m_pHtmlStream = std::make_shared<CApiHtmlTextStream>(m_pAccount);
    m_pHtmlStream->setTextValue(text);
}

void CApiFormattedText::setCharset(const QString& charset)
{
    m_strCharset = charset.isNull() ? QStringLiteral("") : charset;
}

// An empty content id or file name is stored here, unlike in CCidInternalMap::addCid, which
// refuses both.
void CApiFormattedText::addCID(const QString& cid, const QString& fileName)
{
    if (cid.isNull() || fileName.isNull())
        return;
    m_CidDict.insert(cid, fileName);
}

// ---------------------------------------------------------------------------------------------
// Content ids of the process

bool CCidInternalMap::lookupCid(const QString& cid, const QString& fileName) const
{
    if (cid.isEmpty() || fileName.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto it = m_Dict.constFind(cid);
    return it != m_Dict.cend() && it->compare(fileName, Qt::CaseInsensitive) == 0;
}

// A name that differs from the stored one only in case is not stored again, so the first spelling
// stays.
void CCidInternalMap::addCid(const QString& cid, const QString& fileName)
{
    if (cid.isEmpty() || fileName.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto it = m_Dict.constFind(cid);
    if (it != m_Dict.cend() && it->compare(fileName, Qt::CaseInsensitive) == 0)
        return;
    m_Dict.insert(cid, fileName);
}

namespace {

// Guards the pointer below, not the map's content, which has a lock of its own.
std::mutex g_cidMapLock;
std::shared_ptr<CCidInternalMap> g_cidMap;

// Hands out a shared pointer, so a lookup that is under way keeps its map alive when
// UninitializeHtml drops the global one.
std::shared_ptr<CCidInternalMap> cidMap()
{
    std::lock_guard<std::mutex> lock(g_cidMapLock);
    return g_cidMap;
}

}  // namespace

void InitializeHtml()
{
    // A second call keeps the existing map and its entries.
    std::lock_guard<std::mutex> lock(g_cidMapLock);
    if (!g_cidMap)
        g_cidMap = std::make_shared<CCidInternalMap>();
}

void UninitializeHtml()
{
    std::lock_guard<std::mutex> lock(g_cidMapLock);
    g_cidMap.reset();
}

bool cid_Lookup(const QString& cid, const QString& fileName)
{
    const std::shared_ptr<CCidInternalMap> map = cidMap();
    return map && map->lookupCid(cid, fileName);
}

// Turns the hexadecimal extension into a place in the list file: "$0A" is 10, so index 9 and
// offset 9 * 208 = 1872. The result is emptied first, so every early return leaves the empty text;
// `path` and `out` must therefore be different strings.
void cid_GetDisplayName(const QString& path, QString& out)
{
    out = QStringLiteral("");
    // The converted bytes are not used further; the conversion is the test that the path has a DOS
    // Latin form that fits into 260 bytes.
    char dosPath[260];
    if (!StringCustom::getCStringUsingDOSLatinEncoding(path, dosPath, sizeof dosPath))
        return;
    // The number of the side file: the extension "$" and hexadecimal digits.
    QString extension;
    StringCustom::getExtension(path, extension);
    if (extension.size() < 2 || extension.at(0) != QLatin1Char('$'))
        return;
    const QStringView digits = QStringView(extension).mid(1);
    // toInt would also take a sign or a "0x" prefix, which this test refuses; four digits reach at
    // most 65535, so the number cannot overflow.
    const bool hex = digits.size() <= 4 && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        const char16_t u = c.toLower().unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
    });
    if (!hex)
        return;
    const int64_t index = int64_t(digits.toInt(nullptr, 16)) - 1;
    // "$00" is the list itself and gives index -1.
    if (index < 0)
        return;
    QString listPath;
    StringCustom::setExtension(listPath, path, QStringLiteral("$00"));
    const int fd = apifileopen(listPath, APIFILE_BINARY | APIFILE_RDONLY, APIFILE_SH_DENYNO, 0);
    if (fd < 0)
        return;
    const int64_t offset = index * kListEntrySize;
    std::array<uint8_t, kListEntrySize> entry{};
    // The length, the position reached and the bytes read must all fit, so a list that ends in the
    // middle of an entry gives no name.
    if (apifilelength64(fd) > offset && apifileseek64(fd, offset, 0) == offset
        && apifileread(fd, entry.data(), int32_t(entry.size())) == int32_t(entry.size())) {
        const size_t len = wire::textLength(entry.data(), kEntryFileNameOffset, kEntryFileNameWidth);
        const QByteArray name(reinterpret_cast<const char*>(entry.data() + kEntryFileNameOffset), qsizetype(len));
        out = CreateStringFromDOSLatin(name.constData()).value_or(QStringLiteral(""));
    }
    apifileclose(fd);
}

// ---------------------------------------------------------------------------------------------
// Writing a plain text

bool WritePlainTextStream(const QString& path, const CApiTextStream& stream)
{
    return WritePlainTextStream(path, stream, true);
}

// Writes in pieces of at most 1 MiB, since one write takes a 32-bit length; the first short write
// ends the loop. An empty text writes nothing and leaves an empty file.
bool WritePlainTextStream(const QString& path, const CApiTextStream& stream, bool utf8)
{
    CApiFile file(stream.account());
    if (!file.open(path, APIFILE_BINARY | APIFILE_TRUNC | APIFILE_CREAT | APIFILE_WRONLY, APIFILE_SH_DENYWR,
                   APIFILE_S_IREAD | APIFILE_S_IWRITE))
        return false;
    const QByteArray bytes = plainBytes(stream.textValue(), utf8);
    bool written = true;
    for (qsizetype at = 0; written && at < bytes.size();) {
        const int32_t chunk = int32_t(std::min<qsizetype>(bytes.size() - at, 1 << 20));
        written = file.write(bytes.constData() + at, chunk) == chunk;
        at += chunk;
    }
    // The file is closed after a failed write as well, and an error reported by the close makes
    // the whole write fail.
    const bool closed = file.close();
    return written && closed;
}

bool WritePlainTextStream(CApiJobStream& job, const CApiTextStream& stream, bool utf8)
{
    // Characters without a DOS Latin 1 form are written as "?", as in the body file.
    const QByteArray bytes = plainBytes(stream.textValue(), utf8);
    // The job takes a 32-bit length; a longer text is refused before any byte is sent.
    if (size_t(bytes.size()) > UINT32_MAX)
        return false;
    return job.writeData(bytes.constData(), uint32_t(bytes.size())) == 0;
}

// ---------------------------------------------------------------------------------------------
// The charset META tag

bool IsMetaContentType(const QString& tag)
{
    if (tag.size() <= 5 || StringCustom::caseInsensitiveCompare(tag, QStringLiteral("<meta"), 5) != 0
        || tag.at(5) != QLatin1Char(' '))
        return false;
    const QStringView view(tag);
    // Each occurrence is tried in turn, because the word may also stand inside another attribute's
    // value. Blanks around "=" and a double quote before the value are optional.
    for (qsizetype at = view.indexOf(QLatin1StringView("http-equiv"), 6, Qt::CaseInsensitive); at >= 0;
         at = view.indexOf(QLatin1StringView("http-equiv"), at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + 10;
        while (i < view.size() && view.at(i) == QLatin1Char(' '))
            ++i;
        if (i >= view.size() || view.at(i) != QLatin1Char('='))
            continue;
        ++i;
        while (i < view.size() && view.at(i) == QLatin1Char(' '))
            ++i;
        if (i < view.size() && view.at(i) == QLatin1Char('"'))
            ++i;
        if (startsWithNoCase(view, i, QLatin1StringView("Content-Type")))
            return true;
    }
    return false;
}

// Walks from tag to tag and replaces the first matching META tag as a whole, other attributes
// included. When none turns up, the new tag goes to the very beginning, even before a document
// type.
void FixCharsetMetaTag(QString& text, const QString& charset, CApiHtmlTextStream* /*stream*/)
{
    const QString meta = metaLine(charset);
    qsizetype i = 0;
    while (i < kMetaScanLimit && i < text.size()) {
        if (text.at(i) != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const qsizetype limit = std::min(text.size(), kMetaScanLimit);
        qsizetype end = text.indexOf(QLatin1Char('>'), i);
        // An unclosed tag, or one that closes at or beyond the limit, is cut at the limit: for a
        // text of 5000 characters the end becomes 3999 and the next step leaves the loop.
        if (end < 0 || end >= limit)
            end = limit - 1;
        const QString tag = text.mid(i, end - i + 1);
        if (IsMetaContentType(tag)) {
            text.replace(i, end - i + 1, meta);
            return;
        }
        if (startsWithNoCase(tag, 0, QLatin1StringView("<!DOCTYPE "))) {
            // The document type's system identifier goes: its third double quote through its fourth.
            std::array<qsizetype, 4> quotes{};
            size_t found = 0;
            for (qsizetype q = 0; q < tag.size() && found < quotes.size(); ++q) {
                if (tag.at(q) == QLatin1Char('"'))
                    quotes[found++] = q;
            }
            // With fewer than four quotes the tag stays untouched. In <!DOCTYPE a "b" "c"> the
            // quotes stand at 12, 14, 16 and 18, so 3 characters go from position 16.
            if (found == quotes.size()) {
                const qsizetype cut = quotes[3] - quotes[2] + 1;
                text.remove(i + quotes[2], cut);
                // The text has become shorter, so the end moves back with it (from 19 to 16 in
                // that example); otherwise the scan would skip characters behind the tag.
                end -= cut;
            }
        }
        i = end + 1;
    }
    text.insert(0, meta);
}
