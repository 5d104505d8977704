#pragma once
// Row-information replies built by hand: values in the forms of their field identifiers, placed in a
// 2048-byte reply buffer as the server's answer leaves them.
#include "Client/ClientContentViews/RowInformation.h"
#include "Platform/WireBytes.h"

#include <QByteArray>

#include <array>
#include <cstring>

class RowValues
{
public:
    RowValues& number(uint32_t id, uint32_t value)
    {
        RowInfo::Value v;
        v.number = value;
        m_bytes += RowInfo::encodeValue(id, v);
        return *this;
    }
    // A text in the server's code page (here: plain ASCII or DOS Latin 1 bytes).
    RowValues& text(uint32_t id, const QByteArray& value)
    {
        RowInfo::Value v;
        v.text = value;
        m_bytes += RowInfo::encodeValue(id, v);
        return *this;
    }
    RowValues& block(const RowInfo::StatusBlock& b)
    {
        m_bytes += b.encode();
        return *this;
    }
    RowValues& raw(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The reply buffer with the values of one or more records from byte 64 on.
inline std::array<uint8_t, RowInfo::kBufferSize> rowReply(const QByteArray& values)
{
    std::array<uint8_t, RowInfo::kBufferSize> buffer{};
    const size_t n = std::min<size_t>(size_t(values.size()), buffer.size() - RowInfo::kFirstValue);
    std::memcpy(buffer.data() + RowInfo::kFirstValue, values.constData(), n);
    wire::put16(buffer.data(), RowInfo::kDataSizeOffset, uint16_t(n));
    return buffer;
}
