/*
 * Converts between server byte strings and QString, and supplies host name, login name and path
 * helpers. Where the marker rule applies, the first byte decides between strict UTF-8 and a code
 * page; the euro rule is a separate step around the DOS Latin conversion. Writing uses either a
 * lossy encoder or one that gives nothing, depending on whether a replaced character is
 * acceptable. Functions that fill a caller's buffer refuse a result that does not fit with its
 * terminator; they do not cut it.
 */
#include "QVAPI/foundation/ServerStrings.h"

#include "Platform/CodePages.h"

#include <QStringDecoder>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

using CodePages::CodePage;

namespace {

constexpr char kUtf8Marker = '\x01';
constexpr char16_t kEuro = u'\x20AC';

// Strict UTF-8: a text with any invalid or cut sequence gives nothing. A leading byte order mark
// stays part of the text, so that bytes read back as they were written.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold
    // those bytes back and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.isNull() ? QStringLiteral("") : text;
}

// The UTF-8 form: the text after the marker, retried without its last 2, 3 and 4 bytes. The cuts
// are those of zeros written at L-2, L-3 and L-4 of the whole string (L counts the marker); a zero
// on the marker itself does not shorten the text.
std::optional<QString> readUtf8Form(const char* text, size_t length)
{
    if (std::optional<QString> whole = decodeUtf8(QByteArrayView(text + 1, qsizetype(length - 1))))
        return whole;
    size_t end = length;
    for (size_t cut = 2; cut <= 4; ++cut) {
        // Keeps end at 1 or more, so the marker is not cut away and end - 1 cannot wrap. Example:
        // marker, a, b, E2, 82 has length 5. The whole text fails, cut 2 gives end 3, and the two
        // bytes "ab" decode.
        if (length >= cut + 1)
            end = std::min(end, length - cut);
        if (std::optional<QString> shorter = decodeUtf8(QByteArrayView(text + 1, qsizetype(end - 1))))
            return shorter;
    }
    return std::nullopt;
}

std::optional<CodePage> codePageOf(unsigned long encoding)
{
    switch (encoding) {
    case kStringEncodingDOSLatin1:
        return CodePage::DOSLatin1;
    case kStringEncodingWindowsLatin1:
        return CodePage::WindowsLatin1;
    case kStringEncodingMacOSRoman:
        return CodePage::MacOSRoman;
    default:
        return std::nullopt;
    }
}

// Copies the bytes with their terminator when both fit; otherwise the empty string (when the buffer
// has a byte) and false.
bool copyTerminated(const QByteArray& bytes, char* buffer, unsigned long size)
{
    if (!buffer)
        return false;
    // Five bytes need a size of 6. With size 0 not even the empty string is written.
    if (size_t(bytes.size()) + 1 > size) {
        if (size > 0)
            buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

}  // namespace

std::optional<QString> CreateMutableStringFromDOSLatin(const char* text)
{
    if (!text || !*text)
        return QStringLiteral("");
    const size_t length = std::strlen(text);
    if (text[0] == kUtf8Marker)
        return readUtf8Form(text, length);
    QString result = CodePages::decode(CodePage::DOSLatin1, QByteArrayView(text, qsizetype(length)));
    // Looks at the source bytes and patches the character at the same index, which relies on the
    // code page giving one UTF-16 unit per byte.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\x7F')
            result[qsizetype(i)] = QChar(kEuro);
    }
    return result;
}

std::optional<QString> CreateStringFromDOSLatin(const char* text)
{
    return CreateMutableStringFromDOSLatin(text);
}

void ConvertDOSLatinUTF8(const char* text, QString& target)
{
    target = CreateMutableStringFromDOSLatin(text).value_or(QStringLiteral(""));
}

// The length alone bounds the read, so the bytes need no terminator and a zero among them does not
// end the text.
void ConvertDOSLatinUTF8_2(const char* bytes, unsigned long length, QString& target)
{
    if (!bytes || length == 0) {
        target = QStringLiteral("");
        return;
    }
    target = CodePages::decode(CodePage::DOSLatin1, QByteArrayView(bytes, qsizetype(length)));
}

void ConvertUTF8(const char* text, QString& target)
{
    StringCustom::setCStringUTF8(target, text);
}

std::optional<QString> CreateMutableStringFromWindowsLatin(const char* text)
{
    if (!text || !*text)
        return QStringLiteral("");
    if (text[0] == kUtf8Marker)
        return decodeUtf8(QByteArrayView(text + 1, qsizetype(std::strlen(text + 1))));
    return CodePages::decode(CodePage::WindowsLatin1, QByteArrayView(text, qsizetype(std::strlen(text))));
}

std::optional<QString> CreateStringFromWindowsLatin(const char* text)
{
    return CreateMutableStringFromWindowsLatin(text);
}

QByteArray CreateDOSLatinUSString(const QString& text)
{
    return CodePages::encode(CodePage::WindowsLatin1, text).value_or(QByteArray(""));
}

namespace ServerStringsDetail {

bool copyHostName(const char* hostName, char* buffer, unsigned long* size)
{
    QString name = QString::fromUtf8(hostName);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The fit is tested in UTF-8 bytes, but *size is then set in UTF-16 units: "büro" takes 6
    // bytes with its terminator and reports 4.
    if (!copyTerminated(name.toUtf8(), buffer, *size)) {
        *size = 0;
        return false;
    }
    *size = (unsigned long)name.size();
    return true;
}

}  // namespace ServerStringsDetail

bool GetComputerName(char* buffer, unsigned long* size)
{
    if (!buffer || !size)
        return false;
    char host[256] = {};
    // The array starts zeroed and one byte less than its size is offered, so the name stays
    // terminated even if the system cuts it.
    if (::gethostname(host, sizeof host - 1) != 0) {
        if (*size > 0)
            buffer[0] = '\0';
        *size = 0;
        return false;
    }
    return ServerStringsDetail::copyHostName(host, buffer, size);
}

void GetComputerNameString(QString& target)
{
    char name[80];
    unsigned long size = sizeof name;
    if (GetComputerName(name, &size) && size != 0)
        target += QString::fromUtf8(name);
}

bool GetUserName(char* buffer, unsigned long* size)
{
    if (!buffer || !size)
        return false;
    long bufSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fallback size. The found name points into
    // scratch, so it has to be copied out before scratch goes away.
    std::vector<char> scratch(size_t(bufSize > 0 ? bufSize : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and reports that through a null result
    // pointer, so both are checked.
    const bool known = ::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found;
    const size_t length = known ? std::strlen(found->pw_name) : 0;
    // Equality is refused too, which leaves strncpy room for the terminator: an 8-byte name needs
    // a *size of at least 9.
    if (!known || length >= *size) {
        if (*size > 0)
            buffer[0] = '\0';
        *size = 0;
        return false;
    }
    std::strncpy(buffer, found->pw_name, *size);
    *size = length;
    return true;
}

void GetUserNameString(QString& target)
{
    char name[80];
    unsigned long size = sizeof name;
    if (GetUserName(name, &size) && size != 0)
        target += QString::fromUtf8(name);
}

void KillLastBackSlash(QString& path)
{
    if (path.endsWith(u'\\'))
        path.chop(1);
}

namespace StringCustom {

QByteArray cStringUsingDOSLatinEncoding(const QString& text)
{
    // The euro sign goes in as DEL, which code page 850 writes as 0x7F; converting character by
    // character keeps that byte at the euro's own position even after surrogate pairs.
    QString euroAsDel = text;
    euroAsDel.replace(QChar(kEuro), QChar(0x7F));
    return CodePages::encodeLossy(CodePage::DOSLatin1, euroAsDel);
}

// The page is chosen for the whole text, not per character. "ä" alone gives E4; "äЖ" does not fit
// code page 1252, so it gives 84 and a question mark from code page 850.
QByteArray cStringUsingWindowsLatinEncoding(const QString& text)
{
    if (std::optional<QByteArray> bytes = CodePages::encode(CodePage::WindowsLatin1, text))
        return *bytes;
    return cStringUsingDOSLatinEncoding(text);
}

bool getCStringUsingDOSLatinEncoding(const QString& text, char* buffer, unsigned maxLength)
{
    return copyTerminated(CodePages::encodeLossy(CodePage::DOSLatin1, text), buffer, maxLength);
}

// The bytes go after whatever data already holds, and the terminator counts in its size: "abc"
// adds 4 bytes.
bool getData(const QString& text, QByteArray& data, unsigned long encoding)
{
    if (encoding == kStringEncodingUTF8) {
        data += text.toUtf8();
    } else if (const std::optional<CodePage> page = codePageOf(encoding)) {
        data += CodePages::encodeLossy(*page, text);
    } else {
        return false;
    }
    data.append('\0');
    return true;
}

bool getDataUsingDOSLatinEncoding(const QString& text, QByteArray& data)
{
    return getData(text, data, kStringEncodingDOSLatin1);
}

QString& setCString(QString& receiver, const char* bytes, unsigned long encoding)
{
    // Emptied first, so that a null pointer, invalid UTF-8 or an unknown encoding leaves the empty
    // text and not the old one.
    receiver = QStringLiteral("");
    if (!bytes)
        return receiver;
    const QByteArrayView view(bytes, qsizetype(std::strlen(bytes)));
    if (encoding == kStringEncodingUTF8) {
        if (std::optional<QString> text = decodeUtf8(view))
            receiver = *text;
    } else if (const std::optional<CodePage> page = codePageOf(encoding)) {
        receiver = CodePages::decode(*page, view);
    }
    return receiver;
}

QString& setCStringUTF8(QString& receiver, const char* bytes)
{
    return setCString(receiver, bytes, kStringEncodingUTF8);
}

QString& setCStringDOSLatin(QString& receiver, const char* bytes)
{
    return setCString(receiver, bytes, kStringEncodingDOSLatin1);
}

}  // namespace StringCustom

std::optional<QByteArray> MacRomanPath(const QString& path, size_t maxBytes)
{
    std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::MacOSRoman, path);
    if (!bytes || size_t(bytes->size()) > maxBytes || bytes->contains('\0'))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> DosLatinPath(const QString& path, size_t maxBytes)
{
    QString rest = path;
    // The euro sign would fail the check below, although the encoder can write it as 0x7F, so it
    // is removed from the test copy only. The bytes come from the full path: "5€.txt" gives 6. The
    // check has to come first because that encoder replaces characters instead of failing.
    rest.remove(QChar(0x20AC));
    if (!CodePages::canEncode(CodePages::CodePage::DOSLatin1, rest))
        return std::nullopt;
    QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(path);
    if (size_t(bytes.size()) > maxBytes || bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}
