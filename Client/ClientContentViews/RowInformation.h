#pragma once
// The row information the server returns for a list: for a list of 32-bit field identifiers, each
// record's values one after the other, packed. The top six bits of an identifier give the form of
// its value. The reader never reads past the bytes the reply brought: a value that does not fit, a
// text without its NUL or a status block that is too short fails the reader, and it stays failed.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>

namespace RowInfo {

// A reply buffer and where the first record's values begin in it.
inline constexpr size_t kBufferSize = 2048;
inline constexpr size_t kFirstValue = 64;
// The reply's data length (the bytes the reply brought) in the buffer's header.
inline constexpr size_t kDataSizeOffset = 62;

// Forms of a value: the identifier's top six bits.
enum class Form : uint32_t {
    None = 0,
    Word = 2,         // 0x08nn0000: unsigned 16-bit
    Long = 3,         // 0x0Cnn0000: 32-bit
    Text = 4,         // 0x10nn0000: NUL-terminated DOS Latin 1 text
    RecordByte = 6,   // 0x181Doooo: a byte of the send record
    RecordWord = 7,   // 0x1C1Eoooo: a 16-bit field of the send record
    RecordLong = 8,   // 0x201Foooo: a 32-bit field of the send record
    RecordTag = 9,    // 0x240Ftt00: a tagged text of the send record
    AddressTag = 10,  // 0x2810tt00: a field of the address record
    StatusBlock = 11, // 0x2C140000: the row status block
    StartTime = 12,   // 0x30190000: 32-bit start time
};
inline Form formOf(uint32_t id) { return Form(id >> 26); }
// Whether a value of the form is a text.
inline bool isTextForm(Form f) { return f == Form::Text || f == Form::RecordTag || f == Form::AddressTag; }

inline constexpr uint32_t kStatusBlockId = 0x2C140000;
inline constexpr size_t kStatusBlockSize = 33;

// The row status block (identifier 0x2C140000).
struct StatusBlock
{
    uint8_t length = 0;
    uint8_t statusIcon = 0;
    uint16_t status = 0;
    uint16_t options = 0;
    uint16_t gsriFlags = 0;
    uint16_t errorNo = 0;
    uint32_t statusTime = 0;
    uint32_t flagsEx = 0;
    uint32_t flags = 0;
    uint8_t extDocType = 0;
    uint8_t symNumber = 0;
    uint8_t iconNo = 0;
    uint32_t task = 0;
    uint32_t colorWord = 0;

    // The text colour: bits 0-23 when bits 24-27 hold 1, else the default (0xFFFFFFFF).
    uint32_t textColor() const { return ((colorWord >> 24) & 0xF) == 1 ? (colorWord & 0xFFFFFF) : 0xFFFFFFFFu; }
    // The block as the server writes it (33 bytes).
    QByteArray encode() const;
};

// One value of the stream.
struct Value
{
    uint32_t number = 0;  // forms 2, 3, 6, 7, 8, 12
    QByteArray text;      // forms 4, 9, 10, without the NUL
    StatusBlock block;    // form 11
};

class Cursor
{
public:
    Cursor(std::span<const uint8_t> data, size_t position) : m_data(data), m_pos(position) {}
    // The cursor over a reply buffer: from the first record's values to the end of what the reply brought.
    static Cursor overReply(std::span<const uint8_t> buffer);

    // Reads the value of the identifier by its form. An identifier whose form carries no value
    // consumes nothing. False (and the cursor failed) when the value does not fit.
    bool read(uint32_t id, Value& out);

    size_t position() const { return m_pos; }
    bool failed() const { return m_failed; }
    size_t remaining() const { return m_failed ? 0 : m_data.size() - m_pos; }

private:
    bool take(size_t n, const uint8_t*& at);
    bool fail();

    std::span<const uint8_t> m_data;
    size_t m_pos;
    bool m_failed = false;
};

// Writes the value of an identifier in its form (the server's side; tests and the development
// server build replies with it). A text is written with its NUL; nothing for forms without a value.
QByteArray encodeValue(uint32_t id, const Value& value);

}  // namespace RowInfo
