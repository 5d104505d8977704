/*
 * Checks the formatting of dates, times, data sizes and durations against exact texts. The fixture
 * fixes the zone and the resource directory before a test body runs and offers one output string
 * that starts with stale text. Most tests walk a table of inputs and expected texts through that
 * string. The relative day words depend on a replaceable today, so one helper sets it, derives the
 * day boundaries from the local zone and compares local and server times with the same
 * expectations. The New York fixture repeats this across clock changes, which UTC cannot show.
 */
#include "QVAPI/foundation/DateFormat.h"

#include "Platform/ResourceTable.h"
#include "QVAPI/foundation/ServerTime.h"

#include "LocalZoneScope.h"
#include "support/TestPaths.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A text without a zone suffix parses as local time. Setting the spec afterwards keeps the clock
// digits and declares them UTC, so the result does not depend on the zone the fixture has set.
QDateTime utc(const char* iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

qint64 secs(const char* iso)
{
    return utc(iso).toSecsSinceEpoch();
}

// The program's own English texts, in a fixed zone and locale.
class DateFormatTest : public ::testing::Test
{
protected:
    // The zone is an argument so that a derived fixture can choose another one. Its default value
    // also makes this the default constructor that TEST_F needs.
    explicit DateFormatTest(const char* tz = "UTC") : zone(tz)
    {
        ResourceTable::setResourceDir(qorvelSourceDir() + QStringLiteral("/resources"));
    }
    // The directory is set through a static call and would outlive the fixture, so a null text
    // takes its place when the test ends.
    ~DateFormatTest() override { ResourceTable::setResourceDir(QString()); }

    LocalZoneScope zone;
    // Starts non-empty so that a formatter which returns without writing, or appends where it
    // should replace, fails the comparison.
    QString out = QStringLiteral("old text");
};

class DateFormatNewYork : public DateFormatTest
{
protected:
    DateFormatNewYork() : DateFormatTest("America/New_York") {}
};

// Relative day words count from this day while it lives.
struct FixedToday
{
    explicit FixedToday(QDate day) { DateFormatDetail::setToday(day); }
    ~FixedToday() { DateFormatDetail::setToday(QDate()); }
    // A copy would reset the day as soon as the first of the two objects died, while the other
    // still relied on it.
    FixedToday(const FixedToday&) = delete;
    FixedToday& operator=(const FixedToday&) = delete;
};

// A Tuesday.
const char* const kTuesday = "2024-03-05T14:07:09Z";

TEST_F(DateFormatTest, DatePatternByFlags)
{
    // The bits combine. 0x0002 gives the four-digit year, 0x1000 drops the year and 0x0800 writes
    // the short month name, so 0x1800 yields "05. Mar." without a year. 0x0040 writes the long
    // month name and brings the long weekday with it, as in 0x1040, but together with 0x2000 the
    // short weekday wins: 0x2040 starts with "Tue".
    struct Row {
        std::uint32_t flags;
        const char* text;
    } rows[] = {
        {0x0000, "05.03.24"},
        {0x0002, "05.03.2024"},
        {0x0042, "Tuesday, 05. March 2024"},
        {0x1000, "05.03"},
        {0x0008, "Tue 05.03.24"},
        {0x0010, "Tuesday, 05.03.24"},
        {0x0800, "05. Mar. 24"},
        {0x2000, "Tue 05. Mar. 24"},
        {0x2040, "Tue 05. March 24"},
        {0x1040, "Tuesday, 05. March"},
        {0x1800, "05. Mar."},
        {0x0400 | 0x0004 | 0x0100, "05.03.24"},  // bits without meaning here
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        FormatDateString(secs(kTuesday), row.flags, out);
        EXPECT_EQ(out, QString::fromUtf8(row.text));
    }
}

TEST_F(DateFormatTest, DateTimePatternByFlags)
{
    // Unlike the date-only function, this one writes the day without a leading zero and the time
    // first. 0x0400 moves the date to the front and adds a comma. Dropping the year beats the
    // four-digit year: 0x1402 holds both 0x1000 and 0x0002 and gives "5.03, 14:07:09".
    struct Row {
        std::uint32_t flags;
        const char* text;
    } rows[] = {
        {0x0000, "14:07:09 5.03.24"},
        {0x0400, "5.03.24, 14:07:09"},
        {0x000C, "14:07:09 Tue. 5.03.24"},
        {0x000D, "14:07:09 Tue. 5.03.24"},  // no relative words here
        {0x2040D, "Tue. 5.03.24, 14:07:09"},
        {0x2400, "Tue. 5. Mar. 24, 14:07:09"},
        {0x1402, "5.03, 14:07:09"},
        {0x0450, "Tuesday, 5. March 24, 14:07:09"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        FormatDateTimeString2(secs(kTuesday), row.flags, out);
        EXPECT_EQ(out, QString::fromUtf8(row.text));
    }
    // Relative words do not apply even for today.
    const FixedToday today(QDate(2024, 3, 5));
    FormatDateTimeString2(secs(kTuesday), 0x0001, out);
    EXPECT_FALSE(out.contains(QStringLiteral("Today")));
}

TEST_F(DateFormatTest, FixedPatterns)
{
    FormatDateTimeString(secs(kTuesday), 0, out);
    EXPECT_EQ(out, QStringLiteral("Tue 05.03.2024 14:07:09"));
    // The two LocalFormat functions take the output first, unlike their neighbours. Here 4 leaves
    // out the seconds.
    LocalFormatTimeString(out, secs(kTuesday), 4);
    EXPECT_EQ(out, QStringLiteral("14:07"));
    LocalFormatTimeString(out, secs(kTuesday), 0);
    EXPECT_EQ(out, QStringLiteral("14:07:09"));
    // The last argument selects the parts: 5 gives the date without a time, 3 the date with hours,
    // minutes and seconds.
    LocalFormatDateTimeString(out, secs(kTuesday), 4 | 1);
    EXPECT_EQ(out, QStringLiteral("05.03.2024"));
    LocalFormatDateTimeString(out, secs(kTuesday), 3);
    EXPECT_EQ(out, QStringLiteral("05.03.2024 14:07:09"));
}

TEST_F(DateFormatTest, CallersPatterns)
{
    // The letters follow the Unicode pattern style and not Qt's own: eeee is the full weekday and
    // EE the short one. Text in single quotes is copied, and a doubled quote gives one apostrophe
    // both inside and outside quoted text. With h the hour runs on the twelve-hour clock, so 14:07
    // becomes "2:07 PM".
    struct Row {
        const char* pattern;
        const char* text;
    } rows[] = {
        {"eeee, d. MMMM yyyy, HH:mm:ss", "Tuesday, 5. March 2024, 14:07:09"},
        {"d-MMM-yyyy H:mm", "5-Mar-2024 14:07"},
        {"EE dd.MM.yyyy HH:mm", "Tue 05.03.2024 14:07"},
        {"yyyy-MM-dd'T'HH:mm", "2024-03-05T14:07"},
        {"h:mm a", "2:07 PM"},
        {"'o''clock' HH 'Uhr' ''", "o'clock 14 Uhr '"},
        {"dd-MMMM-yyyy HH:mm", "05-March-2024 14:07"},
        {"e ee", "3 03"},  // Tuesday is the third day of a week beginning on Sunday
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        FormatDateTimeStringWithFormat(secs(kTuesday), QString::fromUtf8(row.pattern), out);
        EXPECT_EQ(out, QString::fromUtf8(row.text));
    }
    // An empty pattern has to clear the output; otherwise the text of the last row would remain.
    FormatDateTimeStringWithFormat(secs(kTuesday), QString(), out);
    EXPECT_EQ(out, QString());

    // This variant takes a QDateTime because whole seconds would lose the .256. A single S is cut
    // and not rounded: 256 ms gives 2, where rounding would give 3.
    FormatNSDateTimeStringWithFormat(utc("2024-03-05T14:07:09.256Z"), QStringLiteral("HH:mm:ss.SSS S"), out);
    EXPECT_EQ(out, QStringLiteral("14:07:09.256 2"));
    FormatNSDateTimeStringWithFormat(utc(kTuesday), QString(), out);
    EXPECT_EQ(out, QString());
}

TEST_F(DateFormatTest, LocaleNames)
{
    // The default locale supplies the weekday and month names. The order and punctuation chosen by
    // the flags stay as they are in English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FormatDateTimeStringWithFormat(secs(kTuesday), QStringLiteral("eeee, d. MMMM yyyy"), out);
    EXPECT_EQ(out, QStringLiteral("Dienstag, 5. März 2024"));
    FormatDateString(secs(kTuesday), 0x0042, out);
    EXPECT_EQ(out, QStringLiteral("Dienstag, 05. März 2024"));
}

TEST_F(DateFormatNewYork, TimesShownInTheLocalZone)
{
    // 03:00 UTC is the evening before in New York.
    FormatDateTimeStringWithFormat(secs("2024-03-05T03:00:00Z"), QStringLiteral("dd.MM.yyyy HH:mm"), out);
    EXPECT_EQ(out, QStringLiteral("04.03.2024 22:00"));
    // Summer time applies here, four hours behind UTC instead of the five in March, so 03:00 UTC
    // is 23:00 on 4 July.
    FormatDateString(secs("2024-07-05T03:00:00Z"), 0, out);
    EXPECT_EQ(out, QStringLiteral("04.07.24"));

    // A server time: 2024-07-05 09:00 on the server's clock is 03:00 in New York.
    const qint64 server = qint64(DateCustom::qorvelTime(utc("2024-07-05T07:00:00Z")));
    FormatServerDateString(server, 0x0002, out);
    EXPECT_EQ(out, QStringLiteral("05.07.2024"));
    FormatQorvelDateTimeStringWithFormat(server, QStringLiteral("dd.MM.yyyy HH:mm"), out, 0);
    EXPECT_EQ(out, QStringLiteral("05.07.2024 03:00"));
    // 03:00 UTC is 05:00 on 5 July by the server's clock but 23:00 on 4 July in New York. The
    // expected text shows that the local day counts, not the server's.
    FormatServerDateString(qint64(DateCustom::qorvelTime(utc("2024-07-05T03:00:00Z"))), 0x0002, out);
    EXPECT_EQ(out, QStringLiteral("04.07.2024"));
}

// Relative day words around the start of a fixed today.
void checkRelativeWords(QString& out, QDate day)
{
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    const FixedToday today(day);
    // The boundaries come from the calendar and not from adding 86400 seconds, because a local day
    // can be shorter or longer. In New York 10 March 2024 lasts 82800 seconds and 3 November 2024
    // lasts 90000.
    const qint64 m = day.startOfDay().toSecsSinceEpoch();
    const qint64 tomorrow = day.addDays(1).startOfDay().toSecsSinceEpoch();
    const qint64 dayAfter = day.addDays(2).startOfDay().toSecsSinceEpoch();
    const qint64 yesterday = day.addDays(-1).startOfDay().toSecsSinceEpoch();
    // A day includes its first second and excludes the first second of the next, which the rows at
    // a boundary and one second before it pin down. 0x0001 turns the words on. Adding 0x0020 keeps
    // just "Today", so 0x0021 gives the date for yesterday and tomorrow.
    struct Row {
        qint64 time;
        std::uint32_t flags;
        const char* word;  // nullptr: the date
    } rows[] = {
        {m, 0x0001, "Today"},
        {tomorrow - 1, 0x0001, "Today"},
        {tomorrow, 0x0001, "Tomorrow"},
        {dayAfter - 1, 0x0001, "Tomorrow"},
        {dayAfter, 0x0001, nullptr},
        {m - 30, 0x0001, "Yesterday"},
        {m - 30, 0x0021, nullptr},
        {tomorrow, 0x0021, nullptr},
        {m + 60, 0x0021, "Today"},
        {yesterday, 0x0001, "Yesterday"},
        {yesterday - 1, 0x0001, nullptr},
        {m + 60, 0x0000, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time - m);
        SCOPED_TRACE(row.flags);
        FormatDateString(row.time, row.flags, out);
        QString date;
        // Clearing 0x0001 produces the plain date for the same instant, so the rows without a word
        // need no written-out date.
        FormatDateString(row.time, row.flags & ~0x0001u, date);
        EXPECT_EQ(out, row.word ? QString::fromUtf8(row.word) : date);

        // The same day as a server time gives the same word.
        const qint64 server = qint64(DateCustom::qorvelTime(QDateTime::fromSecsSinceEpoch(row.time)));
        FormatServerDateString(server, row.flags, out);
        EXPECT_EQ(out, row.word ? QString::fromUtf8(row.word) : date);
    }
}

// Ordinary days, the days of both clock changes, the days before them and the turn of a year.
TEST_F(DateFormatTest, RelativeDayWords)
{
    for (const QDate day : {QDate(2024, 3, 5), QDate(2024, 2, 29), QDate(2024, 12, 31), QDate(2025, 1, 1)})
        checkRelativeWords(out, day);
}

TEST_F(DateFormatNewYork, RelativeDayWords)
{
    // The neighbours of 10 March and 3 November matter because their yesterday or tomorrow is the
    // short or the long day.
    for (const QDate day : {QDate(2024, 3, 5), QDate(2024, 3, 9), QDate(2024, 3, 10), QDate(2024, 3, 11),
                            QDate(2024, 11, 2), QDate(2024, 11, 3), QDate(2024, 11, 4), QDate(2024, 12, 31)})
        checkRelativeWords(out, day);
}

TEST_F(DateFormatNewYork, QorvelDateTimeWithWords)
{
    // The day the clocks go back: yesterday's last minute and today's morning are 25 hours apart.
    const QDate day(2024, 11, 3);
    const FixedToday fixed(day);
    // addSecs counts elapsed time. The clock goes back an hour during the night, so 9 h 15 min
    // after midnight it shows 08:15. The expected time is therefore taken from this value and not
    // written as 09:15.
    const QDateTime morning = day.startOfDay().addSecs(9 * 3600 + 15 * 60);
    const QString hhmm = morning.toString(QStringLiteral("HH:mm"));
    const qint64 today = qint64(DateCustom::qorvelTime(morning));
    const qint64 yesterday = qint64(DateCustom::qorvelTime(day.startOfDay().addSecs(-60)));
    const qint64 tomorrow = qint64(DateCustom::qorvelTime(day.addDays(1).startOfDay()));
    const QString pattern = QStringLiteral("dd.MM.yyyy");

    // The word cases append.
    out = QStringLiteral("> ");
    FormatQorvelDateTimeStringWithFormat(today, pattern, out, 0x0001);
    EXPECT_EQ(out, QStringLiteral("> ") + hhmm + QStringLiteral(" Today"));
    // The word cases append, so the output must be emptied before the next one.
    out.clear();
    FormatQorvelDateTimeStringWithFormat(today, pattern, out, 0x0401);
    EXPECT_EQ(out, QStringLiteral("Today ") + hhmm);
    out.clear();
    FormatQorvelDateTimeStringWithFormat(yesterday, pattern, out, 0x0401);
    EXPECT_EQ(out, QStringLiteral("Yesterday 23:59"));

    // Every other case replaces: tomorrow has no word, and without 0x0001 no day does.
    FormatQorvelDateTimeStringWithFormat(tomorrow, pattern, out, 0x0001);
    EXPECT_EQ(out, day.addDays(1).toString(pattern));
    FormatQorvelDateTimeStringWithFormat(today, pattern, out, 0x0400);
    EXPECT_EQ(out, day.toString(pattern));
    FormatQorvelDateTimeStringWithFormat(today, QString(), out, 0);
    EXPECT_EQ(out, QString());
}

TEST_F(DateFormatTest, DataSizes)
{
    // Below 1024, zero and negative sizes included, the text is a flat "1 KB". From there on two
    // decimals are shown, and GB is the largest unit. 4 GiB + 1 does not fit in 32 bits. The
    // largest qint64 divided by 2^30 is a hair under 2^33 and rounds up to 8589934592.00.
    constexpr qint64 KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    struct Row {
        qint64 bytes;
        const char* text;
    } rows[] = {
        {0, "1 KB"},
        {-5000, "1 KB"},
        {1023, "1 KB"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {MiB, "1.00 MB"},
        {MiB + MiB / 4, "1.25 MB"},
        {GiB, "1.00 GB"},
        {4 * GiB + 1, "4.00 GB"},
        {5 * GiB + GiB / 2, "5.50 GB"},
        {1024 * GiB, "1024.00 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.00 GB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        FormatDatasizeString(row.bytes, out);
        EXPECT_EQ(out, QString::fromUtf8(row.text));
    }
    // Not the locale's decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FormatDatasizeString(1536, out);
    EXPECT_EQ(out, QStringLiteral("1.50 KB"));
}

TEST_F(DateFormatTest, Durations)
{
    // The full form keeps hours and minutes even when they are zero, while the short one drops
    // leading zero units. The form with words drops the seconds from one hour on: 3725 is 1 h, 2
    // min and 5 s and reads "1:02 hours". Hours are not turned into days, and the last row exceeds
    // 32 bits.
    struct Row {
        std::uint64_t seconds;
        const char* full;
        const char* shorten;
        const char* words;
    } rows[] = {
        {0, "0:00:00", "0", "0 seconds"},
        {45, "0:00:45", "45", "45 seconds"},
        {59, "0:00:59", "59", "59 seconds"},
        {60, "0:01:00", "1:00", "1:00 minutes"},
        {61, "0:01:01", "1:01", "1:01 minutes"},
        {3599, "0:59:59", "59:59", "59:59 minutes"},
        {3600, "1:00:00", "1:00:00", "1:00 hours"},
        {3725, "1:02:05", "1:02:05", "1:02 hours"},
        {90061, "25:01:01", "25:01:01", "25:01 hours"},
        {5000000000ULL, "1388888:53:20", "1388888:53:20", "1388888:53 hours"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        FormatSecondsToTimeStringFull(row.seconds, out);
        EXPECT_EQ(out, QString::fromUtf8(row.full));
        FormatSecondsToTimeStringShorten(row.seconds, out);
        EXPECT_EQ(out, QString::fromUtf8(row.shorten));
        FormatSecondsToTimeString(row.seconds, out);
        EXPECT_EQ(out, QString::fromUtf8(row.words));
    }
}

TEST_F(DateFormatTest, SystemVersion)
{
    EXPECT_EQ(getOSVersion(), 6);
    // The prefix must survive, which shows that the version is appended to the text and does not
    // replace it.
    out = QStringLiteral("v");
    getFullOSVersion(out);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^v\\d+\\.\\d+\\.\\d+$")).match(out).hasMatch()) << out.toStdString();
}

}  // namespace
