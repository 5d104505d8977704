/*
 * Cuts one occurrence out of a series in two worker runs with a question between them. readFacts()
 * fetches the record and decides whether a cancellation is worth asking about; the GUI callback
 * asks; apply() then sends the cancellation, stores the exclusion and writes the record. The
 * interval worked out at the start serves both the exclusion and the time named in the
 * cancellation.
 */
#include "Client/Calendar/AppointmentDelete.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QPointer>

namespace AppointmentDelete {

namespace {

constexpr uint32_t kItemType = 34;
constexpr uint32_t kPropCancelledOccurrence = 306;
constexpr int kPriority = 2;

// Both conditions must hold: 0x30000000 passes, 0x20000000 lacks the second bit, and 0x10000000 is
// below the limit.
bool isRecurring(const TSendRec& r) { return r.ReminderBits() >= 0x20000000 && (r.ReminderBits() & 0x10000000); }

void setCancelledOccurrence(CAccount& account, const TSendRec& record, uint32_t value)
{
    TSendRec copy = record;
    QString path;
    const std::shared_ptr<CApiAccount> api = account.getApiAccount();
    // Without an API account or a file path the property stays unwritten, and the caller is not
    // told.
    if (!api || !GetItemFilePath(api.get(), &copy, path))
        return;
    // The value is laid out lowest byte first whatever the machine's byte order: 0x12345678
    // becomes 78 56 34 12.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    SLSetProperty(api->getApiHandle().get(), path, kPropCancelledOccurrence, 0, bytes, 4, 0);
}

}  // namespace

Interval occurrenceInterval(uint32_t start, uint32_t stop)
{
    // From 09:00 to 10:00 on one day gives that day's midnight twice; from 23:00 to 01:00 keeps
    // both times. Equal ends therefore mean a whole day, which cancellationTime() relies on.
    if (CalendarDayOf(start) == CalendarDayOf(stop))
        return {CalendarDayOf(start), CalendarDayOf(start)};
    return {start, stop};
}

bool asksCancellation(const TSendRec& record, uint32_t now)
{
    if (!(record.Flags() & SR_FLAG_CALENDAR) || !record.Invite().InvOriginal())
        return false;
    // A series is asked about even when its record's start has passed. A single meeting must start
    // later than now; one starting at this very second is not asked about.
    return isRecurring(record) || record.SendTime() > now;
}

uint32_t cancellationTime(const TSendRec& record, const Interval& cut, uint32_t occurrenceStart)
{
    // Within one day: the day plus the series' time of day, which is the occurrence's start; an
    // occurrence over midnight names its own start.
    if (cut.from == cut.to)
        return cut.from + record.SendTime() % kCalendarDay;
    return occurrenceStart;
}

std::optional<Facts> readFacts(CAccount& account, const QString& path, int32_t position)
{
    Facts facts;
    if (!account.records().getNewSysRecAbsolute(path, kItemType, position, facts.record.bytes(), TSendRec::kSize))
        return std::nullopt;
    // The attendees are looked up only when the record itself calls for the question.
    facts.askCancel = asksCancellation(facts.record, uint32_t(fltime()))
                      && !CheckAllAttendeesDeclined(account.getApiAccount(), path, position);
    return facts;
}

bool apply(CAccount& account, const QString& path, int32_t position, TSendRec record, const Interval& cut, bool cancel,
           uint32_t cancelTime)
{
    // The record came by value, so the flag reaches the server only with the write at the end.
    record.setFlagsEx(record.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
    if (cancel) {
        // The property must hold the cut's start while the entry is regenerated, and goes back to
        // 0 straight after; the three calls belong together in this order.
        setCancelledOccurrence(account, record, cut.from);
        RegenerateEntry(account.getApiAccount(), path, position, true, cancelTime);
        setCancelledOccurrence(account, record, 0);
    }
    // A failed exclusion ends here, so the record is not written with a flag that announces one.
    if (!WriteExclusions(account.getApiAccount(), record, cut.from, cut.to))
        return false;
    return account.records().setSysRecAbsolute(path, kItemType, position, record.bytes(), TSendRec::kSize) == 1;
}

void deleteOccurrence(QWidget* parent, CSessionWorker* worker, const QString& path, int32_t position,
                      uint32_t occurrenceStart, uint32_t occurrenceStop, bool askDelete, std::function<void(bool)> done)
{
    if (!worker) {
        done(false);
        return;
    }
    if (askDelete && PelquinMessageBox(parent, QStringLiteral("IDS_ATTQUESTIONDELETE2"), 76) != DialogResult::OK) {
        done(false);
        return;
    }
    const Interval cut = occurrenceInterval(occurrenceStart, occurrenceStop);
    // The window and the worker may be destroyed while a run or a question is pending. The
    // callbacks hold them weakly, and still report through `done` when they are gone.
    const QPointer<QWidget> window(parent);
    const QPointer<CSessionWorker> guard(worker);
    const bool started = worker->runAwaited<std::optional<Facts>>(
        kPriority, [path, position](CAccount& a) { return readFacts(a, path, position); },
        [window, guard, path, position, cut, occurrenceStart, done](std::optional<Facts> facts) {
            // An unreadable record is reported to the user; a worker that has gone ends the
            // command without a message.
            if (!facts || !guard) {
                if (facts)
                    done(false);
                else {
                    PelquinMessageBox(window, QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                    done(false);
                }
                return;
            }
            bool cancel = false;
            if (facts->askCancel) {
                const int answer = PelquinMessageBox(window, QStringLiteral("IDS_APPOINTMENT_CANCELLED"), 78);
                if (answer != DialogResult::OK && answer != DialogResult::No) {
                    done(false);  // Cancel, or unanswered when the program ends
                    return;
                }
                // OK tells the attendees, No deletes without telling them.
                cancel = answer == DialogResult::OK;
            }
            const uint32_t time = cancellationTime(facts->record, cut, occurrenceStart);
            const TSendRec record = facts->record;
            // The second run starts after the answer, because apply() works on the worker and
            // cannot ask. It takes its values by copy, since this callback has returned by the
            // time they are used.
            const bool started = guard->runAwaited<bool>(
                kPriority,
                [path, position, record, cut, cancel, time](CAccount& a) {
                    return apply(a, path, position, record, cut, cancel, time);
                },
                [window, done](bool ok) {
                    if (!ok)
                        PelquinMessageBox(window, QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                    done(ok);
                },
                [done] { done(false); });
            if (!started)
                done(false);
        },
        [done] { done(false); });
    if (!started)
        done(false);
}

}  // namespace AppointmentDelete
