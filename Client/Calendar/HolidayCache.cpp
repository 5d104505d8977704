/*
 * Answers holiday questions from a table of years that fills on demand from a Source. fetchYear
 * reads and converts a year's records without touching the table, storeYear keeps the result, and
 * readYear joins both for callers that can wait. checkUpdate empties the table when the archive
 * file has become newer, and the years are then read again as they are needed. The table has no
 * lock, so a worker should call fetchYear alone and leave storeYear to the thread that uses the
 * cache.
 */
#include "Client/Calendar/HolidayCache.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kHolidayFilter = 0x200301FF;
constexpr uint32_t kMaxHolidays = 500;
constexpr uint32_t kRecordType = 34;

// Holds the account by reference only, so the account must outlive the source, also while the
// shared cache keeps it.
class AccountSource : public CHolidays::Source
{
public:
    explicit AccountSource(CAccount& account) : m_account(account) {}

    std::optional<std::vector<TSendRec>> records(uint32_t from, uint32_t to) override
    {
        QString path;
        m_account.getSpecialArchive(SpecialArchive::Holidays, path);
        // No value means that the archive is not available, and the year stays unread. An empty
        // list is a valid answer and lets the year be stored as one without holidays.
        if (path.isEmpty())
            return std::nullopt;
        CUIntArray numbers;
        m_account.records().getArchiveDatRecNos(path, numbers, kHolidayFilter, 0, kMaxHolidays, kRecordType, from, to);
        std::vector<TSendRec> found;
        for (uint32_t i = 0; i < numbers.count(); ++i) {
            TSendRec record;
            if (m_account.records().getNewSysRecAbsolute(path, kRecordType, int32_t(numbers.objectAtIndex(i)), record.bytes(),
                                               TSendRec::kSize))
                found.push_back(record);
        }
        return found;
    }

    std::optional<int64_t> archiveTime() override
    {
        QString path;
        m_account.getSpecialArchive(SpecialArchive::Holidays, path);
        if (path.isEmpty())
            return std::nullopt;
        // If no time is delivered, zero is returned, which checkUpdate never takes for newer.
        int64_t size = 0, time = 0;
        m_account.files().getFileSizeAndTime(path + QStringLiteral("\\archive.dat"), &size, &time);
        return time;
    }

private:
    CAccount& m_account;
};

uint32_t serverSeconds(const QDate& day)
{
    // The day starts at local midnight. The step through int64_t matters because converting a
    // negative double straight to an unsigned type is undefined.
    return uint32_t(int64_t(std::trunc(DateCustom::qorvelTime(day.startOfDay()))));
}

}  // namespace

std::shared_ptr<CHolidays::Source> CHolidays::accountSource(CAccount& account)
{
    return std::make_shared<AccountSource>(account);
}

CHolidays& CHolidays::sharedInstance()
{
    static CHolidays instance;
    return instance;
}

void CHolidays::setSource(std::shared_ptr<Source> source)
{
    m_source = std::move(source);
    reinitialize();
}

void CHolidays::reinitialize()
{
    m_lArchiveTime = 0;
    m_years = {};
}

void CHolidays::checkUpdate()
{
    if (!m_source)
        return;
    const std::optional<int64_t> time = m_source->archiveTime();
    if (time && *time > m_lArchiveTime) {
        // reinitialize also sets the stored time to zero, so the new time must be written after
        // it. With 100 stored, a file time of 120 clears the table, while 90 changes nothing.
        reinitialize();
        m_lArchiveTime = *time;
    }
}

bool CHolidays::isYearRead(int year) const
{
    const int slot = slotOf(year);
    return slot >= 0 && m_years[size_t(slot)].read;
}

std::optional<CHolidays::YearHolidays> CHolidays::fetchYear(Source& source, int year)
{
    if (slotOf(year) < 0)
        return std::nullopt;
    const std::optional<std::vector<TSendRec>> records =
        source.records(serverSeconds(QDate(year, 1, 1)), serverSeconds(QDate(year, 12, 31)));
    if (!records)
        return std::nullopt;
    YearHolidays y;
    for (TSendRec record : *records) {
        const QDate day = DateCustom::dateWithQorvelTime(double(record.SendTime())).toLocalTime().date();
        // The record gives only month and day and the year asked for replaces its own: a record of
        // 25 December 2010 read for 2024 becomes 25 December 2024.
        const QDate inYear(year, day.month(), day.day());
        if (!inYear.isValid())
            continue;  // 29 February of a year that has none
        y.dates.push_back(inYear);
        QString name;
        GetSRSubjectUnicode(&record, name);
        y.names.push_back(name);
    }
    return y;
}

void CHolidays::storeYear(int year, YearHolidays holidays)
{
    const int slot = slotOf(year);
    if (slot < 0)
        return;
    Year& y = m_years[size_t(slot)];
    // Set for a year without holidays too, so that it is not fetched again each time.
    y.read = true;
    y.dates = std::move(holidays.dates);
    y.names = std::move(holidays.names);
}

std::vector<int> CHolidays::unreadYears(int firstYear, int lastYear) const
{
    std::vector<int> years;
    // Years outside the table are left out: with 2000 already read, 1999 to 2001 gives just 2001.
    for (int year = firstYear; year <= lastYear; ++year)
        if (slotOf(year) >= 0 && !m_years[size_t(slotOf(year))].read)
            years.push_back(year);
    return years;
}

void CHolidays::readYear(int year)
{
    const int slot = slotOf(year);
    if (slot < 0 || m_years[size_t(slot)].read || !m_source)
        return;
    // A year whose archive could not be reached is asked again next time instead of staying empty.
    if (std::optional<YearHolidays> read = fetchYear(*m_source, year))
        storeYear(year, std::move(*read));
}

void CHolidays::prepareYears(int firstYear, int lastYear)
{
    for (int year = firstYear; year <= lastYear; ++year)
        readYear(year);
}

bool CHolidays::isHoliday(int year, int month, int day)
{
    readYear(year);
    return isKnownHoliday(year, month, day);
}

bool CHolidays::isKnownHoliday(int year, int month, int day) const
{
    const int slot = slotOf(year);
    if (slot < 0)
        return false;
    // An impossible date such as 30 February makes an invalid QDate, which matches none of the
    // valid dates that fetchYear delivers.
    const QDate wanted(year, month, day);
    for (const QDate& d : m_years[size_t(slot)].dates) {
        if (d == wanted)
            return true;
    }
    return false;
}

QString CHolidays::getName(const QDate& date) const
{
    const int slot = slotOf(date.year());
    if (slot < 0)
        return QString();
    const Year& y = m_years[size_t(slot)];
    for (size_t i = 0; i < y.dates.size(); ++i) {
        // If two holidays fall on one day, the first in the source's order gives the name.
        if (y.dates[i] == date)
            return y.names[i];
    }
    return QString();
}
