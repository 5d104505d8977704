#pragma once
// Print jobs put aside to be sent together with a later one: the combine store, a job list of the
// same form as the printer daemon's ("PICTURELIST", "COMMANDS" and the other entries of the first
// job put aside) in a private folder of the user. The send dialog keeps the store's path per server
// in the preference "SaveSendCombineFax"; an empty preference means that no job is put aside.
//
// The store also lists the job lists of the jobs merged into it ("COMBINED_JOB_LISTS"), so that their
// files can be removed once the jobs were sent or discarded.
#include "PelquinSendora/PrintJob.h"

#include <QString>
#include <QStringList>

namespace CombineStore {

inline constexpr const char* kPreference = "SaveSendCombineFax";
inline const QString kFileName = QStringLiteral("combine.plist");
inline const QString kCombinedJobLists = QStringLiteral("COMBINED_JOB_LISTS");

// The store's path in the fax program's private folder ("pelquin-sendora", mode 0700, below the
// user's runtime or temporary folder), which is made when missing. Empty when no private folder can
// be had (the name is taken by something that is not the user's own private folder).
QString storePath();

// Whether the store holds a job.
bool holdsJob(const PrintJob& store);

// Merges a job into the target. An empty target takes over every entry of the source. Otherwise each
// of the source's commands moves on by the target's page count and is appended, then the source's
// pages; entries that are no commands are dropped, a page index that would overflow is kept at
// the largest index and a negative one stays as it is (such a command belongs to no page). The source's job list joins the list of
// merged job lists either way.
void mergeIntoSendDict(PrintJob& target, const PrintJob& source);

// The job lists merged into the store.
QStringList combinedJobLists(const PrintJob& store);

// The store in the file; an empty store when the file is missing or cannot be read.
PrintJob read(const QString& path);
// The store's bytes (a property list of its entries, with the page and command lists as they are).
QByteArray toData(const PrintJob& store);
// Replaces the file with the store in one step: a failed write leaves the old file as it was.
bool write(const PrintJob& store, const QString& path);
// Removes the store's file; only a file named "combine.plist" is ever removed. True when it is gone.
bool remove(const QString& path);

}  // namespace CombineStore
