#pragma once
// The records of the server's file calls: a file's status, a pair of file times, an entry rename and
// a directory search entry. Packed and little-endian; fields are read and written at their offsets.
#include "Platform/WireBytes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// File status (36 bytes), as the server's status calls and the local status helper fill it.
struct tag_WINSTAT32
{
    static constexpr size_t kSize = 36;
    std::array<uint8_t, kSize> b{};

    uint32_t device() const { return wire::u32(b.data(), 0); }
    void setDevice(uint32_t v) { wire::put32(b.data(), 0, v); }
    uint16_t fileNumber() const { return wire::u16(b.data(), 4); }
    void setFileNumber(uint16_t v) { wire::put16(b.data(), 4, v); }
    uint16_t mode() const { return wire::u16(b.data(), 6); }
    void setMode(uint16_t v) { wire::put16(b.data(), 6, v); }
    int16_t linkCount() const { return wire::i16(b.data(), 8); }
    void setLinkCount(int16_t v) { wire::put16(b.data(), 8, uint16_t(v)); }
    int16_t owner() const { return wire::i16(b.data(), 10); }
    void setOwner(int16_t v) { wire::put16(b.data(), 10, uint16_t(v)); }
    int16_t group() const { return wire::i16(b.data(), 12); }
    void setGroup(int16_t v) { wire::put16(b.data(), 12, uint16_t(v)); }
    uint32_t specialDevice() const { return wire::u32(b.data(), 16); }
    void setSpecialDevice(uint32_t v) { wire::put32(b.data(), 16, v); }
    int32_t size() const { return wire::i32(b.data(), 20); }
    void setSize(int32_t v) { wire::put32(b.data(), 20, uint32_t(v)); }
    int32_t accessTime() const { return wire::i32(b.data(), 24); }
    void setAccessTime(int32_t v) { wire::put32(b.data(), 24, uint32_t(v)); }
    int32_t modificationTime() const { return wire::i32(b.data(), 28); }
    void setModificationTime(int32_t v) { wire::put32(b.data(), 28, uint32_t(v)); }
    int32_t changeTime() const { return wire::i32(b.data(), 32); }
    void setChangeTime(int32_t v) { wire::put32(b.data(), 32, uint32_t(v)); }
};

// Access and modification time of a file, seconds since 1970 (8 bytes on the wire).
struct _utimbuf
{
    static constexpr size_t kSize = 8;
    int32_t actime = 0;
    int32_t modtime = 0;
};

// An entry rename (304 bytes): the current name and the new name, each NUL-terminated in 152 bytes.
struct TRenRec
{
    static constexpr size_t kSize = 304;
    static constexpr size_t kNameWidth = 152;
    static constexpr size_t kOldNameOffset = 0, kNewNameOffset = 152;
    std::array<uint8_t, kSize> b{};

    // A name that does not fit its field with its terminator is refused; the field is left empty.
    bool setOldName(const QByteArray& bytes) { return setName(kOldNameOffset, bytes); }
    bool setNewName(const QByteArray& bytes) { return setName(kNewNameOffset, bytes); }
    QByteArray oldName() const { return name(kOldNameOffset); }
    QByteArray newName() const { return name(kNewNameOffset); }

private:
    bool setName(size_t off, const QByteArray& bytes)
    {
        const bool fits = size_t(bytes.size()) < kNameWidth && !bytes.contains('\0');
        wire::putText(b.data(), off, kNameWidth, bytes.constData(), fits ? size_t(bytes.size()) : 0);
        return fits;
    }
    QByteArray name(size_t off) const
    {
        return QByteArray(reinterpret_cast<const char*>(b.data() + off), qsizetype(wire::textLength(b.data(), off, kNameWidth)));
    }
};

// One directory entry of a search (272 bytes): the entry's NUL-terminated name first (on input the
// search pattern); the rest belongs to the server and travels unchanged.
struct tag_SLFindFileStruct
{
    static constexpr size_t kSize = 272;
    std::array<uint8_t, kSize> b{};

    // The name's bytes, up to its terminator (the whole record when it has none).
    QByteArray nameBytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(wire::textLength(b.data(), 0, kSize)));
    }
    // The name as text; entry names travel in Mac OS Roman.
    QString name() const;
};
