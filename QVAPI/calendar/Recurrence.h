#pragma once
// The recurrence rule of an appointment's send record (the four bytes at offsets 403-406 and the end
// value at 386), its exclusion list (property 303) and link list (property 311).
//
// Rule layout, byte 406 (the control byte): bits 0-1 end format (0 none, 1 a count, 2 a date),
// bit 2 kept, bit 3 variant (nth weekday / every working day), bit 4 recurring, bits 5-7 kind.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CApiAccount;

// Properties of an item's property file that belong to a series.
enum : uint32_t {
    PROP_EXCLUSION_DATES = 303,
    PROP_EXCEPTION_LINKS = 311,
};

// The largest exclusion or link property read (16384 values): a longer one is refused as damaged.
inline constexpr uint32_t kMaxRecurrenceListBytes = 65536;

// FlagsEx bits of recurring appointments.
enum : uint32_t {
    SR_FLAGSEX_EXCEPTION_ITEM = 1u << 13,
    SR_FLAGSEX_HAS_EXCLUSIONS = 1u << 15,
};

// A view on one send record; it owns nothing of it and must not outlive its item.
class CRecurrencePattern : public CApiBaseObject
{
public:
    // initWithAccount:parent:sendRec:
    CRecurrencePattern(const std::shared_ptr<CApiAccount>& account, const std::shared_ptr<CApiObject>& parent,
                       TSendRec* sendRec);

    std::shared_ptr<CApiAccount> account() const;
    void setAccount(const std::shared_ptr<CApiAccount>& account);
    TSendRec* sendRec() const { return m_pSendRec; }

    // Accessors: 0 when applied, 1 when the rule's kind or variant has no such value (the output is
    // then left as it was).
    unsigned getRecurrenceType() const;
    void setRecurrenceType(unsigned kind);
    unsigned getRecurrenceSubType() const;
    void setRecurrenceSubType(unsigned subType);
    int getInterval(unsigned* interval) const;
    int setInterval(unsigned interval);
    int getDayOfMonth(unsigned* day) const;
    int setDayOfMonth(unsigned day);
    int getDayOfWeekMask(unsigned* mask) const;
    int setDayOfWeekMask(unsigned mask);
    int getMonthOfYear(unsigned* month) const;
    int setMonthOfYear(unsigned month);
    int getInstance(unsigned* instance) const;
    int setInstance(unsigned instance);
    int getDayOfWeek(unsigned* selector) const;
    int setDayOfWeek(unsigned selector);
    unsigned getEndFormat() const;
    int getEndDate(QDateTime* date) const;
    void setEndDate(const QDateTime& date);
    int getRepetitions(unsigned* count) const;
    void setRepetitions(unsigned count);
    bool getNoEndDate() const;
    void setNoEndDate(bool);
    // Ask the server (QVGetLong 11) for the occurrence's start / end; 0 with the date set, else 1.
    int calculateStartTime(const QDateTime& date, QDateTime* result) const;
    int calculateEndTime(const QDateTime& date, QDateTime* result) const;
    bool isExclusion() const;
    // Whether the series has exception items: reads the link list of the item's property file.
    bool hasExclusions() const;
    void clone() const {}
    bool isEqual(const CRecurrencePattern& other) const;
    // The shortest gap between two occurrences (0x7FFFFFFF when there are fewer than two in 31 days).
    int calculateMaximumDuration(uint32_t* seconds) const;

    uint32_t rule() const;

private:
    uint8_t byte(size_t offset) const { return m_pSendRec->bytes()[offset]; }
    void setByte(size_t offset, unsigned v) { m_pSendRec->bytes()[offset] = uint8_t(v); }
    unsigned kind() const { return byte(406) >> 5; }
    bool variant() const { return byte(406) & 0x08; }
    void setEndFormat(unsigned format);
    int askServer(const QDateTime& date, QDateTime* result) const;

    mutable std::mutex m_lock;
    std::shared_ptr<CApiAccount> m_pAccount;
    TSendRec* m_pSendRec = nullptr;
};

// A list of 32-bit server times or identifiers kept in a property: pairs [from, to) for the
// exclusion list, single identifiers for the link list.
class CDateArray
{
public:
    // initWithAccount:sendRec: (the record is not kept)
    explicit CDateArray(const std::shared_ptr<CApiAccount>& account, const TSendRec* sendRec = nullptr);

    std::shared_ptr<CApiAccount> account() const;
    void setAccount(const std::shared_ptr<CApiAccount>& account);

    // Number of pairs.
    uint32_t getCount() const { return m_dates.count() / 2; }
    uint32_t count() const { return getCount(); }
    // The start of pair n; invalid when there is no such pair.
    QDateTime itemAtIndex(uint32_t n) const;
    // A pair from the date to the next midnight.
    void addDate(const QDateTime& date);
    void reset() { m_dates.removeAllObjects(); }
    void removeAtIndex(uint32_t n);
    uint32_t getDurationAtIndex(uint32_t n) const;
    // Whether a pair excludes an occurrence that starts at the time.
    bool excludes(uint32_t time) const;

    // Reads / writes the property of the item's property file. A read that fails or finds a damaged
    // property (a length that is not a whole number of values, longer than kMaxRecurrenceListBytes,
    // or not all delivered) leaves the list as it was. True when the list was read / written.
    bool readExclusions(const QString& path) { return readList(path, PROP_EXCLUSION_DATES); }
    bool writeExclusions(const QString& path) { return writeList(path, PROP_EXCLUSION_DATES); }
    bool readLinks(const QString& path) { return readList(path, PROP_EXCEPTION_LINKS); }
    bool writeLinks(const QString& path) { return writeList(path, PROP_EXCEPTION_LINKS); }
    bool deleteLinks(const QString& path);

    CUIntArray& dateArray() { return m_dates; }
    const CUIntArray& dateArray() const { return m_dates; }

private:
    bool readList(const QString& path, uint32_t number);
    bool writeList(const QString& path, uint32_t number);

    mutable std::mutex m_lock;
    std::shared_ptr<CApiAccount> m_pAccount;
    CUIntArray m_dates;
};

// The occurrences of `times` that no pair of the exclusion list excludes.
std::vector<uint32_t> RemoveExcludedOccurrences(const std::vector<uint32_t>& times, const CDateArray& exclusions);

// What an appointment keeps of its series when it becomes one occurrence.
class CCalendarItemOrig
{
public:
    TSendRec m_SendRec;
    int32_t m_lDateExclude = 0;
};
