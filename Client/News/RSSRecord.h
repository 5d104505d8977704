#pragma once
// One news-feed configuration as the server keeps it: a system record of 1024 bytes, little-endian,
// read and written byte by byte at its offsets. Its texts are server texts (code page 850, or UTF-8
// behind the marker byte); the feed address and the folder path sit in a tagged-string list.
//
// Depends on the API layer only, so that the fuzz targets can build it on its own.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

class TDGRSSREC
{
public:
    static constexpr size_t kSize = 1024;
    static constexpr size_t kStatusOffset = 0;
    static constexpr size_t kNameOffset = 2, kNameSize = 100;
    static constexpr size_t kUIDOffset = 102;
    static constexpr size_t kRecNoOffset = 106;
    static constexpr size_t kTypeOffset = 110;
    static constexpr size_t kNoOffset = 111;
    static constexpr size_t kTextOffset = 126, kTextSize = 800;
    static constexpr size_t kReserveOffset = 926, kReserveSize = 98;
    // Longest name in bytes (the field keeps its terminator) and longest tagged text.
    static constexpr size_t kMaxNameBytes = kNameSize - 1;
    static constexpr int kMaxTextBytes = 250;

    // `Status` bits.
    static constexpr uint16_t kDeleted = 0x0001;
    static constexpr uint16_t kDisabled = 0x0002;
    static constexpr uint16_t kHideVisited = 0x0004;
    static constexpr uint16_t kArchive = 0x0008;
    static constexpr uint16_t kActivated = 0x0010;
    static constexpr uint16_t kHighPriority = 0x0020;
    static constexpr uint16_t kLowPriority = 0x0040;

    // Tags of the text list.
    static constexpr uint8_t kTagUrl = 1;
    static constexpr uint8_t kTagArchivePath = 2;

    TDGRSSREC() = default;
    explicit TDGRSSREC(std::span<const uint8_t, kSize> bytes);

    uint8_t* bytes() { return b.data(); }
    const uint8_t* bytes() const { return b.data(); }
    std::span<const uint8_t, kSize> span() const { return std::span<const uint8_t, kSize>(b); }

    uint16_t Status() const;
    void setStatus(uint16_t v);
    int32_t UID() const;
    void setUID(int32_t v);
    int32_t RecNo() const;
    void setRecNo(int32_t v);
    int8_t Type() const;
    void setType(int8_t v);
    uint16_t No() const;
    void setNo(uint16_t v);

    // The name as text; a name that fills the whole field without terminator is read to its end.
    QString name() const;
    // Keeps at most 99 bytes of the server form.
    void setName(const QString& name);

    // The text of the first entry with the tag, empty when there is none. The list is read from a
    // copy whose last two bytes are zero, so an unterminated list ends inside the area.
    QByteArray tagBytes(uint8_t tag) const;
    QString tagText(uint8_t tag) const;
    // Replaces the tag's entry; a text is cut to 250 bytes and is left out when it no longer fits.
    void setTagText(uint8_t tag, const QString& text);

    // Priority of the source's items: 2 high, 0 low (also when both bits are set), else 1.
    static int priorityLevel(uint16_t status);

private:
    std::array<uint8_t, kSize> b{};
};
