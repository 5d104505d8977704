/*
 * Reads and changes the recurrence rule packed into an appointment's send record, and keeps the
 * lists of 32-bit values stored beside it in the property file. The control byte at 406 decides
 * what the bytes at 403 to 405 mean, so the type has to be set first, then the subtype, then the
 * values. Occurrence times come from the server or from the recurrence engine, and
 * RemoveExcludedOccurrences filters such times through the list's pairs. The mutex in each class
 * guards only the account pointer; the record and the list have no lock of their own.
 */
#include "QVAPI/calendar/Recurrence.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QTimeZone>

#include <cmath>

namespace {

constexpr size_t kEndValue = 386;
constexpr uint32_t kServerRecurrenceTime = 11;  // QVGetLong index

// Drops the fraction of a second, so 1000.9 becomes 1000. The step through 64 bits lets a time
// beyond the signed 32-bit range keep its low 32 bits.
int32_t truncatedServerTime(const QDateTime& date)
{
    const double t = std::trunc(DateCustom::qorvelTime(date));
    return int32_t(int64_t(t));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CRecurrencePattern

CRecurrencePattern::CRecurrencePattern(const std::shared_ptr<CApiAccount>& account,
                                       const std::shared_ptr<CApiObject>& parent, TSendRec* sendRec)
    : CApiBaseObject(parent), m_pAccount(account), m_pSendRec(sendRec)
{
}

std::shared_ptr<CApiAccount> CRecurrencePattern::account() const
{
    std::lock_guard lock(m_lock);
    return m_pAccount;
}

void CRecurrencePattern::setAccount(const std::shared_ptr<CApiAccount>& account)
{
    std::lock_guard lock(m_lock);
    m_pAccount = account;
}

// The four rule bytes as one value, in the form the server query and the engine take.
uint32_t CRecurrencePattern::rule() const { return wire::u32(m_pSendRec->bytes(), 403); }

// The recurring bit counts, not the kind alone: without it the type is 0 even if kind bits are
// left over.
unsigned CRecurrencePattern::getRecurrenceType() const { return (byte(406) & 0x10) ? kind() : 0; }

// Starts a new rule: values, variant and end are all cleared, so everything else must be set after
// this call.
void CRecurrencePattern::setRecurrenceType(unsigned k)
{
    wire::put32(m_pSendRec->bytes(), 403, 0);
    wire::put32(m_pSendRec->bytes(), kEndValue, 0);
    // The kind goes to bits 5 to 7 and brings the recurring bit with it. Kind 2 gives 2 * 32 + 16
    // = 0x50; kind 0 gives 0, no recurrence.
    setByte(406, (k & 7) * 32 + ((k & 7) ? 16 : 0));
}

unsigned CRecurrencePattern::getRecurrenceSubType() const { return variant() ? 1 : 0; }

// Only bit 3 changes. The value bytes stay, but are read differently afterwards: a monthly
// interval moves from byte 404 to byte 405, for example.
void CRecurrencePattern::setRecurrenceSubType(unsigned subType)
{
    setByte(406, (byte(406) & ~0x08u) | ((subType & 1) << 3));
}

// A variant rule has no interval unless it is monthly, and a yearly rule never has one. Monthly
// rules keep it behind their other values: at 404 after the day, or at 405 after the instance and
// the weekday.
int CRecurrencePattern::getInterval(unsigned* interval) const
{
    const unsigned k = kind();
    if (variant() && k != RECUR_MONTHLY)
        return 1;
    switch (k) {
    case RECUR_DAILY:
    case RECUR_WEEKLY: *interval = byte(403); return 0;
    case RECUR_MONTHLY: *interval = variant() ? byte(405) : byte(404); return 0;
    case RECUR_YEARLY: return 1;
    case RECUR_PERIOD: *interval = wire::u16(m_pSendRec->bytes(), 403); return 0;
    default: return 0;
    }
}

// An interval of 0 is refused. A period rule has 16 bits for it, the others one byte, so callers
// must stay within 255 there: 300 would be stored as 44.
int CRecurrencePattern::setInterval(unsigned interval)
{
    const unsigned k = kind();
    if (interval == 0 || (variant() && k != RECUR_MONTHLY))
        return 1;
    switch (k) {
    case RECUR_DAILY:
    case RECUR_WEEKLY: setByte(403, interval); return 0;
    case RECUR_MONTHLY: setByte(variant() ? 405 : 404, interval); return 0;
    case RECUR_YEARLY: return 1;
    case RECUR_PERIOD: wire::put16(m_pSendRec->bytes(), 403, uint16_t(interval)); return 0;
    default: return 0;
    }
}

int CRecurrencePattern::getDayOfMonth(unsigned* day) const
{
    if (kind() < 3 || variant())
        return 1;
    *day = byte(kind() == RECUR_YEARLY ? 404 : 403);
    return 0;
}

int CRecurrencePattern::setDayOfMonth(unsigned day)
{
    if (kind() < 3 || variant())
        return 1;
    setByte(kind() == RECUR_YEARLY ? 404 : 403, day);
    return 0;
}

// A daily rule keeps its mask in byte 403, the same byte as its interval; the variant bit tells
// which one is meant. Setting a mask on a plain daily rule therefore overwrites the interval.
int CRecurrencePattern::getDayOfWeekMask(unsigned* mask) const
{
    if (kind() == RECUR_WEEKLY)
        *mask = byte(404);
    else if (kind() == RECUR_DAILY)
        *mask = byte(403);
    return 0;
}

int CRecurrencePattern::setDayOfWeekMask(unsigned mask)
{
    if (mask == 0)
        return 1;
    if (kind() == RECUR_WEEKLY)
        setByte(404, mask);
    else if (kind() == RECUR_DAILY)
        setByte(403, mask);
    else
        return 1;
    return 0;
}

int CRecurrencePattern::getMonthOfYear(unsigned* month) const
{
    if (kind() != RECUR_YEARLY)
        return 1;
    *month = byte(variant() ? 405 : 403);
    return 0;
}

int CRecurrencePattern::setMonthOfYear(unsigned month)
{
    if (kind() != RECUR_YEARLY)
        return 1;
    setByte(variant() ? 405 : 403, month);
    return 0;
}

int CRecurrencePattern::getInstance(unsigned* instance) const
{
    if (!variant() && kind() != RECUR_MONTHLY && kind() != RECUR_YEARLY)
        return 1;
    *instance = byte(403);
    return 0;
}

int CRecurrencePattern::setInstance(unsigned instance)
{
    if (!variant() && kind() != RECUR_MONTHLY && kind() != RECUR_YEARLY)
        return 1;
    setByte(403, instance);
    return 0;
}

int CRecurrencePattern::getDayOfWeek(unsigned* selector) const
{
    if (!variant() || (kind() != RECUR_MONTHLY && kind() != RECUR_YEARLY))
        return 1;
    *selector = byte(404);
    return 0;
}

int CRecurrencePattern::setDayOfWeek(unsigned selector)
{
    // Selectors run from 0 to 9 and exist only in the variant form of monthly and yearly rules.
    if (selector > 9 || !variant() || (kind() != RECUR_MONTHLY && kind() != RECUR_YEARLY))
        return 1;
    setByte(404, selector);
    return 0;
}

unsigned CRecurrencePattern::getEndFormat() const { return byte(406) & 3; }

// Replaces bits 0 and 1 only, so kind, variant and the recurring bit survive.
void CRecurrencePattern::setEndFormat(unsigned format) { setByte(406, (byte(406) & ~3u) | (format & 3)); }

// The end value holds either a date or a count, and the format bits say which. The check keeps a
// count of 10 from being read as a time.
int CRecurrencePattern::getEndDate(QDateTime* date) const
{
    if (getEndFormat() != RECUR_END_DATE)
        return 1;
    *date = DateCustom::dateWithQorvelTime(wire::u32(m_pSendRec->bytes(), kEndValue));
    return 0;
}

void CRecurrencePattern::setEndDate(const QDateTime& date)
{
    setEndFormat(RECUR_END_DATE);
    wire::put32(m_pSendRec->bytes(), kEndValue, uint32_t(truncatedServerTime(date)));
}

int CRecurrencePattern::getRepetitions(unsigned* count) const
{
    if (getEndFormat() != RECUR_END_COUNT)
        return 1;
    *count = wire::u32(m_pSendRec->bytes(), kEndValue);
    return 0;
}

void CRecurrencePattern::setRepetitions(unsigned count)
{
    setEndFormat(RECUR_END_COUNT);
    wire::put32(m_pSendRec->bytes(), kEndValue, count);
}

bool CRecurrencePattern::getNoEndDate() const { return getEndFormat() == RECUR_END_NONE; }

void CRecurrencePattern::setNoEndDate(bool)
{
    setEndFormat(RECUR_END_NONE);
    // Clearing the value matters because isEqual compares it whatever the end format is.
    wire::put32(m_pSendRec->bytes(), kEndValue, 0);
}

// Sends the rule and the date in seconds since 1970. An answer of 0 or less means there is no
// time, and the result is left alone; otherwise it is set in UTC.
int CRecurrencePattern::askServer(const QDateTime& date, QDateTime* result) const
{
    const int32_t answer = QVGetLong(handleOf(account()), kServerRecurrenceTime, rule(),
                                     uint32_t(date.toSecsSinceEpoch()));
    if (answer <= 0)
        return 1;
    *result = QDateTime::fromSecsSinceEpoch(answer, Qt::UTC);
    return 0;
}

int CRecurrencePattern::calculateStartTime(const QDateTime& date, QDateTime* result) const
{
    if (!(byte(406) & 0x10))
        return 1;
    return askServer(date, result);
}

int CRecurrencePattern::calculateEndTime(const QDateTime& date, QDateTime* result) const
{
    // Tests the recurring bit and the end format together: 0x52 (ends on a date) gives 0x12 and
    // passes, while 0x51 (ends after a count) gives 0x11 and is refused.
    if ((byte(406) & 0x13) != 0x12)
        return 1;
    return askServer(date, result);
}

bool CRecurrencePattern::isExclusion() const { return m_pSendRec->FlagsEx() & SR_FLAGSEX_EXCEPTION_ITEM; }

bool CRecurrencePattern::hasExclusions() const
{
    // The flag only spares a file read. It does not prove that links exist, so the stored list
    // decides.
    if (!(m_pSendRec->FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS))
        return false;
    QString path;
    ConvertDOSLatinUTF8(_getstrbyid(m_pSendRec->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), path);
    CDateArray links(account());
    // Links are single identifiers, so the raw number of values is tested; getCount() counts pairs
    // and would give 0 for one link.
    return links.readLinks(path) && links.dateArray().count() >= 1;
}

bool CRecurrencePattern::isEqual(const CRecurrencePattern& other) const
{
    return rule() == other.rule()
        && wire::u32(m_pSendRec->bytes(), kEndValue) == wire::u32(other.m_pSendRec->bytes(), kEndValue);
}

// Monthly and yearly rules are estimated from below, with months of 28 days and years of 365:
// every second month gives 2 * 2419200 = 4838400 seconds. Other rules are expanded and measured.
int CRecurrencePattern::calculateMaximumDuration(uint32_t* seconds) const
{
    uint32_t value = 0x7FFFFFFF;
    if (kind() == RECUR_MONTHLY) {
        // An interval byte of 0 counts as 1, as in the expansion.
        value = std::max(1u, unsigned(byte(variant() ? 405 : 404))) * 2419200u;
    } else if (kind() == RECUR_YEARLY) {
        value = 31536000;
    } else {
        const uint32_t start = m_pSendRec->SendTime();
        const int32_t s = int32_t(start);
        // The window starts at midnight of the first day and spans 31 days: a start of 100000
        // gives 86400 to 2764800.
        const int64_t midnight = int64_t(s / 86400) * 86400;
        std::vector<uint32_t> times;
        qvCheckRecurrence(rule(), start, 1800, 0, uint32_t(midnight), uint32_t(midnight + 2678400), 0, &times);
        if (times.size() > 503)
            times.resize(503);
        for (size_t i = 1; i < times.size(); ++i) {
            // Equal neighbours are skipped, since a gap of 0 would hide the real one. For a rule
            // on Mondays and Wednesdays the gaps are two and five days, and the result is 172800.
            const uint32_t diff = times[i] - times[i - 1];
            if (diff < value && diff > 0)
                value = diff;
        }
    }
    *seconds = value;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// CDateArray

CDateArray::CDateArray(const std::shared_ptr<CApiAccount>& account, const TSendRec*) : m_pAccount(account) {}

std::shared_ptr<CApiAccount> CDateArray::account() const
{
    std::lock_guard lock(m_lock);
    return m_pAccount;
}

void CDateArray::setAccount(const std::shared_ptr<CApiAccount>& account)
{
    std::lock_guard lock(m_lock);
    m_pAccount = account;
}

QDateTime CDateArray::itemAtIndex(uint32_t n) const
{
    // Pair n starts at value 2n. The product is formed in 64 bits, so a large n cannot wrap round
    // to a valid index.
    if (uint64_t(n) * 2 >= m_dates.count())
        return {};
    return DateCustom::dateWithQorvelTime(m_dates.objectAtIndex(n * 2));
}

void CDateArray::addDate(const QDateTime& date)
{
    const int32_t t = truncatedServerTime(date);
    m_dates.addObject(uint32_t(t));
    // The pair ends at the midnight after the date: 100000 gives 100000 - 13600 + 86400 = 172800.
    // A date exactly at midnight covers the whole day.
    m_dates.addObject(uint32_t(t - t % 86400 + 86400));
}

void CDateArray::removeAtIndex(uint32_t n)
{
    if (uint64_t(n) * 2 >= m_dates.count())
        return;
    // The end goes first, so that the start's index still holds. Both must go, or all later pairs
    // would be shifted by one value.
    m_dates.removeObjectAtIndex(n * 2 + 1);
    m_dates.removeObjectAtIndex(n * 2);
}

uint32_t CDateArray::getDurationAtIndex(uint32_t n) const
{
    // The end value has to exist too. With three values, pair 1 gives 0 here, although
    // itemAtIndex(1) still returns its start. The signed comparison also covers an empty list,
    // where the limit is -1.
    if ((n & 0x40000000u) || int64_t(n) * 2 >= int64_t(m_dates.count()) - 1)
        return 0;
    return m_dates.objectAtIndex(n * 2 + 1) - m_dates.objectAtIndex(n * 2);
}

bool CDateArray::excludes(uint32_t time) const
{
    // Each pair includes its start but not its end: [100000, 172800) excludes 100000 and keeps
    // 172800. A last value without a partner is ignored.
    for (uint32_t i = 0; i + 1 < m_dates.count(); i += 2) {
        if (time >= m_dates.objectAtIndex(i) && time < m_dates.objectAtIndex(i + 1))
            return true;
    }
    return false;
}

bool CDateArray::readList(const QString& path, uint32_t number)
{
    if (path.isEmpty())
        return false;
    PropertyFile file(handleOf(account()), path, PROPOPEN_READ);
    PropertyDescriptor* property = file.get();
    if (!property)
        return false;
    // Called without a buffer, the read reports the size. It is checked before memory is reserved:
    // 10 bytes are refused, while 0 is valid and gives an empty list.
    const int32_t size = SLReadProperty(property, number, nullptr, 0, nullptr, 0);
    bool ok = size >= 0 && size % 4 == 0 && uint32_t(size) <= kMaxRecurrenceListBytes;
    QByteArray bytes;
    if (ok && size > 0) {
        bytes.resize(size);
        int32_t continuation = 0;
        ok = SLReadProperty(property, number, bytes.data(), uint32_t(size), &continuation, 0) == size;
    }
    file.close();
    if (!ok)
        return false;
    // The old values are dropped only now, after the whole property has arrived.
    m_dates.removeAllObjects();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int32_t off = 0; off + 4 <= int32_t(bytes.size()); off += 4)
        m_dates.addObject(wire::u32(p, size_t(off)));
    return true;
}

bool CDateArray::writeList(const QString& path, uint32_t number)
{
    if (path.isEmpty())
        return false;
    PropertyFile file(handleOf(account()), path, PROPOPEN_WRITE);
    PropertyDescriptor* property = file.get();
    if (!property)
        return false;
    QByteArray bytes(int(m_dates.count() * 4), '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    for (uint32_t i = 0; i < m_dates.count(); ++i)
        wire::put32(p, i * 4, m_dates.objectAtIndex(i));
    int32_t continuation = 0;
    const int32_t written = SLWriteProperty(property, number, PROPTYPE_BINARY, bytes.constData(),
                                            uint32_t(bytes.size()), &continuation, 0);
    // Closing is part of the write, so a failed close makes the result false even when all bytes
    // were accepted.
    const bool closed = file.close();
    return written == bytes.size() && closed;
}

bool CDateArray::deleteLinks(const QString& path)
{
    if (path.isEmpty())
        return false;
    PropertyFile file(handleOf(account()), path, PROPOPEN_WRITE);
    if (!file)
        return false;
    const bool deleted = SLDeleteProperty(file.get(), PROP_EXCEPTION_LINKS) != 0;
    // The close stands first, so the file is closed even when the deletion failed.
    return file.close() && deleted;
}

// Keeps the order of the times, and repeated times as well.
std::vector<uint32_t> RemoveExcludedOccurrences(const std::vector<uint32_t>& times, const CDateArray& exclusions)
{
    std::vector<uint32_t> kept;
    for (uint32_t t : times) {
        if (!exclusions.excludes(t))
            kept.push_back(t);
    }
    return kept;
}
