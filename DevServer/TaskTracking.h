#pragma once
// Task requests between users of this server. A request job that asks the server to track its entry
// ("@@TRACKENTRY", `Task.Command` 5) gets a tracking id, which the recipient's request and, when the
// requester keeps an updated copy, the requester's copy in the requester's task folder share. The
// assignee's task commands (kind 404) then put an accepted request into the assignee's task folder
// and let the requester's copies follow each answer and report.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class DevServer;
class DevStore;

namespace DevTaskTracking {

inline constexpr int kTaskOffset = 96;
inline constexpr int kTaskStatusTimeOffset = 100;
inline constexpr int kTrackingOffset = 390;

// `Task.Command` values the server reads or writes.
inline constexpr uint32_t kAccepted = 1, kDeclined = 2, kStatusReport = 3, kUpdateReport = 4, kRequest = 5,
                          kCompletionReport = 6;
// An accepted task in the assignee's task folder: a received task with this command (or 0) opens in
// the task editor, not as a request to answer.
inline constexpr uint32_t kAcceptedTask = 7;

uint32_t commandOf(uint32_t task);
uint32_t withCommand(uint32_t task, uint32_t command);

using TrackingId = std::pair<uint32_t, uint32_t>;

// A new id for an entry the user makes: word 0 is the user's id with bit 31 set, word 1 an odd number
// counted up from the server's start time, so that neither word is 0 and no two ids of one run are equal.
TrackingId newTrackingId(int32_t userId);
TrackingId trackingIdOf(const QByteArray& record);
void setTrackingId(QByteArray& record, TrackingId id);

// The task's own subject in the subject of its request (a server text): what follows the request's
// prefix (up to the first ": "), without leading blanks; a subject without one stays.
QByteArray taskSubject(const QByteArray& requestSubject);

// The user's task folder ("todo" of the personal folder; local path) when it exists.
std::optional<QString> taskFolder(DevStore& store, int32_t userId);

// An accepted request (its stored record, already carrying the answer's task word) enters the task
// folder of the user who accepted it as the user's own task: a new entry with the request's item
// files and the task's own subject, still received, `Accepted` set and `Command` 7. A task that entered before (the same
// tracking id) takes the new task word instead. The entry's record number; -1 when the user has no
// task folder or it does not take the entry; 0 when the request lies in that folder already.
int32_t enterAcceptedTask(DevServer& server, int32_t userId, const QString& requestFolder, QByteArray request);

// The requester's copies of the task a command is about (the entries of the requester's task folder
// with the command's tracking id that are not received and carry `Request`) follow an answer or a
// report (commands 1, 2, 3, 4 and 6): an answer sets `Accepted` or `Declined`; each passes on the
// assignee's status, percentage and command, and `TaskStatusTime`. The number of copies changed.
int followCommand(DevServer& server, int32_t requesterId, const QByteArray& sent);

}  // namespace DevTaskTracking
