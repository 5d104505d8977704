#pragma once
// The process-wide cache of the server's public holidays (records of the holiday archive), read
// once per year for the years 2000 to 2035 and then answered from memory.
#include "QVAPI/remote/SendRec.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CAccount;

class CHolidays
{
public:
    static constexpr int kFirstYear = 2000;
    static constexpr int kYears = 36;

    // Where the holidays come from: the records of a time range (server times), or nothing when the
    // archive cannot be reached; records that could not be read are left out.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual std::optional<std::vector<TSendRec>> records(uint32_t from, uint32_t to) = 0;
        // The modification time of the archive's data file, nothing when unknown.
        virtual std::optional<int64_t> archiveTime() = 0;
    };
    // The holiday archive of the account's session.
    static std::shared_ptr<Source> accountSource(CAccount& account);

    static CHolidays& sharedInstance();

    // Replaces the source and forgets everything read.
    void setSource(std::shared_ptr<Source> source);

    // Reads the year when it was not read yet, then answers from memory.
    bool isHoliday(int year, int month, int day);
    bool isHolidayByDate(const QDate& date) { return isHoliday(date.year(), date.month(), date.day()); }
    // Reads every year of the range that was not read yet (the month control does so before it paints).
    void prepareYears(int firstYear, int lastYear);
    // From memory only, never from the server: a year not read yet has no holidays.
    bool isKnownHoliday(int year, int month, int day) const;
    // The name of the holiday on the day, empty when none is known.
    QString getName(const QDate& date) const;
    bool isYearRead(int year) const;

    // A year's holidays as the source gave them; entry k of `names` names entry k of `dates`.
    struct YearHolidays {
        std::vector<QDate> dates;
        std::vector<QString> names;
    };
    // Reads one year from a source on any thread (the calendar pane's worker), without touching the
    // cache; nothing when the archive cannot be reached or the year is outside the cached range.
    static std::optional<YearHolidays> fetchYear(Source& source, int year);
    // Keeps a year read by `fetchYear` as read.
    void storeYear(int year, YearHolidays holidays);
    // The years of the range inside the cached range that have not been read.
    std::vector<int> unreadYears(int firstYear, int lastYear) const;

    void reinitialize();
    // Forgets everything when the archive's data file changed since the last check.
    void checkUpdate();

private:
    struct Year {
        bool read = false;
        std::vector<QDate> dates;
        std::vector<QString> names;
    };
    static int slotOf(int year) { return year >= kFirstYear && year < kFirstYear + kYears ? year - kFirstYear : -1; }
    void readYear(int year);

    std::shared_ptr<Source> m_source;
    int64_t m_lArchiveTime = 0;
    std::array<Year, kYears> m_years;
};
