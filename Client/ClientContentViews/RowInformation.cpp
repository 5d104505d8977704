/*
 * Reads the packed values of a server reply one by one and writes values in the same format.
 * overReply sets the bounds, read picks the form from the identifier, and take or fail moves the
 * position. The stream does not name its values, so the caller must pass the identifiers in the
 * order in which the values were written. The offsets in StatusBlock::encode and in read have to
 * stay the same.
 */
#include "Client/ClientContentViews/RowInformation.h"

#include "Platform/WireBytes.h"

#include <algorithm>
#include <cstring>

namespace RowInfo {

// The length byte is the fixed 33, not the length member, so a longer block that was read is
// written back short. The last field starts at 29 and ends the block exactly.
QByteArray StatusBlock::encode() const
{
    QByteArray b(qsizetype(kStatusBlockSize), '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = uint8_t(kStatusBlockSize);
    p[1] = statusIcon;
    wire::put16(p, 2, status);
    wire::put16(p, 4, options);
    wire::put16(p, 6, gsriFlags);
    wire::put16(p, 8, errorNo);
    wire::put32(p, 10, statusTime);
    wire::put32(p, 14, flagsEx);
    wire::put32(p, 18, flags);
    p[22] = extDocType;
    p[23] = symNumber;
    p[24] = iconNo;
    wire::put32(p, 25, task);
    wire::put32(p, 29, colorWord);
    return b;
}

Cursor Cursor::overReply(std::span<const uint8_t> buffer)
{
    // The header includes the length at 62, so a shorter buffer cannot be asked for it. The cursor
    // is then empty, and reading any value from it fails.
    if (buffer.size() < kFirstValue)
        return Cursor(buffer.first(0), 0);
    const size_t brought = wire::u16(buffer.data(), kDataSizeOffset);
    // A reply that brought 100 bytes ends at 164. A length of 5000 in a buffer of 2048 bytes is
    // cut to 2048.
    const size_t end = std::min(buffer.size(), kFirstValue + brought);
    return Cursor(buffer.first(end), kFirstValue);
}

// After a value that does not fit, the start of the next one is unknown, so the cursor moves to
// the end and stays failed.
bool Cursor::fail()
{
    m_failed = true;
    m_pos = m_data.size();
    return false;
}

bool Cursor::take(size_t n, const uint8_t*& at)
{
    // Comparing with the bytes left, rather than adding n to the position, cannot overflow as long
    // as the position is within the data.
    if (m_failed || n > m_data.size() - m_pos)
        return fail();
    at = m_data.data() + m_pos;
    m_pos += n;
    return true;
}

// Sets only the member that belongs to the form; the others keep what an earlier read left in
// them.
bool Cursor::read(uint32_t id, Value& out)
{
    if (m_failed)
        return false;
    const uint8_t* at = nullptr;
    switch (formOf(id)) {
    case Form::Word:
    case Form::RecordWord:
        if (!take(2, at))
            return false;
        out.number = wire::u16(at, 0);
        return true;
    case Form::Long:
    case Form::RecordLong:
    case Form::StartTime:
        if (!take(4, at))
            return false;
        out.number = wire::u32(at, 0);
        return true;
    case Form::RecordByte:
        if (!take(1, at))
            return false;
        out.number = *at;
        return true;
    case Form::Text:
    case Form::RecordTag:
    case Form::AddressTag: {
        const size_t left = m_data.size() - m_pos;
        if (left == 0)
            return fail();
        const uint8_t* start = m_data.data() + m_pos;
        const void* nul = std::memchr(start, 0, left);
        if (!nul)
            return fail();
        const size_t n = size_t(static_cast<const uint8_t*>(nul) - start);
        out.text = QByteArray(reinterpret_cast<const char*>(start), qsizetype(n));
        // The NUL is consumed but not returned: "AB" moves the position by 3. A lone NUL is a
        // valid empty text.
        m_pos += n + 1;
        return true;
    }
    case Form::StatusBlock: {
        // The length byte says where the next value starts; a block shorter than its fields is
        // no block.
        if (m_pos >= m_data.size())
            return fail();
        const uint8_t length = m_data[m_pos];
        // Longer blocks are accepted: with a length of 40, the first 33 bytes are read and the
        // other 7 skipped.
        if (length < kStatusBlockSize || !take(length, at))
            return fail();
        StatusBlock& b = out.block;
        b.length = length;
        b.statusIcon = at[1];
        b.status = wire::u16(at, 2);
        b.options = wire::u16(at, 4);
        b.gsriFlags = wire::u16(at, 6);
        b.errorNo = wire::u16(at, 8);
        b.statusTime = wire::u32(at, 10);
        b.flagsEx = wire::u32(at, 14);
        b.flags = wire::u32(at, 18);
        b.extDocType = at[22];
        b.symNumber = at[23];
        b.iconNo = at[24];
        b.task = wire::u32(at, 25);
        b.colorWord = wire::u32(at, 29);
        return true;
    }
    default:
        return true;  // no value
    }
}

QByteArray encodeValue(uint32_t id, const Value& value)
{
    QByteArray b;
    uint8_t raw[4];
    switch (formOf(id)) {
    case Form::Word:
    case Form::RecordWord:
        // Only the low 16 bits are written: 0x12345 becomes 0x2345.
        wire::put16(raw, 0, uint16_t(value.number));
        return QByteArray(reinterpret_cast<const char*>(raw), 2);
    case Form::Long:
    case Form::RecordLong:
    case Form::StartTime:
        wire::put32(raw, 0, value.number);
        return QByteArray(reinterpret_cast<const char*>(raw), 4);
    case Form::RecordByte:
        return QByteArray(1, char(uint8_t(value.number)));
    case Form::Text:
    case Form::RecordTag:
    case Form::AddressTag:
        b = value.text;
        // The text is cut at its first NUL, because a reader would stop there and take the rest
        // for the next value.
        b.truncate(b.indexOf('\0') < 0 ? b.size() : b.indexOf('\0'));
        b.append('\0');
        return b;
    case Form::StatusBlock:
        return value.block.encode();
    default:
        return b;
    }
}

}  // namespace RowInfo
