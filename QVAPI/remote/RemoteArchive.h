#pragma once
// Remote calls on the server's archive tree: archive information, record-number lists, the
// archive-directory operation, moving entries, creating archives, change counters and the folder
// registrations for pushed change events.
//
// Every call takes the handle's lock for its whole run and answers its failure value without a
// handle, with a text that cannot travel, or when the exchange fails. Lengths and counts the server
// answers are bounded by the bytes the reply holds and by the caller's buffer.
#include "QVAPI/connection/ApiHandle.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Archive directory record (434 bytes): the archive's 430-byte send record and the archive flags.
struct tag_SLArcDirInfo
{
    static constexpr size_t kSize = 434;
    static constexpr size_t kRecordSize = 430;
    static constexpr size_t kArchiveFlagsOffset = 430;
    std::array<uint8_t, kSize> b{};

    uint32_t recno() const { return wire::u32(b.data(), 16); }
    uint32_t archiveFlags() const { return wire::u32(b.data(), kArchiveFlagsOffset); }
};

// The filter of a record-number query. Bytes 0 to 39 travel unchanged with the request.
struct TExtGetRecNos
{
    static constexpr size_t kSize = 40;
    std::array<uint8_t, kSize> b{};

    // Where to start; a call leaves where to continue.
    uint32_t position() const { return wire::u32(b.data(), 0); }
    void setPosition(uint32_t v) { wire::put32(b.data(), 0, v); }
    uint32_t gid() const { return wire::u32(b.data(), 4); }
    void setGid(uint32_t v) { wire::put32(b.data(), 4, v); }
    // The number of matching records in all, as the last call reported it.
    uint32_t total() const { return wire::u32(b.data(), 8); }
    uint32_t word(size_t offset) const { return wire::u32(b.data(), offset); }
    void setWord(size_t offset, uint32_t v) { wire::put32(b.data(), offset, v); }
};

// Record-number kinds.
enum : uint32_t {
    RECNOS_ENTRIES = 34,
    RECNOS_SUBARCHIVES = 35,
    RECNOS_THREE_BYTE = 7703,
    RECNOS_TEXT = 7705,
};

// Archive information (199/32): position -1 asks for the archive's own entry, a record number for
// that entry of its directory. Copies `length` (at most 434) bytes of the reply into `info`.
// Returns the reply's position, -1 on failure.
int32_t SLGetArchiveDirInfo(CApiHandle* handle, const QString& archivePath, int32_t position, tag_SLArcDirInfo* info,
                            uint32_t length);

// Record numbers of an archive (32/kind), at most `count` of them, into `numbers` (room for `count`
// entries; kind 7703 fills 3 bytes per entry, kind 7705 a text of at most `count` bytes). The filter
// is updated with the position to continue from and the total. Returns the number of entries (for
// kind 7705 the reply's `Flags`), 0 on failure. Without a path the server lists its working
// directory.
uint16_t SLGetRecNosEx(CApiHandle* handle, const std::optional<QString>& archivePath, uint32_t kind, uint32_t* numbers,
                       TExtGetRecNos* filter, uint32_t count);

// The archive-directory operation (36/kind). `data` is the caller's byte object: sent and replaced
// as the kind says. `position` travels in `Pos` (and is the byte count for kind 403). Kinds that
// answer into a buffer (200 to 399, 404) use `buffer` of `bufferSize` bytes: a C string for 200 to
// 299, (flags & 0xFFFF) bytes for 300 to 399, the reply's data for 404. Returns the reply's
// position, or nothing when the call failed (no handle, kinds 500 to 502, data that does not fit the
// request, a reply too short for what the kind copies, or a failed exchange).
std::optional<int32_t> SLDirectory(CApiHandle* handle, uint32_t kind, QByteArray& data, uint32_t position, uint32_t flags,
                                   uint8_t* buffer = nullptr, uint32_t bufferSize = 0);

// The archive-directory operation with a source of at most 512 bytes (512 zero bytes without one)
// and a destination that receives the first `destinationLength` bytes of the reply. Returns the
// reply's position, 0 on failure.
int32_t SLDirectoryEx(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                      uint32_t destinationLength, uint32_t position, uint32_t flags);
// As SLDirectoryEx with `Anzahl` 0; returns the reply's `Anzahl`, 0 on failure.
uint16_t SLDirectoryEx2(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                        uint32_t destinationLength, uint32_t position, uint32_t flags);

// The first bytes of an entry's text (36/602) into `destination` of `length` bytes as a C string of
// at most length - 1 bytes. Returns the number of text bytes; 0, with the empty text, on failure.
uint16_t QVGetTextPreview(CApiHandle* handle, const QString& archivePath, uint32_t position, uint32_t length, uint32_t flags,
                          char* destination);

// Moves, copies or links an entry (37/kind). With flags bit 0x08 the destination path travels.
// Returns the reply's position (the entry's new number), 0 on failure.
int32_t SLMoveSREntry(CApiHandle* handle, uint32_t kind, const QString& sourcePath, uint32_t position,
                      const QString& destinationPath, uint32_t flags);

// Creates a sub-archive (36/0) in a request of its own. Returns the new entry's record number, -1
// on failure (also for a parent path longer than 250 bytes, which the request cannot carry whole).
int32_t SLCreateArchive(CApiHandle* handle, const QString& parentPath, const QString& name, int32_t position, uint32_t flags);

// Change counters: the caller passes the counter it last received; YES when the server's differs,
// and the counter becomes the server's. NO, with the counter unchanged, on failure.
bool SLGetSAChgs(CApiHandle* handle, uint32_t kind, int32_t* counter);
bool SLGetJobChgs(CApiHandle* handle, uint32_t* counter);

// Folder registrations. SLAddNotify with a receiver makes the handle the connection's event
// receiver and passes events on to `receiver`; then it registers the folder (199/22). NO when the
// folder path cannot be written in Mac OS Roman or the exchange fails.
bool SLAddNotify(CApiHandle* handle, const QString& folderPath, uint32_t flags, IApiNotification* receiver);
// Ends the registration of a folder (199/23); nothing is read.
void SLRemoveNotify(CApiHandle* handle, const QString& folderPath);
// Stops delivery on the client side only: the connection's receiver and the handle's are cleared.
bool SLCancelNotify(CApiHandle* handle);
