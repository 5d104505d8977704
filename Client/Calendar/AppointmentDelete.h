#pragma once
// Deleting one occurrence of a series: the occurrence is cut out of the series' exclusion list (a
// whole day when it lies within one day), and the attendees of an organiser's meeting may be told
// that it is cancelled. The questions are asked on the GUI thread, the server work runs on the
// session's worker.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class CAccount;
class CSessionWorker;
class QWidget;

namespace AppointmentDelete {

// The interval cut out for an occurrence (server times): both ends the midnight of its day when it
// starts and ends on one day (the whole day), else the occurrence itself.
struct Interval
{
    uint32_t from = 0;
    uint32_t to = 0;
};
Interval occurrenceInterval(uint32_t start, uint32_t stop);

// Whether deleting from the record asks about a cancellation: an organiser's meeting that recurs or
// still lies ahead (`now` in server time).
bool asksCancellation(const TSendRec& record, uint32_t now);

// The time the cancellation names: the occurrence's own start.
uint32_t cancellationTime(const TSendRec& record, const Interval& cut, uint32_t occurrenceStart);

// Server side of one deletion (on a worker): reads the series record at the position; nothing when
// it cannot be read.
struct Facts
{
    TSendRec record;
    bool askCancel = false;  // the question applies and not every attendee declined
};
std::optional<Facts> readFacts(CAccount& account, const QString& path, int32_t position);
// Sends the cancellation when asked, adds the exclusion and writes the record back. False when the
// exclusion or the record could not be stored.
bool apply(CAccount& account, const QString& path, int32_t position, TSendRec record, const Interval& cut,
           bool cancel, uint32_t cancelTime);

// The whole command from the GUI: the delete question (when the preference asks), the cancellation
// question, then the change. `done` gets whether the occurrence was removed.
void deleteOccurrence(QWidget* parent, CSessionWorker* worker, const QString& path, int32_t position,
                      uint32_t occurrenceStart, uint32_t occurrenceStop, bool askDelete,
                      std::function<void(bool)> done);

}  // namespace AppointmentDelete
