/*
 * Turns instants, byte counts and durations into display text. Instants come as Unix seconds,
 * server seconds or a QDateTime, and the pattern comes from flags, from the caller or from a fixed
 * string. formatDate walks that pattern and asks field for the text of each run of equal letters.
 * Some functions can put a word such as today in place of the date, judged against
 * CurrentLocalDay, whose day can be pinned for the whole process. Sizes and durations go through
 * printf formats instead.
 */
#include "QVAPI/foundation/DateFormat.h"

#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <atomic>

namespace {

constexpr std::uint32_t kRelativeDay = 0x0001;
constexpr std::uint32_t kFourDigitYear = 0x0002;
// The weekday and month masks overlap, and a test matches on either bit: 0x2000 alone gives both
// the short weekday and the short month, 0x0040 alone both the long weekday and the full month.
constexpr std::uint32_t kShortWeekday = 0x0008 | 0x2000;
constexpr std::uint32_t kLongWeekday = 0x0010 | 0x0040;
constexpr std::uint32_t kOnlyToday = 0x0020;
constexpr std::uint32_t kFullMonth = 0x0040;
constexpr std::uint32_t kDateFirst = 0x0400;
constexpr std::uint32_t kShortMonth = 0x0800 | 0x2000;
constexpr std::uint32_t kNoYear = 0x1000;

// Pads with zeros but never cuts: 7 at width 2 gives "07", while 2024 at width 1 stays "2024", so
// a single y shows the whole year.
QString number(qint64 n, int width)
{
    return QString::number(n).rightJustified(width, u'0');
}

QString name(const QLocale& locale, int count, bool standalone, bool month, int value)
{
    // One to three letters give the short name. Months get here only from three letters up, since
    // field writes one or two as a number.
    const QLocale::FormatType type = count == 4 ? QLocale::LongFormat
                                     : count >= 5 ? QLocale::NarrowFormat
                                                  : QLocale::ShortFormat;
    if (month)
        return standalone ? locale.standaloneMonthName(value, type) : locale.monthName(value, type);
    return standalone ? locale.standaloneDayName(value, type) : locale.dayName(value, type);
}

// One pattern field (a run of `count` equal letters) of the local wall-clock date-time.
QString field(QChar letter, int count, const QDateTime& wall, const QLocale& locale)
{
    const QDate d = wall.date();
    const QTime t = wall.time();
    switch (letter.unicode()) {
    case u'y':
        return count == 2 ? number(d.year() % 100, 2) : number(d.year(), count);
    case u'M':
    case u'L':
        return count <= 2 ? number(d.month(), count) : name(locale, count, letter == u'L', true, d.month());
    case u'd':
        return number(d.day(), count);
    case u'E':
        return name(locale, count, false, false, d.dayOfWeek());
    case u'e':
    case u'c':
        // Counts the weekday from the locale's first day, 1 to 7; adding 7 keeps the remainder
        // from going negative. Where Sunday (7) comes first, Monday gives (1 - 7 + 7) % 7 + 1 = 2.
        if (count <= 2)
            return number((d.dayOfWeek() - locale.firstDayOfWeek() + 7) % 7 + 1, count);
        return name(locale, count, letter == u'c', false, d.dayOfWeek());
    case u'a':
        return t.hour() < 12 ? locale.amText() : locale.pmText();
    case u'H':
        return number(t.hour(), count);
    case u'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1. K runs from 0 to 11 instead, and k
        // from 1 to 24 with midnight as 24.
        return number(t.hour() % 12 == 0 ? 12 : t.hour() % 12, count);
    case u'K':
        return number(t.hour() % 12, count);
    case u'k':
        return number(t.hour() == 0 ? 24 : t.hour(), count);
    case u'm':
        return number(t.minute(), count);
    case u's':
        return number(t.second(), count);
    case u'S':
        // Digits of the fraction, cut and not rounded: 7 ms is "007", so S gives "0" and SSSSS
        // gives "00700".
        return number(t.msec(), 3).left(count).leftJustified(count, u'0');
    default:
        return QString(count, letter);
    }
}

// ASCII letters only, so blanks, digits and punctuation need no quotes in a pattern.
bool isPatternLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The instant in the default locale and the local time zone by a Unicode date pattern.
QString formatDate(const QDateTime& instant, QStringView pattern)
{
    if (!instant.isValid())
        return QStringLiteral("");
    const QDateTime wall = instant.toLocalTime();
    const QLocale locale;
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // 'text' is literal, '' is one quote, also inside quoted text.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            // Past the opening quote. When no closing quote follows, the rest of the pattern is
            // literal text.
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == u'\'') {
                    // The doubled quote has to be looked for before the quote is taken as the
                    // closing one, or 'o''clock' would end after the o.
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
        } else if (isPatternLetter(c)) {
            // The length of the run selects the form of the field, so the whole run is taken at
            // once: ddMM is two fields of two letters.
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            out += field(c, int(j - i), wall, locale);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The date part chosen by the flags; the date-time form has "eee. " and "d." where the date form
// has "eee " and "dd.".
QString datePattern(std::uint32_t flags, bool dateTime)
{
    QString p;
    // The short weekday wins when both masks match. Flags 0x0042 with the date form give "eeee, "
    // + "dd." + " MMMM " + "yyyy", that is "eeee, dd. MMMM yyyy".
    if (flags & kShortWeekday)
        p += dateTime ? QStringLiteral("eee. ") : QStringLiteral("eee ");
    else if (flags & kLongWeekday)
        p += QStringLiteral("eeee, ");
    p += dateTime ? QStringLiteral("d.") : QStringLiteral("dd.");
    const bool withYear = !(flags & kNoYear);
    // Each month piece brings its own separators, so without a year the one that would lead to it
    // goes too: flags 0 give dd.MM.yy, kNoYear alone gives dd.MM.
    if (flags & kFullMonth)
        p += withYear ? QStringLiteral(" MMMM ") : QStringLiteral(" MMMM");
    else if (flags & kShortMonth)
        p += withYear ? QStringLiteral(" MMM. ") : QStringLiteral(" MMM.");
    else
        p += withYear ? QStringLiteral("MM.") : QStringLiteral("MM");
    if (withYear)
        p += (flags & kFourDigitYear) ? QStringLiteral("yyyy") : QStringLiteral("yy");
    return p;
}

// A fixed today as a Julian day; 0 for the clock's.
std::atomic<qint64> g_fixedToday{0};

// Days from today's local date to the instant's local date. Counting calendar days (not 86400-second
// steps from midnight) keeps the words right on days with a daylight-saving change.
qint64 daysFromToday(const QDateTime& instant)
{
    // Tomorrow is 1, yesterday -1. Both dates must be local ones, or the words would change at
    // another zone's midnight.
    return CurrentLocalDay().daysTo(instant.toLocalTime().date());
}

// A word replaces the whole date, and only within one day of today; kOnlyToday narrows that to
// today itself. Other days fall through to the pattern built from the flags.
void formatDateWithWords(const QDateTime& instant, std::uint32_t flags, QString& out)
{
    if (flags & kRelativeDay) {
        const qint64 days = daysFromToday(instant);
        const char* key = nullptr;
        if (days == 0)
            key = "IDS_TODAY";
        else if (!(flags & kOnlyToday) && days == 1)
            key = "IDS_TOMORROW";
        else if (!(flags & kOnlyToday) && days == -1)
            key = "IDS_YESTERDAY";
        if (key) {
            StringCustom::loadWithResourceKey(out, QString::fromLatin1(key));
            return;
        }
    }
    out = formatDate(instant, datePattern(flags, false));
}

QDateTime fromSeconds(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
}

QDateTime fromServerSeconds(qint64 serverTime)
{
    return DateCustom::dateWithQorvelTime(double(serverTime));
}

}  // namespace

void FormatDateString(qint64 time, std::uint32_t flags, QString& out)
{
    formatDateWithWords(fromSeconds(time), flags, out);
}

void FormatServerDateString(qint64 serverTime, std::uint32_t flags, QString& out)
{
    // The words go by the day of the instant, like the date that would be shown instead.
    formatDateWithWords(fromServerSeconds(serverTime), flags, out);
}

// Only the flags for the date's form and for the order count here; no day words are used. Flags
// 0x0402 give "d.MM.yyyy, HH:mm:ss", and 0x0002 gives "HH:mm:ss d.MM.yyyy".
void FormatDateTimeString2(qint64 time, std::uint32_t flags, QString& out)
{
    const QString date = datePattern(flags, true);
    const QString pattern = (flags & kDateFirst) ? date + QStringLiteral(", HH:mm:ss")
                                                 : QStringLiteral("HH:mm:ss ") + date;
    out = formatDate(fromSeconds(time), pattern);
}

void FormatDateTimeString(qint64 time, std::uint32_t, QString& out)
{
    out = formatDate(fromSeconds(time), u"EE dd.MM.yyyy HH:mm:ss");
}

void FormatQorvelDateTimeStringWithFormat(qint64 serverTime, const QString& pattern, QString& out,
                                          std::uint32_t flags)
{
    const QDateTime instant = fromServerSeconds(serverTime);
    if (flags & kRelativeDay) {
        const qint64 days = daysFromToday(instant);
        // Unlike formatDateWithWords, this has no word for tomorrow and does not look at
        // kOnlyToday; tomorrow is shown by the pattern. With a word, the time is HH:mm whatever
        // the caller's pattern says.
        if (days == 0 || days == -1) {
            const QString word = StringCustom::newWithResourceKey(
                days == 0 ? QStringLiteral("IDS_TODAY") : QStringLiteral("IDS_YESTERDAY"));
            const QString time = formatDate(instant, u"HH:mm");
            out += (flags & kDateFirst) ? word + u' ' + time : time + u' ' + word;
            return;
        }
    }
    out = pattern.isEmpty() ? QStringLiteral("") : formatDate(instant, pattern);
}

void FormatDateTimeStringWithFormat(qint64 time, const QString& pattern, QString& out)
{
    out = pattern.isEmpty() ? QStringLiteral("") : formatDate(fromSeconds(time), pattern);
}

void FormatNSDateTimeStringWithFormat(const QDateTime& date, const QString& pattern, QString& out)
{
    out = pattern.isEmpty() ? QStringLiteral("") : formatDate(date, pattern);
}

void LocalFormatTimeString(QString& out, qint64 time, qint64 flags)
{
    // Bit 4 drops the seconds here, while in LocalFormatDateTimeString it drops the whole time of
    // day. It is none of the flag bits defined at the top.
    out = formatDate(fromSeconds(time), (flags & 4) ? u"HH:mm" : u"HH:mm:ss");
}

void LocalFormatDateTimeString(QString& out, qint64 time, qint64 flags)
{
    out = formatDate(fromSeconds(time), (flags & 4) ? u"dd.MM.yyyy" : u"dd.MM.yyyy HH:mm:ss");
}

void FormatDatasizeString(qint64 bytes, QString& out)
{
    double d = double(bytes);
    // Everything below 1024 bytes, zero included, shows as "1 KB", so the division below starts
    // from at least 1.
    if (d < 1024) {
        out = QStringLiteral("1 KB");
        return;
    }
    static const char* const units[] = {" KB", " MB", " GB"};
    int unit = 0;
    d /= 1024;
    // Stops at GB, the last entry of units, so larger sizes grow in number: 1536 bytes give "1.50
    // KB", 1048576 give "1.00 MB", and 1024 GB stay "1024.00 GB".
    while (d >= 1024 && unit < 2) {
        d /= 1024;
        ++unit;
    }
    out = QString::asprintf("%.02f", d) + QLatin1String(units[unit]);
}

// Hours are always shown and do not wrap into days: 5 gives "0:00:05" and 90061 gives "25:01:01".
void FormatSecondsToTimeStringFull(std::uint64_t seconds, QString& out)
{
    out = QString::asprintf("%llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
                            (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60));
}

void FormatSecondsToTimeStringShorten(std::uint64_t seconds, QString& out)
{
    const auto h = (unsigned long long)(seconds / 3600);
    const auto m = (unsigned long long)(seconds / 60 % 60);
    const auto s = (unsigned long long)(seconds % 60);
    // Leading parts that are zero are left out, and the first part shown is not padded: 3661 gives
    // "1:01:01", 65 gives "1:05", 5 gives "5".
    if (seconds >= 3600)
        out = QString::asprintf("%llu:%02llu:%02llu", h, m, s);
    else if (m != 0)
        out = QString::asprintf("%llu:%02llu", m, s);
    else
        out = QString::asprintf("%llu", s);
}

void FormatSecondsToTimeString(std::uint64_t seconds, QString& out)
{
    const auto h = (unsigned long long)(seconds / 3600);
    const auto m = (unsigned long long)(seconds / 60 % 60);
    const auto s = (unsigned long long)(seconds % 60);
    // Shows at most two parts and names the larger one, so from an hour up the seconds are
    // dropped: 3661 gives "1:01 " and the word for hours, 125 gives "2:05 " and the word for
    // minutes.
    if (seconds >= 3600)
        out = QString::asprintf("%llu:%02llu ", h, m) + StringCustom::newWithResourceKey(QStringLiteral("IDS_HOURS"));
    else if (m != 0)
        out = QString::asprintf("%llu:%02llu ", m, s) + StringCustom::newWithResourceKey(QStringLiteral("IDS_MINUTES"));
    else
        out = QString::asprintf("%llu ", s) + StringCustom::newWithResourceKey(QStringLiteral("IDS_SECONDS"));
}

int getOSVersion()
{
    return 6;
}

void getFullOSVersion(QString& out)
{
    // Anchored at the start only, so a suffix after the third number is ignored. Going through
    // numbers also drops leading zeros: "1.02.3-x" yields "1.2.3".
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = version.match(QSysInfo::kernelVersion());
    if (!m.hasMatch()) {
        out = QStringLiteral("");
        return;
    }
    out += QStringLiteral("%1.%2.%3").arg(m.captured(1).toLongLong()).arg(m.captured(2).toLongLong())
               .arg(m.captured(3).toLongLong());
}

QDate CurrentLocalDay()
{
    const qint64 fixed = g_fixedToday.load();
    // Reads the clock again on each call unless a day is pinned, so the words follow a change of
    // date while the program runs.
    return fixed ? QDate::fromJulianDay(fixed) : QDate::currentDate();
}

namespace DateFormatDetail {

// An invalid date hands the choice back to the clock, because 0 is the mark for no fixed day. The
// setting affects every thread.
void setToday(QDate day)
{
    g_fixedToday = day.isValid() ? day.toJulianDay() : 0;
}

}  // namespace DateFormatDetail
