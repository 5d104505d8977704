#pragma once
// Helpers on local files by descriptor and by path, and the API layer's process-wide set-up.
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/foundation/LocalFiles.h"

#include <QString>

#include <cstdint>

// The file's length (apifilelength64), or -1.
int64_t GetFileSize(int fd);
// The file's status-change time as server time in whole seconds; 0 when the status cannot be read.
uint32_t GetFileTime(int fd);

// By path; every one opens the file read-only for a moment.
// 0 with the record filled; -1 with a record of zeros when the file cannot be opened or examined.
int32_t qvfilestat(const QString& path, tag_WINSTAT32* status);
// The file's size (all 64 bits); 0 when it cannot be opened or examined.
int64_t qvfilesize(const QString& path);
// Whether the file can be opened read-only.
bool qvfileexist(const QString& path);
// Removes the file; false for an empty path (the disk is not touched) or when it could not be removed.
bool qvfiledelete(const QString& path);

// Creates the process-wide content-id map; called once at start-up.
void InitializeQvApi();
// Releases it; called at termination.
void UnInitializeQvApi();
