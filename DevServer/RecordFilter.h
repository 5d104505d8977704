#pragma once
// The selection of a record-number query (What 32): the time range and the selection bits of its
// 40-byte filter record, applied to the records of a folder.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <tuple>

// Whether an item record (at least its status word) carries the deleted mark (status bits 0xC00):
// a record deleted for good stays in its file, and no query that selects lists it.
bool DevRecordMarkedDeleted(const char* record, size_t size);

class DevRecordFilter
{
public:
    // Filter record words: 3 the range's start, 4 its end (server times), 5 the selection bits.
    static DevRecordFilter fromQuery(const uint8_t* filter40);

    DevRecordFilter(uint32_t from, uint32_t to, uint32_t bits) : m_from(from), m_to(to), m_bits(bits) {}

    // A filter of 0 selects every record, whatever its range says, and those marked deleted too.
    bool selectsEverything() const;
    bool selects() const { return m_bits != 0; }
    std::tuple<uint32_t, uint32_t, uint32_t> key() const { return {m_from, m_to, m_bits}; }
    // Whether the 430-byte item record passes the range and every selection bit.
    bool passes(const QByteArray& record) const;

private:
    bool fullRange() const { return m_from == 0 && (m_to == 0xFFFFFFFF || m_to == 0); }
    bool inRange(const QByteArray& record) const;

    uint32_t m_from;
    uint32_t m_to;
    uint32_t m_bits;
};
