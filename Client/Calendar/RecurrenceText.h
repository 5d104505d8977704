#pragma once
// The description of a recurrence rule in words: what kind of series it is, from which day and at
// which times it applies and how it ends. The appointment form shows it under its recurrence button,
// the reading pane in the header of invitations and notifications, the printed appointment in its page.
#include <QDateTime>
#include <QString>

#include <variant>
#include <vector>

class CRecurrencePattern;

namespace RecurrenceTextFlag {
// Worded for an automation timer (the editor's entry-kind flag 0x01): start time only.
inline constexpr long AutomationTimer = 0x1;
// No leading label; the text is appended to what `text` already holds.
inline constexpr long NoLabel = 0x4;
}  // namespace RecurrenceTextFlag

// Writes the description into `text` (replacing it, unless NoLabel). `start` gives the series' first
// day (written as "dd.MM.yyyy" in the local zone); `stop` is accepted and not used. The four times of
// day are shown as given. Words come from the string table; a key without text shows as the key.
void FormatRecurrenceText(QString& text, long flags, const QDateTime& start, const QDateTime& stop,
                          const CRecurrencePattern& pattern, long startHour, long startMinute, long stopHour,
                          long stopMinute);

// An argument of a text format: a text for "%@", a number for the integer conversions.
using FormatArgument = std::variant<QString, long long>;

// The format with its placeholders replaced in order: "%@" (a text), "%d", "%i", "%u" with an
// optional "l"/"ll"/"h", a "0" flag and a width ("%02ld"), and "%%". "%n$" takes the n-th argument
// instead, so a translation may reorder them. A missing argument gives nothing; a number for "%@"
// shows in decimal, a text for a number shows as the text; other placeholders stay as written.
QString FormatResourceText(const QString& format, const std::vector<FormatArgument>& arguments);
