#pragma once
// The task form's rules, free of the widgets: how status and percentage follow each other, the day a
// new reminder proposes, the percentage a typed text stores, and which row gives way when the due
// time would lie before the start.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace TaskFormRules {

// Status values (the order of the status pop-up).
enum Status : int { NotStarted = 0, InProgress = 1, Completed = 2, WaitingOn = 3, Deferred = 4 };

// Choosing a status: the percentage it sets (0 or 100), or nothing when it leaves it alone.
std::optional<int> percentForStatus(int status);

struct Stepped
{
    int percent;  // the value shown, a multiple of 25
    int status;
};
// The stepper moved to `value`: the value rounded down to a multiple of 25 and the status it gives.
Stepped afterStepper(int value, int status);

struct Typed
{
    int status;
    int stepper;
};
// A percentage typed and left: the status and stepper it gives, nothing for a value outside 0..100.
std::optional<Typed> afterPercentTyped(int percent, int status);

// The percentage a text stores: its leading number, clamped to 0..100.
int storedPercent(const QString& text);

// The day a new reminder proposes: the next working day (Monday after a Friday, Saturday or Sunday).
QDate nextWorkingDay(const QDate& today);

// Due and start of the form. When the due time lies before the start, the side that did not change
// takes the other's date and time; an empty (invalid) date on either side changes nothing. Answers the
// new value of the row that moves.
std::optional<QDateTime> movedRow(const QDateTime& due, const QDateTime& start, bool dueChanged);

// The "%2ld:%2ld" time of a time box; numbers that do not parse stay 0.
void parseTime(const QString& text, int& hour, int& minute);

// The unit words a work figure is shown with (singular and plural of each).
struct WorkWords
{
    QStringList days, minutes;
};
// A work figure as typed or shown ("2 Tage 3 Stunden", "3"): each number counts in the unit word
// after it, as hours without one. Minutes, never negative.
int32_t workMinutes(const QString& text, const WorkWords& words);

}  // namespace TaskFormRules
