/*
 * Turns server bytes into entry and user structs by walking a list of codes and a byte cursor in
 * step. The code alone decides how many bytes are taken, so the codes must be in the order the
 * values were sent. The helpers move the cursor past what they read, and a value that runs past
 * the end makes the whole decode return null, with the fields read before it already stored in
 * `out`.
 */
#include "Client/Contacts/ContactLines.h"

#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <cstring>

namespace {

constexpr uint8_t kExtraMail = 0;
constexpr uint8_t kExtraFax = 1;

// The NUL-terminated string at the cursor (moved past its NUL); null when it does not end before `end`.
const char* takeString(const uint8_t*& p, const uint8_t* end)
{
    if (p >= end)
        return nullptr;
    // The search stops at `end`, and the cursor moves only when a NUL is found. An empty string
    // gives a pointer to its NUL, not null.
    const void* nul = std::memchr(p, 0, size_t(end - p));
    if (!nul)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(p);
    p = static_cast<const uint8_t*>(nul) + 1;
    return text;
}

QString serverText(const char* bytes)
{
    QString text;
    ConvertDOSLatinUTF8(bytes, text);
    return text;
}

// The extra-address block: false when it runs past `end`.
bool takeExtraBlock(const uint8_t*& p, const uint8_t* end, ContactEntryLine& out)
{
    if (end - p < 2)
        return false;
    // The length counts its own two bytes. In the test below, the cast makes 0 and 1 wrap to 65534
    // and 65535, so they are refused like lengths that are too large; 2048 is the last one
    // accepted.
    const uint16_t length = wire::u16(p, 0);
    // A length the client cannot trust is left unread: decoding goes on at the length field.
    if (uint16_t(length - 2) >= kMaxExtraBlock)
        return true;
    if (size_t(end - p) < length)
        return false;
    const uint8_t* q = p + 2;
    const uint8_t* blockEnd = p + length;
    // An entry is a kind byte and text up to a NUL or the block's end. A block of length 7 with
    // kind 1, "1 2" and a NUL sets fax3 to "12". Other kinds are stepped over.
    for (int entry = 0; entry < 2 && q < blockEnd; ++entry) {
        const uint8_t kind = *q++;
        const uint8_t* start = q;
        while (q < blockEnd && *q)
            ++q;
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(start), qsizetype(q - start));
        if (q < blockEnd)
            ++q;  // the NUL
        if (kind == kExtraFax)
            out.fax3 = WithoutBlanks(text);
        else if (kind == kExtraMail)
            out.email3 = text.trimmed();
    }
    // Goes to the block's end even when two entries did not fill it, so the next code starts at
    // its own value.
    p = blockEnd;
    return true;
}

}  // namespace

QString WithoutBlanks(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

bool ContactEntryLine::hasAddress() const
{
    return !email1.isEmpty() || !email2.isEmpty() || !email3.isEmpty() || !fax1.isEmpty() || !fax2.isEmpty()
           || !fax3.isEmpty() || !sms.isEmpty() || !voice.isEmpty();
}

QString ContactEntryLine::fileName() const
{
    // Without a separator both searches give -1, and mid(0) returns the whole path. With both
    // kinds the later one counts: "a\b/c.txt" gives "c.txt".
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('\\')), filePath.lastIndexOf(QLatin1Char('/')));
    return filePath.mid(cut + 1);
}

const uint8_t* DecodeContactEntryLine(const uint32_t* codes, size_t count, const uint8_t* cursor, const uint8_t* end,
                                      ContactEntryLine& out)
{
    // `codes` may be null only when `count` is 0; the cursor then comes back unmoved.
    if (!cursor || !end || cursor > end || (count && !codes))
        return nullptr;
    const uint8_t* p = cursor;
    for (size_t i = 0; i < count && codes[i] != CONTACTLINE_END; ++i) {
        const uint32_t code = codes[i];
        switch (code) {
        case CONTACTLINE_LASTCHANGED:
            if (end - p < 4)
                return nullptr;
            out.lastChanged = wire::i32(p, 0);
            p += 4;
            break;
        case CONTACTLINE_DEFAULTADDR:
            if (p >= end)
                return nullptr;
            out.defaultAddr = *p++;
            break;
        case CONTACTLINE_EXTRA:
            if (!takeExtraBlock(p, end, out))
                return nullptr;
            break;
        default: {
            // Taken before the code is looked at, so that an unused value still moves the cursor
            // and later values stay aligned.
            const char* text = takeString(p, end);
            if (!text)
                return nullptr;
            switch (code) {
            case CONTACTLINE_DISPLAY: out.display = serverText(text); break;
            case CONTACTLINE_EMAIL: out.email1 = serverText(text).trimmed(); break;
            case CONTACTLINE_EMAIL2: out.email2 = serverText(text).trimmed(); break;
            case CONTACTLINE_FAX: out.fax1 = WithoutBlanks(serverText(text)); break;
            case CONTACTLINE_FAX2: out.fax2 = WithoutBlanks(serverText(text)); break;
            case CONTACTLINE_VOICE: out.voice = WithoutBlanks(serverText(text)); break;
            case CONTACTLINE_SMS: out.sms = WithoutBlanks(serverText(text)); break;
            case CONTACTLINE_COMPANY: out.company = serverText(text); break;
            case CONTACTLINE_FILE: out.filePath = serverText(text); break;
            default: break;  // a value the engine does not use
            }
            break;
        }
        }
    }
    return p;
}

const uint8_t* DecodeContactUserLine(const uint32_t* codes, size_t count, const uint8_t* cursor, const uint8_t* end,
                                     ContactUserLine& out)
{
    if (!cursor || !end || cursor > end || (count && !codes))
        return nullptr;
    const uint8_t* p = cursor;
    for (size_t i = 0; i < count && codes[i] != CONTACTLINE_END; ++i) {
        const char* text = takeString(p, end);
        if (!text)
            return nullptr;
        if (codes[i] == CONTACTLINE_USER_DISPLAY) {
            out.display = serverText(text);
        } else if (codes[i] == CONTACTLINE_USER_ADDRESSES) {
            // Splitting a copy gives each piece its own terminating NUL, which serverText needs.
            // "ab, x@y,," yields the initials "ab" and the mail "x@y". The lists are appended to,
            // so entries already in `out` remain.
            for (const QByteArray& entry : QByteArray(text).split(',')) {
                if (entry.isEmpty())
                    continue;
                const QString value = serverText(entry.constData()).trimmed();
                if (entry.contains('@'))
                    out.mails.append(value);
                else if (!value.isEmpty())
                    out.initials.append(value);
            }
        }
    }
    return p;
}
