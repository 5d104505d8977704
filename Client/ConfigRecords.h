#pragma once
// The records of the user's configuration file on the server: the watched-folder record of the
// reminder worker and the favourite record of the favourites bar. Packed and little-endian, read
// and written byte by byte at their offsets. They stand apart from the file's calls so that they
// can be read (and fuzzed) without the session.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The bytes of a text of the file, only when they read back as the same text: DOS Latin 1 (a server
// text, the euro sign as 0x7F) or Windows Latin 1. Nothing for a character without a form there.
namespace ConfigText {
std::optional<QByteArray> dosLatin(const QString& text);
std::optional<QByteArray> windowsLatin(const QString& text);
}  // namespace ConfigText

// A folder the reminder worker watches: one record of 268 bytes in a run of them.
struct ReminderFolderRecord
{
    static constexpr size_t kSize = 268;
    static constexpr size_t kSizeOffset = 0;
    static constexpr size_t kPathOffset = 4, kPathWidth = 260;
    static constexpr size_t kStateOffset = 264;

    enum : uint32_t {
        StateNotWatched = 0x1,  // listed, but neither registered, scanned nor counted
        StateOutBox = 0x4,      // counted as an out-box
    };

    QString path;  // the folder's server path
    uint32_t state = 0;

    // The whole records of a run: a rest shorter than a record is ignored. A record is skipped when
    // its size field is not 268, its path does not end within its field, or its path is empty or
    // not a server text.
    static std::vector<ReminderFolderRecord> parseRun(QByteArrayView bytes);
    // The record's bytes; nothing when the path has no DOS Latin 1 form or does not fit its field
    // with its ending zero.
    std::optional<QByteArray> toBytes() const;
    // The records one after the other; nothing when one of them cannot be written.
    static std::optional<QByteArray> makeRun(const std::vector<ReminderFolderRecord>& records);

    bool operator==(const ReminderFolderRecord&) const = default;
};

// One favourite of the favourites bar (617 bytes). Texts are read up to their zero or the end of
// their field, never beyond it.
class TOTLSaveNew
{
public:
    static constexpr size_t kSize = 617;
    static constexpr size_t kPathOffset = 0, kPathWidth = 260;
    static constexpr size_t kTextOffset = 260, kTextWidth = 260;
    static constexpr size_t kPosOffset = 520;
    static constexpr size_t kAddFlagsOffset = 521;
    static constexpr size_t kFlagsOffset = 525;
    static constexpr size_t kObjectImageOffset = 529;
    static constexpr size_t kPositionOffset = 533;  // left, top, right, bottom
    static constexpr size_t kAddDataOffset = 549, kAddDataWidth = 8;
    static constexpr size_t kItemFlagsOffset = 557;
    static constexpr size_t kReserveOffset = 561, kReserveCount = 14;

    // `dwItemFlags`: the configuration holds an image of the entry's own.
    static constexpr uint32_t kItemHasImage = 0x4;

    struct Rect
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    std::array<uint8_t, kSize> b{};

    uint8_t* bytes() { return b.data(); }
    const uint8_t* bytes() const { return b.data(); }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(kSize)); }
    // Copies up to 617 bytes from the start of the record; the rest stays as it was. The bytes copied.
    size_t assign(QByteArrayView bytes);

    // Folder or file path, DOS Latin 1.
    QString szPath() const;
    // False, leaving the field as it was, when the path has no DOS Latin 1 form or does not fit.
    bool setSzPath(const QString& path);
    // Title, Windows Latin 1.
    QString szText() const;
    bool setSzText(const QString& text);
    uint8_t nPos() const { return b[kPosOffset]; }
    void setNPos(uint8_t v) { b[kPosOffset] = v; }
    uint32_t dwAddFlags() const;
    void setDwAddFlags(uint32_t v);
    uint32_t dwFlags() const;
    void setDwFlags(uint32_t v);
    int32_t dwObjectImage() const;
    void setDwObjectImage(int32_t v);
    Rect rcPosition() const;
    void setRcPosition(const Rect& r);
    // The extra data text as its bytes (at most 8, up to a zero).
    QByteArray szAddData() const;
    bool setSzAddData(QByteArrayView text);
    uint32_t dwItemFlags() const;
    void setDwItemFlags(uint32_t v);
    uint32_t dwaReserve(size_t index) const;
    void setDwaReserve(size_t index, uint32_t v);

    bool hasOwnImage() const { return dwItemFlags() & kItemHasImage; }
};

static_assert(sizeof(TOTLSaveNew) == TOTLSaveNew::kSize);
