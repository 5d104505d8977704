#pragma once
// Files of the local disk behind the server-file calls: a path that begins with a single "/", or a
// call without a request handle, reaches these. Open flags are those of the server API.
#include "QVAPI/foundation/FileRecords.h"

#include <QString>

#include <cstdint>

// Opens a local file. Open flags: 0 read, 1 write, 2 read and write, 8 append, 0x100 create,
// 0x200 truncate, 0x400 exclusive, 0x8000 binary (no meaning here); share flags are ignored. A
// created file gets 0400 for permission 0x100 and 0200 for 0x80 (0600 when neither is given), so a
// file asked for as 0600 is private. A path without an exact UTF-8 form, or with a NUL, gives -1.
// Returns the descriptor, or -1.
int apifileopen(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode);
void apifileclose(int fd);
// Counts, or -1.
int32_t apifileread(int fd, void* buffer, int32_t length);
int32_t apifilewrite(int fd, const void* buffer, int32_t length);
// Method 0 begin, 1 current, 2 end. The new position, or -1.
int64_t apifileseek64(int fd, int64_t offset, int32_t method);
// The file's length (its end, the position kept), or -1.
int64_t apifilelength64(int fd);
// Fills the status record; 0, or -1 when the status cannot be read. A size that does not fit the
// record's 32 bits is refused (-1) rather than cut.
int32_t apifilestat(int fd, tag_WINSTAT32* status);
// Sets the access and modification times of the open file (seconds since 1970); 0, or -1.
int32_t apifilesettime(int fd, const _utimbuf* times);

// By path.
// Whether the file can be opened read-only.
bool apifileexist(const QString& path);
// Removes the file (never a folder); false for an empty path or when it could not be removed.
bool apifiledelete(const QString& path);
