#pragma once
// Remote calls on the server itself, its users and its system records: numbered records kept per
// user, per archive or for the whole server. Each call runs one request on the handle under the
// handle's lock; a call without a handle sends nothing and answers its failure value.
#include "QVAPI/connection/RequestPacket.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class CApiHandle;

// Archive selectors of the system-record calls (sent in `GID`).
enum : uint32_t {
    SYSREC_NO_PATH = 0xFFFFFF0F,      // -241: addressed without an archive path
    SYSREC_PATH_IN_DATA = 0xFFFFFF0E,  // -242: the data area begins with the archive path
    SYSREC_PATH_TAGGED = 0xFFFFFF0D,   // -243: the path follows the 512 data bytes in a tagged area
};

// What the record readers answer when the exchange failed or the call could not be made. The server
// answers a record it did not deliver with a negative status as well, so any negative result means
// "no record" and the buffer must not be used.
inline constexpr int32_t kSysRecFailed = -1;

// The size of the reply buffer of SLGetShowRecInfoEx: the reply packet is received into it.
inline constexpr size_t kShowRecInfoBufferSize = 2048;

// Server and user information.

// Copies the first `length` bytes of the server information record (at most its 218) into the
// record; on failure those bytes are zeroed.
void SLGetServerInfo(CApiHandle* handle, TFWInfoRec* record, uint32_t length);
// The handle's cached server information, loaded on first use; null without a handle.
TFWInfoRec* _SLGetInfoRec(CApiHandle* handle);
// The server's name from the cached information record.
void SLGetServerName(CApiHandle* handle, QString& name);
// The logged-on user's id; 0 on failure.
int32_t SLGetUserID(CApiHandle* handle);
// The login name into `name` (emptied first); answers the reply's user id (on failure the id of the
// previous reply).
int32_t SLGetUName(CApiHandle* handle, QString& name);
// The user's option bits; 0 on failure.
void SLGetUOptions(CApiHandle* handle, uint32_t* options);
// The name of a group (or user) id; the empty text on failure.
void SLGetGName(CApiHandle* handle, int32_t groupId, QString& name);
// Numbered server values; 0 on failure.
int32_t SLGetLong(CApiHandle* handle, int32_t index);
int32_t QVGetLong(CApiHandle* handle, uint32_t index, uint32_t parameter1, uint32_t parameter2);
// A system path (ends with a backslash); on failure `path` is left as it was.
void SLGetSysPath(CApiHandle* handle, uint32_t index, QString& path);
// An API path; the empty text on failure.
void SLGetApiPath(CApiHandle* handle, uint32_t index, QString& path);
// The session's working folder on the server; the empty text on failure. Answers 0.
int32_t SLGetCWD(CApiHandle* handle, QString& path);
// Makes `path` the session's working folder. Reports nothing: answers 0.
int32_t SLSetCWD(CApiHandle* handle, const QString& path);
// One page of names of a kind: at most `length` bytes into `destination`; `position` becomes where
// the next page starts. Answers the number of names in the page, 0 at the end or on failure.
uint16_t SLGetSANamesA(CApiHandle* handle, uint32_t kind, int32_t group, int32_t* position, uint8_t* destination,
                       uint32_t length);
// The user's rights on a server path; 0 on failure and for a path without a code page 850 form.
uint32_t SLGetEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter);
// As SLGetEffectiveRights; none when the server did not answer (a failed exchange is no "no rights").
std::optional<uint32_t> SLAnsweredEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter);
uint32_t QVGetEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter);
// Non-zero when the user owns the path (sent as the bytes given); 0 on failure.
int32_t SLCheckOwner(CApiHandle* handle, const char* path, uint32_t unused);

// System records. Positions, selectors and types are the server's; see the callers.

// Reads `length` bytes of a record from `offset` into `buffer`. With SYSREC_PATH_IN_DATA the buffer
// holds the archive path (NUL-terminated) on entry. Answers the server's status as a signed 8-bit
// value (for type 32 with selector 3 its count): 0 or more when the record was delivered; a negative
// value (kSysRecFailed on a failed exchange) when not.
int32_t SLGetNewSysPartRecEx(CApiHandle* handle, uint32_t type, uint32_t selector, uint32_t position, uint32_t offset,
                             uint8_t* buffer, uint32_t length);
// Reads a part of another user's record (type 32); results as SLGetNewSysPartRecEx.
int32_t SLGetUserSysPartRecEx(CApiHandle* handle, uint32_t selector, uint32_t position, uint32_t user, uint8_t* buffer,
                              uint32_t length);
// Writes `length` bytes (at most 512; a longer record is not sent) at `offset` of a record. Reports
// nothing.
void SLSetNewSysPartRecEx(CApiHandle* handle, uint32_t type, uint32_t selector, uint32_t position, uint32_t offset,
                          const uint8_t* source, uint32_t length);
// Writes a record (at most 512 bytes) of an archive, or without an archive path (an empty path).
// Without a path the result is the position the server wrote (a new record at position -2 learns
// its position this way), -1 when no answer came. With a path (code page 850, cut to 250 bytes) the
// result is 1 when the server took the record, 0 otherwise. Type 9 never sends a path and answers 1
// once the request went out. 0 for a path without a code page 850 form.
int32_t SLSetSysRecPartAbsolute(CApiHandle* handle, uint32_t type, uint32_t position, uint32_t offset,
                                const uint8_t* source, const QString& archivePath, uint32_t length);
int32_t SLSetSysRecAbsolute(CApiHandle* handle, uint32_t type, uint32_t position, const uint8_t* source,
                            const QString& archivePath, uint32_t length);
// Deletes a record. Reports nothing.
void SLDeleteSysRec(CApiHandle* handle, uint32_t type, uint32_t position);
// A record's status word becomes (status & value1) | value2; answers the server's status, 0 on
// failure. The archive path travels in Mac OS Roman (none when empty).
uint16_t SLSetSysStatusEx(CApiHandle* handle, uint32_t type, const QString& archivePath, uint32_t position,
                          uint32_t value1, uint32_t value2);
// The u32 field at offset `group` of a record becomes (field & flags) | extraFlags; `text` is the
// archive path (code page 850, none when empty). Answers the server's `Flags`, 0 on failure.
uint32_t SLSetSysBits(CApiHandle* handle, uint32_t type, const QString& text, int32_t position, uint32_t group,
                      uint32_t flags, uint32_t extraFlags);
// Display-column data of records: `source` (at most 512 bytes: an archive path, NUL, then the query)
// goes to the server and the whole reply packet is received into `buffer`; its lines begin at byte
// 64 and its `DataSize` (bytes 62-63) is set to the data bytes the reply brought. `position` and
// `status` receive the reply's `Pos` and `Status`. Answers the number of lines; 0 on failure and
// when the count is more than the bytes that came could hold.
uint16_t SLGetShowRecInfoEx(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength,
                            std::span<uint8_t, kShowRecInfoBufferSize> buffer, uint32_t bufferFlags, int32_t* position,
                            int32_t* status);
// The same with flags 0; the reply is received into the handle's reply packet (its data length is
// the handle's replyDataLength).
uint16_t SLGetShowRecInfo(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength);
