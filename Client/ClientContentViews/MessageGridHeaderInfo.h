#pragma once
// The column sets of the message list, one per kind of list (archives, in-box, out-box, job list,
// address archives, task lists): which columns exist, where and how wide they are shown, the sort
// column and direction, and the columns the quick finder searches. Each set is built from a fixed
// table of 40-byte rows, restored from the preferences at start and saved with the list's layout;
// from its shown columns it derives the row-information fields the list asks the server for.
//
// The sets live for the whole run and are used on the GUI thread only.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One column row, stored in the preferences as 40 little-endian bytes.
struct CMessageGridHeaderInfoItem
{
    static constexpr size_t kSize = 40;
    static constexpr uint32_t kNoImage = 0x7FFFFFFF;
    // Flags.
    static constexpr uint32_t kIconColumn = 0x8;
    static constexpr uint32_t kFieldNotRequested = 0x40000000;
    static constexpr uint32_t kRequestedWhileHidden = 0x80000000;
    // Options.
    static constexpr uint32_t kNotSearchable = 0x1;

    int32_t index = 0;
    int32_t position = 0;          // among the shown columns; -1 hidden
    const char* headerKey = nullptr;  // null ends the table; never stored
    int32_t alignment = 0;         // 0 left, 1 right, 2 centre
    int32_t initialWidth = 0;
    int32_t width = 0;
    int32_t subItem = 0;
    uint32_t headerImage = kNoImage;
    uint32_t flags = 0;
    uint32_t options = 0;

    bool isTerminator() const { return headerKey == nullptr; }
    bool isShown() const { return position >= 0 && position < 50; }
    // The row as stored: the key's slot holds 0.
    void encode(uint8_t* out) const;
};

class CMessageGridHeaderInfo
{
public:
    static constexpr uint32_t kAscending = 0x2;
    static constexpr uint32_t kDescendingMark = 0x1;
    static constexpr uint32_t kSearchAllShown = 0x8;

    CMessageGridHeaderInfo(std::vector<CMessageGridHeaderInfoItem> table, QString regName, uint32_t flags, int32_t sort);

    // From and to the preferences ("Settings": the table under the name, "<name>-Flags",
    // "<name>-Sort", "<name>-QuickFinder"). A stored table that does not fit this one is ignored.
    void restore();
    void save() const;
    // The fields to request for rows of this set.
    void initMappings();

    const std::vector<CMessageGridHeaderInfoItem>& infoItem() const { return m_pInfoItem; }
    std::vector<CMessageGridHeaderInfoItem>& infoItem() { return m_pInfoItem; }
    uint32_t infoSize() const { return uint32_t(m_pInfoItem.size() * CMessageGridHeaderInfoItem::kSize); }
    uint32_t infoCount() const { return uint32_t(m_pInfoItem.size()); }
    const QString& regName() const { return m_strRegName; }
    uint32_t flags() const { return m_nFlags; }
    void setFlags(uint32_t flags) { m_nFlags = flags; }
    int32_t sortItem() const { return m_nSortItem; }
    void setSortItem(int32_t subItem) { m_nSortItem = subItem; }
    bool sortAscending() const { return m_nFlags & kAscending; }
    const std::vector<uint32_t>& fieldIDs() const { return m_arrFieldIDs; }
    const std::vector<uint32_t>& arrQuickFinder() const { return m_arrQuickFinder; }
    void setArrQuickFinder(std::vector<uint32_t> columns) { m_arrQuickFinder = std::move(columns); }

    // A click on a column's title: a new sort column starts over; the direction then alternates.
    void clickSortColumn(int32_t subItem);

    bool isQuickFinderColumn(uint32_t subItem) const;
    void toggleQuickFinder(uint32_t subItem);
    void setQuickFinder(uint32_t subItem);
    void removeQuickFinder(uint32_t subItem);
    // The header key of the first row with the column; empty when none.
    QString getHeaderText(int32_t subItem) const;
    // The shown rows in their display order (one per position; a later row takes a taken position).
    std::vector<const CMessageGridHeaderInfoItem*> shownColumns() const;
    // The row with the column, or null.
    const CMessageGridHeaderInfoItem* rowForSubItem(int32_t subItem) const;
    CMessageGridHeaderInfoItem* rowForSubItem(int32_t subItem);

    // The stored forms, for save and restore.
    QByteArray storedTable() const;
    // Takes position, alignment, width and flags of every row from a stored table; false (nothing
    // changed) when the table does not fit: another size, other columns, or values out of range.
    bool applyStoredTable(const QByteArray& stored);
    // The columns of a stored quick-finder list; nothing when it is not a whole number of columns.
    static std::optional<std::vector<uint32_t>> parseQuickFinder(const QByteArray& stored);
    QByteArray storedQuickFinder() const;

private:
    void quickFinderFromShownColumns();

    std::vector<CMessageGridHeaderInfoItem> m_pInfoItem;
    QString m_strRegName;
    uint32_t m_nFlags = 0;
    int32_t m_nSortItem = -1;
    std::vector<uint32_t> m_arrFieldIDs;
    std::vector<uint32_t> m_arrQuickFinder{1, 7, 5};
};

// The six sets by header index.
namespace HeaderIndex {
inline constexpr int Archives = 0;
inline constexpr int InBox = 1;
inline constexpr int OutBox = 2;
inline constexpr int JobList = 3;
inline constexpr int Addresses = 4;
inline constexpr int Tasks = 5;
inline constexpr int Count = 6;
}  // namespace HeaderIndex

// The default tables (terminator included).
std::vector<CMessageGridHeaderInfoItem> DefaultHeaderTable(int headerIndex);

// Makes the six sets anew from their tables and restores each from the preferences.
void InitializeMessageGridHeaderInformations();
// The set of a header index; the sets are made on first use when nothing made them yet.
CMessageGridHeaderInfo* MessageGridHeaderSet(int headerIndex);

// A special layout for an archive by its path.
struct tag_MATCHARCHIVEDISPLAY
{
    uint32_t specialArchive;
    int32_t reserved;
    int32_t headerIndex;
    const char* pattern;
    uint32_t archiveFlags;
    uint32_t addInfo;  // also the match mode: 8 the pattern anywhere in the path
};
// The first layout whose pattern or special archive fits the path; the special archives' paths come
// from the function.
std::optional<tag_MATCHARCHIVEDISPLAY> MatchArchivePath(const QString& path,
                                                        const std::function<QString(uint32_t special)>& specialPath);
