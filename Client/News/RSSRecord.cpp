/*
 * Gives typed access to a raw feed record held as one byte array, so the bytes from `span()` can
 * go back to the server as they are. Numbers pass through the `wire` helpers at fixed offsets, and
 * texts are converted between `QString` and the server form on each call, with nothing cached.
 */
#include "Client/News/RSSRecord.h"

#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <algorithm>

TDGRSSREC::TDGRSSREC(std::span<const uint8_t, kSize> bytes)
{
    std::copy(bytes.begin(), bytes.end(), b.begin());
}

uint16_t TDGRSSREC::Status() const { return wire::u16(b.data(), kStatusOffset); }
void TDGRSSREC::setStatus(uint16_t v) { wire::put16(b.data(), kStatusOffset, v); }
int32_t TDGRSSREC::UID() const { return wire::i32(b.data(), kUIDOffset); }
void TDGRSSREC::setUID(int32_t v) { wire::put32(b.data(), kUIDOffset, uint32_t(v)); }
int32_t TDGRSSREC::RecNo() const { return wire::i32(b.data(), kRecNoOffset); }
void TDGRSSREC::setRecNo(int32_t v) { wire::put32(b.data(), kRecNoOffset, uint32_t(v)); }
int8_t TDGRSSREC::Type() const { return int8_t(b[kTypeOffset]); }
void TDGRSSREC::setType(int8_t v) { b[kTypeOffset] = uint8_t(v); }
uint16_t TDGRSSREC::No() const { return wire::u16(b.data(), kNoOffset); }
void TDGRSSREC::setNo(uint16_t v) { wire::put16(b.data(), kNoOffset, v); }

QString TDGRSSREC::name() const
{
    // The length is bounded by the field, and the byte array adds the terminator that the
    // conversion of `constData()` needs.
    const QByteArray bytes(reinterpret_cast<const char*>(b.data() + kNameOffset),
                           qsizetype(wire::textLength(b.data(), kNameOffset, kNameSize)));
    QString text;
    ConvertDOSLatinUTF8(bytes.constData(), text);
    return text;
}

void TDGRSSREC::setName(const QString& name)
{
    // Cut after the conversion, because the limit counts bytes of the server form, not characters.
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(name).left(qsizetype(kMaxNameBytes));
    wire::putText(b.data(), kNameOffset, kNameSize, bytes.constData(), size_t(bytes.size()));
}

QByteArray TDGRSSREC::tagBytes(uint8_t tag) const
{
    // The lookup gets a writable copy, so this const method leaves the record unchanged.
    std::array<uint8_t, kTextSize> area;
    std::copy_n(b.begin() + kTextOffset, kTextSize, area.begin());
    return QByteArray(_getstrbyid(area.data(), area.size(), tag));
}

QString TDGRSSREC::tagText(uint8_t tag) const
{
    QString text;
    ConvertDOSLatinUTF8(tagBytes(tag).constData(), text);
    return text;
}

void TDGRSSREC::setTagText(uint8_t tag, const QString& text)
{
    _addstrbyid(b.data() + kTextOffset, kTextSize, StringCustom::cStringUsingDOSLatinEncoding(text).constData(),
                kMaxTextBytes, tag);
}

// The low bit is tested first: 0x0060 gives 0, 0x0020 gives 2 and 0 gives 1.
int TDGRSSREC::priorityLevel(uint16_t status)
{
    if (status & kLowPriority)
        return 0;
    return (status & kHighPriority) ? 2 : 1;
}
