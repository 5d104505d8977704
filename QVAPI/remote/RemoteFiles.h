#pragma once
// File access on the server in the manner of a C runtime: open, read, write, seek, length, status,
// close, delete, copy, rename, existence and attribute queries and directory searches. A path that
// begins with a single "/", or an open without a request handle, reaches a local file instead.
//
// An open file or a running search is an SLFileDescr made by the connection; a null descriptor
// stands for no file, and every call accepts it. Written bytes are gathered in the descriptor's
// 1968-byte buffer and sent when it is full, and before a read, a seek or the close.
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/connection/TransportTcp.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiHandle;

using SLFILE = std::shared_ptr<SLFileDescr>;

// Whether a path reaches the local disk whatever the handle: it begins with a single "/".
bool SLIsLocalPath(const QString& path);

// Open flags: 0 read, 1 write, 2 read and write, 8 append, 0x100 create, 0x200 truncate, 0x400
// exclusive, 0x8000 binary. Share flags: 16 no other reader or writer, 32 no other writer, 64 others
// may read and write. Mode (when creating): 0x100 read, 0x80 write. The path travels in Mac OS Roman.
// Null when the file cannot be opened (also for a path of fewer than 2 characters).
SLFILE SLOpenFileEx(CApiHandle* handle, const QString& path, uint32_t position, int32_t oflag, int32_t shflag, int32_t pmode);
SLFILE SLOpenFile(CApiHandle* handle, const QString& path, int32_t oflag, int32_t shflag, int32_t pmode);
// Sends what is still buffered and closes. The server's answer (0), or -1 when the close failed or
// any write of the file was not taken whole. The descriptor is released whatever the outcome.
int32_t SLCloseFile(const SLFILE& file);

// Counts: the bytes taken into the buffer (local: written); 0 for no file.
int32_t SLWriteFile(const SLFILE& file, const void* source, int32_t count);
// Sends the buffered bytes: 1 when there were none, the server's count when it took them all, else -1.
int32_t SLFileFlush(const SLFILE& file);
// The bytes read, one request per reply; never more than `size`.
int32_t SLReadFile(const SLFILE& file, void* destination, int32_t size);
// The bytes read as one request that the server answers with a stream of packets. No flush first.
int32_t SLReadStream(const SLFILE& file, void* destination, int32_t size);

// Origin 0 the start, 1 the current position, 2 the end. The new position, or -1. A position the
// 32-bit calls cannot express is a failure, never a cut value.
int32_t SLSeekFile(const SLFILE& file, int32_t offset, int32_t origin);
int64_t SLSeekFile64(const SLFILE& file, int64_t offset, int32_t origin);
// The length (bytes still in the write buffer are not counted), or -1.
int32_t SLFileLength(const SLFILE& file);
int64_t SLFileLength64(const SLFILE& file);
// 0 with the status filled, or -1.
int32_t SLFileFStat(const SLFILE& file, tag_WINSTAT32* status);
// 0 or -1.
int32_t SLFileChangeSize(const SLFILE& file, int32_t size);
// Access and modification time; bytes still buffered are sent first, so that they cannot change the
// time again afterwards. 0 or -1.
int32_t SLFileFSetTime(const SLFILE& file, const _utimbuf* times);

// Calls by server path.
// The path in DOS Latin 1. 0 with the status filled, or -1.
int32_t SLFileStat(CApiHandle* handle, const QString& path, tag_WINSTAT32* status);
// The path in Mac OS Roman. The attribute bits (0x01 read-only, 0x10 folder, 0x20 file), or -1.
int32_t SLFileGetAttributes(CApiHandle* handle, const QString& path);
// The same for a mutable path (sent with -1 at data+8, no preset).
int32_t SLFileGetAttributes(CApiHandle* handle, QString& path);
// The path's bytes as given. Nonzero when the file or folder exists.
int32_t SLFileExists(CApiHandle* handle, const char* path);
// The paths in DOS Latin 1. Nonzero on success; every failure is 0.
int32_t SLDeleteFile(CApiHandle* handle, const QString& path);
// Paths of at most 239 bytes; `overwrite` 0 refuses an existing destination.
int32_t SLCopyFile(CApiHandle* handle, const QString& source, const QString& destination, int8_t overwrite);
int32_t SLRenameFile(CApiHandle* handle, const QString& oldPath, const QString& newPath);
// Renames an entry by record; true when the server confirmed it.
bool SLRenameFile(CApiHandle* handle, const TRenRec* names);

// Directory searches: the pattern (Mac OS Roman, wildcards "*" and "?" in its last component) is
// copied into the entry, which receives the first match. Null when nothing matches.
SLFILE SLFindFirstFile(CApiHandle* handle, const QString& pattern, tag_SLFindFileStruct* entry, uint32_t attributes);
// Nonzero while another entry came back (the entry receives it); -1 for no search.
int32_t SLFindNextFile(const SLFILE& search, tag_SLFindFileStruct* entry, uint32_t attributes);
// Ends the search and releases it; -1 for no search, 0 when the request failed.
int32_t SLFindClose(const SLFILE& search);
