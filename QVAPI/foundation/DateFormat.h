#pragma once
// Texts for times, byte counts and durations, and the system version.
//
// Dates are formatted in the default locale (QLocale()) and the local time zone from date patterns
// written in the Unicode date-pattern letters ("eee dd.MM.yy", "HH:mm"; text in single quotes is
// literal). Every function writes into a string the caller owns and replaces what it held, unless
// it says otherwise. A time given as qint64 is seconds since 1970-01-01 00:00 UTC, except where the
// parameter is called serverTime (server time, see ServerTime.h).
//
// Date flags of FormatDateString, FormatServerDateString and FormatDateTimeString2:
//   0x0001 today, tomorrow or yesterday as a word (not FormatDateTimeString2)
//   0x0002 four-digit year           0x0020 with 0x0001: only today's date becomes a word
//   0x0008, 0x2000 short weekday     0x0010, 0x0040 long weekday (without a short one)
//   0x0040 full month name           0x0800, 0x2000 abbreviated month name (without 0x0040)
//   0x1000 no year                   0x0400 date before time (FormatDateTimeString2), word before
//                                           time (FormatQorvelDateTimeStringWithFormat)
#include <QDateTime>
#include <QString>

#include <cstdint>

// The date by the flags, or the word for today, tomorrow or yesterday.
void FormatDateString(qint64 time, std::uint32_t flags, QString& out);
void FormatServerDateString(qint64 serverTime, std::uint32_t flags, QString& out);
// Date and time by the flags: "<date>, HH:mm:ss" with 0x0400, else "HH:mm:ss <date>".
void FormatDateTimeString2(qint64 time, std::uint32_t flags, QString& out);
// "EE dd.MM.yyyy HH:mm:ss".
void FormatDateTimeString(qint64 time, std::uint32_t unused, QString& out);
// With 0x0001 a time of today or yesterday is APPENDED as the word and "HH:mm" (word first with
// 0x0400); otherwise the output becomes the time by the pattern (empty for an empty pattern).
void FormatQorvelDateTimeStringWithFormat(qint64 serverTime, const QString& pattern, QString& out,
                                          std::uint32_t flags);
// The time or date by the caller's pattern; an empty pattern gives the empty text.
void FormatDateTimeStringWithFormat(qint64 time, const QString& pattern, QString& out);
void FormatNSDateTimeStringWithFormat(const QDateTime& date, const QString& pattern, QString& out);
// "HH:mm" when flags has 4, else "HH:mm:ss".
void LocalFormatTimeString(QString& out, qint64 time, qint64 flags);
// "dd.MM.yyyy" when flags has 4, else "dd.MM.yyyy HH:mm:ss".
void LocalFormatDateTimeString(QString& out, qint64 time, qint64 flags);

// "1 KB" below 1024 bytes, else two decimals with " KB", " MB" or " GB" (steps of 1024; from
// 1024 GB on the count stays in GB).
void FormatDatasizeString(qint64 bytes, QString& out);
// "h:mm:ss" with the hours not reduced.
void FormatSecondsToTimeStringFull(std::uint64_t seconds, QString& out);
// "s", "m:ss" or, from an hour on, "h:mm:ss".
void FormatSecondsToTimeStringShorten(std::uint64_t seconds, QString& out);
// "h:mm <hours>", "m:ss <minutes>" or "s <seconds>", with the unit words from the string table.
void FormatSecondsToTimeString(std::uint64_t seconds, QString& out);

// The class of the system version that callers compare with (1 … 6); this system always counts as
// the newest class, 6.
int getOSVersion();
// Appends "major.minor.maintenance" of the running kernel; sets the output to the empty text when
// the version has not three such numbers.
void getFullOSVersion(QString& out);

// Today's local date: the day the relative words ("today", "yesterday") count from.
QDate CurrentLocalDay();

namespace DateFormatDetail {
// The day the relative words count from, for tests that must not depend on the day they run; an
// invalid date returns to the clock's.
void setToday(QDate day);
}  // namespace DateFormatDetail
