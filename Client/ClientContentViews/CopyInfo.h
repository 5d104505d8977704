#pragma once
// The parameter record of one command over a selection (delete, trash move, drop) and the record
// tests the per-item steps make. The answers asked for once per command live in it.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>

namespace MoveFlag {
inline constexpr uint32_t KeepSource = 0x01;
inline constexpr uint32_t MakeLink = 0x02;
inline constexpr uint32_t WithDestination = 0x08;
inline constexpr uint32_t Always = 0x40;
inline constexpr uint32_t TaskHandling = 0x80;
// The move into the trash.
inline constexpr uint32_t Trash = TaskHandling | Always | WithDestination | MakeLink | KeepSource;
}  // namespace MoveFlag

struct CCopyInfo
{
    QString sourcePath;
    QString destinationPath;
    TSendRec sendRec;
    bool controlPressed = false;  // the drop is not a move: the rows stay
    uint32_t saType = 34;
    uint32_t moveFlags = MoveFlag::Always;
    bool forceDeleteSeries = false;
    bool deleteLink = false;
    bool questionOneTime = false;  // the broadcast message was shown in this command
    uint32_t taskChoice = 0;       // 0 not asked, 1 mark complete, 2 decline, 3 cancel
};

namespace RecordRules {

// An e-mail broadcast job, which is never deleted.
inline bool isEmailBroadcast(const TSendRec& r) { return (r.Status() & 0x0042) == 0x0042 && (r.Flags() & 0x80000); }
// A task of the user's own (extended kind, task sub-kind, own, no calendar entry).
inline bool isOwnTask(const TSendRec& r)
{
    return ((r.Options() >> 12) & 7) == 5 && (r._ExtDocType() >> 4) == 4 && !(r.Options() & 0x8000) &&
           !(r.Flags() & 0x10040000);
}
// A task request that was accepted (and is no status report).
inline bool isAcceptedRequest(const TSendRec& r)
{
    const TSRTaskRec t = r.Task();
    return t.Request() && t.Accepted() && !t.StatusReport();
}
// A recurring entry.
inline bool isRecurring(const TSendRec& r) { return r.ReminderBits() >= 0x20000000 && (r.ReminderBits() & 0x10000000); }

}  // namespace RecordRules
