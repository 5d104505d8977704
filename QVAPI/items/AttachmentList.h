#pragma once
// The attachment list file of an item: "<stem>.$00", a sequence of 208-byte entries, one per
// attachment, and the side files "<stem>.$01", "<stem>.$02", ... that hold the attachments' bytes.
// While a list is rewritten, side files wait under the names "<stem>.Y01", ... and the new list
// under "<stem>.Y00".
#include "Platform/WireBytes.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class CApiAccount;

// Attachment flags with a meaning of their own (`Flags` of an entry); every other bit is carried.
enum : uint32_t {
    BINFILE_EMBEDDED = 0x0008,       // a picture of the HTML text; description "cid:<content id>"
    BINFILE_SIZE_IN_KB = 0x0080,     // `FileSize` counts units of 1024 bytes
    BINFILE_ADDED_PICTURE = 0x0100,  // set with 0x08 when a picture is added
};

// One entry of the list file, little-endian, packed; bytes not named stay 0.
struct TBinFileHdr
{
    static constexpr size_t kSize = 208;
    static constexpr size_t kFlagsOffset = 2;
    static constexpr size_t kDescriptionOffset = 4, kDescriptionSize = 51;
    static constexpr size_t kFileTimeOffset = 55;
    static constexpr size_t kShortNameOffset = 59, kShortNameSize = 13;
    static constexpr size_t kFileSizeOffset = 77;
    static constexpr size_t kFileNameOffset = 85, kFileNameSize = 119;
    // The longest texts, the terminating NUL not counted.
    static constexpr size_t kMaxDescription = kDescriptionSize - 1;  // 50
    static constexpr size_t kMaxFileName = kFileNameSize - 1;        // 118

    std::array<uint8_t, kSize> b{};

    uint8_t* bytes() { return b.data(); }
    const uint8_t* bytes() const { return b.data(); }
    void clear() { b.fill(0); }

    uint16_t Flags() const { return wire::u16(b.data(), kFlagsOffset); }
    void setFlags(uint16_t v) { wire::put16(b.data(), kFlagsOffset, v); }
    uint32_t FileTime() const { return wire::u32(b.data(), kFileTimeOffset); }
    void setFileTime(uint32_t v) { wire::put32(b.data(), kFileTimeOffset, v); }
    uint32_t FileSize() const { return wire::u32(b.data(), kFileSizeOffset); }
    void setFileSize(uint32_t v) { wire::put32(b.data(), kFileSizeOffset, v); }

    // The text fields' bytes up to their NUL, never beyond their field.
    QByteArray Description() const { return text(kDescriptionOffset, kDescriptionSize); }
    QByteArray ShortName() const { return text(kShortNameOffset, kShortNameSize); }
    QByteArray FileName() const { return text(kFileNameOffset, kFileNameSize); }
    // Zero-filled fields; a text longer than the field's room (its NUL kept) is refused: false, and
    // the field is left as it was.
    bool setDescription(const QByteArray& bytes) { return setText(kDescriptionOffset, kDescriptionSize, bytes); }
    bool setShortName(const QByteArray& bytes) { return setText(kShortNameOffset, kShortNameSize, bytes); }
    bool setFileName(const QByteArray& bytes) { return setText(kFileNameOffset, kFileNameSize, bytes); }

private:
    QByteArray text(size_t off, size_t width) const
    {
        return QByteArray(reinterpret_cast<const char*>(b.data() + off), qsizetype(wire::textLength(b.data(), off, width)));
    }
    bool setText(size_t off, size_t width, const QByteArray& bytes)
    {
        if (size_t(bytes.size()) >= width || bytes.contains('\0'))
            return false;
        wire::putText(b.data(), off, width, bytes.constData(), size_t(bytes.size()));
        return true;
    }
};

static_assert(sizeof(TBinFileHdr) == TBinFileHdr::kSize);

// The most entries a list file holds (side files "$01" to "$100").
inline constexpr int32_t kMaxBinFileEntries = 256;

// File names. Only the extension of the last component changes ("." or "$" in a folder name stay).
// The list file: the item's (or the list's) path with the extension "$00".
QString BinFileListPath(const QString& path);
// The side file with the number (1 for the first entry): "$" and the number as at least two
// upper-case hexadecimal digits ("$01", "$0A", "$FF", "$100").
QString BinFileSidePath(const QString& path, int32_t number);
// The temporary name of a side file while the list is rewritten ("Y01"...); number 0 ("Y00") is
// the new list before it replaces the old one.
QString BinFileTempPath(const QString& path, int32_t number);

// Opens the list file of the path (its extension becomes "$00") on the account's server with the
// open flags plus 0x8000, share flags 64 and mode 0600. Null when it cannot be opened, also for a path
// without a DOS Latin 1 form of at most 260 bytes.
SLFILE OpenBinFile(const std::shared_ptr<CApiAccount>& account, const QString& path, int32_t oflag);
// Reads entry `number` (from 0) of the path's list file. True only when the whole entry was read;
// otherwise the entry is all zeros.
bool GetBinFileHeader(const std::shared_ptr<CApiAccount>& account, TBinFileHdr& entry, int32_t number, const QString& path);

// The entry's name: `FileName`, or `ShortName` when `FileName` is empty, read as a server text.
// Returns `name`.
QString& GetBfxFileName(const TBinFileHdr& entry, QString& name);
// Stores the name in `FileName` (DOS Latin 1): a name of more than 118 bytes is cut in front of its
// extension so that the extension stays. A name without a DOS Latin 1 form of at most 400 bytes
// leaves the entry as it was (false).
bool SetBfxFileName(TBinFileHdr& entry, const QString& name);
// `ShortName` from the stored `FileName`: up to 8 bytes in front of its first ".", then the dot and up
// to three more bytes; empty for a name without ".".
void SetBfxShortName(TBinFileHdr& entry);
// The size rule: below 2^31 bytes in bytes with 0x80 cleared; otherwise in units of 1024 bytes
// (rounded down) with 0x80 set. A negative size counts as 0.
void SetBfxFileSize(TBinFileHdr& entry, int64_t size);
// The size in bytes: `FileSize` times 1024 with 0x80, else `FileSize`.
int64_t GetBfxFileSize(const TBinFileHdr& entry);
