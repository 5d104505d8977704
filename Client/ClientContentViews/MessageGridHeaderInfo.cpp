/*
 * Builds the six column sets of the message list from fixed rows, lays the stored preferences over
 * them and derives the fields to request from the result. Data runs from DefaultHeaderTable
 * through the constructor to restore, which takes the table first, then flags and sort column,
 * then the quick-finder list, and calls initMappings last because the field list depends on
 * positions and flags. A row with a null key closes each table, and lookups stop there. The sets
 * sit in one static array, filled at the first request or by an explicit initialization. Code that
 * changes positions or row flags through infoItem has to call initMappings again, or fieldIDs
 * keeps the old selection.
 */
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"

#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <algorithm>

namespace {

using Item = CMessageGridHeaderInfoItem;
constexpr uint32_t N = Item::kNoImage;
constexpr int32_t H = -1;  // hidden
const char* const kSection = "Settings";
// Upper limit for a width taken from the preferences; one wider column makes applyStoredTable
// reject the whole table.
constexpr int32_t kMaxWidth = 10000;

// The four icon columns every table begins with.
std::vector<Item> iconColumns(int32_t iconWidth)
{
    // Option 1 on these rows keeps them out of the list that quickFinderFromShownColumns builds.
    // The caller's width goes only into the current width of the IDS_ICON column; its initial
    // width stays 20, also for the task table, which passes 40.
    return {
        {0, 0, "IDS_MARKING", 0, 20, 20, 2, 92, 8, 1},
        {1, 1, "IDS_ICON", 0, 20, iconWidth, 0, 98, 8, 1},
        {2, 2, "IDS_ATTACHMENTS", 0, 20, 16, 101, 10, 8, 1},
        {3, 3, "IDS_VIEWEDFLAG", 0, 20, 20, 100, 36, 8, 1},
    };
}

// The terminator counts as a row in infoSize: the in-box table has 4 + 13 + 1 = 18 rows, so its
// stored form is 720 bytes. Adding or removing a row changes that size, and applyStoredTable then
// ignores tables stored before.
std::vector<Item> withRows(std::vector<Item> table, std::initializer_list<Item> rows, Item terminator = Item{0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0})
{
    table.insert(table.end(), rows);
    table.push_back(terminator);
    return table;
}

// The order of rows matters beyond display, because applyStoredTable compares the columns row by
// row: swapping two rows with different columns makes a table stored earlier unfit, even though
// its size still matches.
std::vector<Item> tableARC()
{
    return withRows(iconColumns(20), {
        {4, 4, "IDS_SUBJECT", 0, 236, 236, 1, N, 1, 0},
        {5, 5, "IDS_DATE", 0, 150, 150, 4, N, 1, 1},
        {6, 6, "IDS_FROM", 0, 120, 120, 7, N, 1, 0},
        {7, 7, "IDS_STATUS", 0, 76, 76, 6, N, 1, 0},
        {8, 8, "IDS_TO1", 0, 120, 120, 5, N, 1, 0},
        {9, 9, "IDS_PORT", 0, 50, 50, 10, N, 1, 0},
        {10, 10, "IDS_VOLUME", 0, 50, 50, 11, N, 1, 1},
        {11, H, "IDS_USER", 0, 50, 50, 8, N, 1, 32},
        {12, H, "IDS_DURATION", 0, 50, 50, 13, N, 1, 33},
        {13, H, "IDS_COSTKEY", 0, 50, 50, 14, N, 1, 33},
        {14, H, "IDS_BAUD", 0, 50, 50, 9, N, 1, 33},
    });
}

// Positions may leave gaps where hidden columns stand. The shown ones here are 0 to 4, 6 to 9, 11
// and 16, which shownColumns closes up to eleven neighbouring columns. Column 70 lies beyond the
// field mapping, so initMappings handles it by number.
std::vector<Item> tableIN()
{
    return withRows(iconColumns(20), {
        {4, 4, "IDS_FROM", 0, 160, 160, 7, N, 1, 0},
        {5, H, "IDS_FROM_ADDRESS", 0, 160, 160, 70, N, 1, 0},
        {6, 6, "IDS_SUBJECT", 0, 290, 290, 1, N, 1, 0},
        {7, 7, "IDS_DATE", 0, 150, 150, 4, N, 1, 1},
        {8, 8, "IDS_STATUS", 0, 76, 76, 6, N, 1, 0},
        {9, H, "IDS_TO1", 0, 120, 120, 5, N, 1, 32},
        {10, 9, "IDS_PORT", 0, 75, 75, 10, N, 1, 1},
        {11, 11, "IDS_VOLUME", 0, 50, 50, 11, N, 1, 1},
        {12, H, "IDS_USER", 0, 50, 50, 8, N, 1, 32},
        {13, H, "IDS_DURATION", 0, 50, 50, 13, N, 1, 33},
        {14, H, "IDS_COSTKEY", 0, 50, 50, 14, N, 1, 33},
        {15, H, "IDS_BAUD", 0, 50, 50, 9, N, 1, 33},
        {16, 16, "IDS_SPAM_STATUS", 0, 100, 100, 50, N, 1, 0},
    });
}

std::vector<Item> tableOUT()
{
    return withRows(iconColumns(20), {
        {4, 4, "IDS_TO1", 0, 160, 160, 5, N, 1, 0},
        {5, 5, "IDS_SUBJECT", 0, 210, 210, 1, N, 1, 0},
        {6, 6, "IDS_DATE", 0, 150, 150, 4, N, 1, 1},
        {7, 7, "IDS_STATUS", 0, 76, 76, 6, N, 1, 0},
        {8, H, "IDS_FROM", 0, 120, 120, 7, N, 1, 32},
        {9, 9, "IDS_PORT", 0, 100, 100, 10, N, 1, 1},
        {10, H, "IDS_VOLUME", 0, 50, 50, 11, N, 1, 33},
        {11, H, "IDS_USER", 0, 50, 50, 8, N, 1, 33},
        {12, H, "IDS_DURATION", 0, 50, 50, 13, N, 1, 32},
        {13, H, "IDS_COSTKEY", 0, 50, 50, 14, N, 1, 33},
        {14, H, "IDS_BAUD", 0, 50, 50, 9, N, 1, 33},
    });
}

std::vector<Item> tableJOB()
{
    return withRows(iconColumns(20), {
        {4, 4, "IDS_TO1", 0, 120, 120, 5, N, 1, 0},
        {5, 5, "IDS_SUBJECT", 0, 190, 190, 1, N, 1, 0},
        {6, 6, "IDS_DATE", 0, 150, 150, 4, N, 1, 1},
        {7, 7, "IDS_STATUS", 0, 105, 105, 6, N, 1, 0},
        {8, 8, "IDS_FROM", 0, 120, 120, 7, N, 1, 0},
        {9, 9, "IDS_PORT", 0, 100, 100, 10, N, 1, 0},
        {10, H, "IDS_STARTTIME", 0, 81, 81, 16, N, 1, 33},
        {11, H, "IDS_STOPTIME", 0, 81, 81, 17, N, 1, 33},
        {12, H, "IDS_USER", 0, 73, 73, 8, N, 1, 32},
        {13, 13, "IDS_VOLUME", 0, 50, 50, 11, N, 1, 1},
        {14, 14, "IDS_COSTKEY", 0, 50, 50, 14, N, 1, 1},
    });
}

// The closing row is hidden and carries column -1, so initMappings passes over it at the position
// test. Its null key still ends the other loops, as in the other tables.
std::vector<Item> tableTASK()
{
    return withRows(iconColumns(40), {
        {4, 4, "IDS_COMPLETED", 0, 23, 23, 18, 212, 0x20000008, 1},
        {5, 5, "IDS_SUBJECT", 0, 235, 235, 1, N, 1, 0},
        {6, 6, "IDS_STATUS", 2, 135, 135, 22, N, 1, 0},
        {7, 7, "IDS_DUEDATE", 0, 91, 91, 20, N, 1, 1},
        {8, 8, "IDS_PERCCOMPLETED", 1, 91, 91, 21, N, 2, 0},
        {9, H, "IDS_FROM", 0, 120, 120, 7, N, 1, 32},
        {10, H, "IDS_TO1", 0, 120, 120, 5, N, 1, 32},
        {11, 11, "IDS_STARTDATE", 0, 81, 81, 19, N, 1, 33},
        {12, H, "IDS_DATE", 0, 150, 150, 4, N, 1, 33},
    }, Item{0, H, nullptr, 0, 0, 0, -1, 0xFFFFFFFFu, 1, 0});
}

// Options 32 and 33 differ in the bit the quick finder looks at: 33 contains kNotSearchable (0x1),
// 32 does not. IDS_ADDR_STREET with 32 is therefore searched while shown, but IDS_DATE with 33 is
// left out even when the user shows it.
std::vector<Item> tableADDR()
{
    std::vector<Item> t = iconColumns(24);
    t.insert(t.end(), {
        {4, 4, "IDS_ADDR_SHOWNAME", 0, 210, 210, 1, N, 1, 0},
        {5, H, "IDS_DATE", 0, 150, 150, 4, N, 1, 33},
        {6, H, "IDS_USER", 0, 50, 50, 8, N, 1, 32},
        {7, 7, "IDS_ADDR_COMPANY", 0, 120, 120, 24, N, 1, 0},
        {8, 8, "IDS_ADDR_ZIP", 0, 50, 50, 25, N, 1, 0},
        {9, 9, "IDS_ADDR_CITY", 0, 80, 80, 26, N, 1, 0},
        {10, 10, "IDS_ADDR_EMAIL_ADDR", 0, 120, 120, 3, N, 1, 0},
        {11, 11, "IDS_ADDR_PHONE_OFFICE", 0, 80, 80, 12, N, 1, 32},
        {12, 12, "IDS_ADDR_FAX_ADDR", 0, 50, 50, 28, N, 1, 32},
        {13, 13, "IDS_ADDR_FIRSTNAME", 0, 50, 50, 29, N, 1, 32},
        {14, 14, "IDS_ADDR_MIDDLEINITIAL", 0, 36, 36, 30, N, 1, 32},
        {15, 15, "IDS_ADDR_LASTNAME", 0, 81, 81, 31, N, 1, 32},
        {16, 16, "IDS_ADDR_SALUTATION", 0, 86, 86, 32, N, 1, 32},
        {17, 17, "IDS_ADDR_TITLE", 0, 76, 76, 33, N, 1, 32},
        {18, 18, "IDS_ADDR_DAYOFBIRTH", 0, 92, 92, 34, N, 1, 32},
        {19, 19, "IDS_ADDR_STREET", 0, 50, 50, 35, N, 1, 32},
        {20, 20, "IDS_ADDR_COUNTRY", 0, 50, 50, 36, N, 1, 32},
        {21, 21, "IDS_ADDR_STATE", 0, 50, 50, 37, N, 1, 32},
        {22, 22, "IDS_ADDR_WEB_SITE", 0, 50, 50, 38, N, 1, 32},
        {23, 23, "IDS_ADDR_PHONE_PRIVATE", 0, 50, 50, 39, N, 1, 32},
        {24, 24, "IDS_ADDR_PHONE_MOBILE", 0, 50, 50, 40, N, 1, 32},
        {25, 25, "IDS_ADDR_2FAX_ADDR", 0, 50, 50, 41, N, 1, 32},
        {26, 26, "IDS_ADDR_VOICEBOX_ADDR", 0, 50, 50, 42, N, 1, 32},
        {27, 27, "IDS_ADDR_SMS_ADDR", 0, 50, 50, 43, N, 1, 32},
        {28, 28, "IDS_ADDR_2EMAIL_ADDR", 0, 50, 50, 44, N, 1, 32},
    });
    t.push_back(Item{0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0});
    return t;
}

struct SetSpec
{
    const char* name;
    uint32_t flags;
};
// The order must follow HeaderIndex, since the index picks both the name here and the table in
// DefaultHeaderTable. The names are also the preference keys, so renaming one loses the settings
// stored under it, and initMappings compares against CV26-JOB.
constexpr SetSpec kSets[HeaderIndex::Count] = {
    {"CV26-ARC", 0}, {"CV26-IN", 0}, {"CV26-OUT", 0}, {"CV26-JOB", 0}, {"CV26-ADDR", CMessageGridHeaderInfo::kSearchAllShown}, {"CV26-TASK", 0},
};

// A function-local static is made at the first call, so no other static object can reach it too
// early. The pointers start out null, which MessageGridHeaderSet uses to tell whether the sets
// exist.
std::array<std::unique_ptr<CMessageGridHeaderInfo>, HeaderIndex::Count>& sets()
{
    static std::array<std::unique_ptr<CMessageGridHeaderInfo>, HeaderIndex::Count> s;
    return s;
}

// Returns the bytes by value; callers take constData() within the same statement, where the
// temporary still lives. CV26-IN with -Sort gives CV26-IN-Sort.
QByteArray keyOf(const QString& name, const char* suffix) { return (name + QLatin1String(suffix)).toUtf8(); }

// Fields each column asks for beyond its own.
constexpr uint32_t kStatusBlock = 0x2C140000;
constexpr uint32_t kClosingFields[] = {0x1C1E002F, 0};

}  // namespace

void CMessageGridHeaderInfoItem::encode(uint8_t* out) const
{
    wire::put32(out, 0, uint32_t(index));
    wire::put32(out, 4, uint32_t(position));
    // A pointer means nothing in a later run, so the slot only keeps the offsets of the fields
    // behind it in place.
    wire::put32(out, 8, 0);  // the key is no value of the table
    wire::put32(out, 12, uint32_t(alignment));
    wire::put32(out, 16, uint32_t(initialWidth));
    wire::put32(out, 20, uint32_t(width));
    wire::put32(out, 24, uint32_t(subItem));
    wire::put32(out, 28, headerImage);
    wire::put32(out, 32, flags);
    wire::put32(out, 36, options);
}

// Any index without a case of its own, Archives included, gets the archive table.
std::vector<CMessageGridHeaderInfoItem> DefaultHeaderTable(int headerIndex)
{
    switch (headerIndex) {
    case HeaderIndex::InBox: return tableIN();
    case HeaderIndex::OutBox: return tableOUT();
    case HeaderIndex::JobList: return tableJOB();
    case HeaderIndex::Addresses: return tableADDR();
    case HeaderIndex::Tasks: return tableTASK();
    default: return tableARC();
    }
}

CMessageGridHeaderInfo::CMessageGridHeaderInfo(std::vector<CMessageGridHeaderInfoItem> table, QString regName,
                                               uint32_t flags, int32_t sort)
    : m_pInfoItem(std::move(table)), m_strRegName(std::move(regName)), m_nFlags(flags), m_nSortItem(sort)
{
    // Makes fieldIDs usable for the default columns even if restore is never called.
    initMappings();
}

// Writes the terminator too, so the length equals infoSize, which applyStoredTable demands. Row i
// starts at byte 40 * i.
QByteArray CMessageGridHeaderInfo::storedTable() const
{
    QByteArray bytes(qsizetype(infoSize()), '\0');
    for (size_t i = 0; i < m_pInfoItem.size(); ++i)
        m_pInfoItem[i].encode(reinterpret_cast<uint8_t*>(bytes.data()) + i * Item::kSize);
    return bytes;
}

bool CMessageGridHeaderInfo::applyStoredTable(const QByteArray& stored)
{
    // The exact size is required first, so the row reads below stay inside the buffer: with 18
    // rows, the position of row 17 would be read at 17 * 40 + 4 = 684 of 720 bytes.
    if (stored.isEmpty() || size_t(stored.size()) != infoSize())
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(stored.constData());
    // Everything is checked before anything is taken: settings of another version, or damaged ones,
    // leave the table as it is.
    for (size_t i = 0; i < m_pInfoItem.size() && !m_pInfoItem[i].isTerminator(); ++i) {
        const uint8_t* row = p + i * Item::kSize;
        const int32_t position = wire::i32(row, 4);
        const int32_t alignment = wire::i32(row, 12);
        const int32_t width = wire::i32(row, 20);
        // The column number must match because a row is identified by its place alone. Positions
        // end at 49 to fit the 50 slots of shownColumns; two rows with the same position pass this
        // check.
        if (wire::i32(row, 24) != m_pInfoItem[i].subItem || position < -1 || position >= 50 || alignment < 0
            || alignment > 2 || width < 0 || width > kMaxWidth)
            return false;
    }
    // Only what the user or the program may change is taken. Column, image, initial width and
    // options stay those of the built-in table.
    for (size_t i = 0; i < m_pInfoItem.size() && !m_pInfoItem[i].isTerminator(); ++i) {
        const uint8_t* row = p + i * Item::kSize;
        Item& item = m_pInfoItem[i];
        item.position = wire::i32(row, 4);
        item.alignment = wire::i32(row, 12);
        item.width = wire::i32(row, 20);
        item.flags = wire::u32(row, 32);
    }
    return true;
}

std::optional<std::vector<uint32_t>> CMessageGridHeaderInfo::parseQuickFinder(const QByteArray& stored)
{
    // Empty input passes and yields an empty list, not nullopt, so restore can tell a stored list
    // without columns from a damaged one. Six bytes, for example, are refused.
    if (stored.size() % 4)
        return std::nullopt;
    std::vector<uint32_t> columns;
    for (qsizetype i = 0; i < stored.size(); i += 4)
        columns.push_back(wire::u32(reinterpret_cast<const uint8_t*>(stored.constData()), size_t(i)));
    return columns;
}

QByteArray CMessageGridHeaderInfo::storedQuickFinder() const
{
    QByteArray bytes(qsizetype(4 * m_arrQuickFinder.size()), '\0');
    for (size_t i = 0; i < m_arrQuickFinder.size(); ++i)
        wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), 4 * i, m_arrQuickFinder[i]);
    return bytes;
}

// Needs the final positions, so restore calls it after the stored table has been applied. The old
// list is dropped, and the new one follows the row order of the table, not the display order.
void CMessageGridHeaderInfo::quickFinderFromShownColumns()
{
    m_arrQuickFinder.clear();
    for (const Item& item : m_pInfoItem) {
        if (item.isTerminator())
            break;
        if (item.position != -1 && !(item.options & Item::kNotSearchable))
            m_arrQuickFinder.push_back(uint32_t(item.subItem));
    }
}

void CMessageGridHeaderInfo::restore()
{
    const QByteArray name = m_strRegName.toUtf8();
    QByteArray stored;
    GetProfileBinary(kSection, name.constData(), stored);
    if (!stored.isEmpty() && !applyStoredTable(stored))
        qWarning("Stored columns of %s do not fit and are ignored", name.constData());
    // The current value serves as the default, so a missing entry leaves the set's own flags. This
    // must come before the test of kSearchAllShown, because the stored flags replace the built-in
    // ones entirely and decide which branch runs.
    m_nFlags = uint32_t(GetProfileInt32(kSection, keyOf(m_strRegName, "-Flags").constData(), int32_t(m_nFlags)));
    m_nSortItem = GetProfileInt32(kSection, keyOf(m_strRegName, "-Sort").constData(), m_nSortItem);
    if (m_nFlags & kSearchAllShown) {
        quickFinderFromShownColumns();
    } else {
        const QByteArray key = keyOf(m_strRegName, "-QuickFinder");
        QByteArray columns;
        GetProfileBinary(kSection, key.constData(), columns);
        // A stored list replaces the default one, also a list of one column or none.
        if (ExistsProfileValue(kSection, key.constData()))
            if (const auto parsed = parseQuickFinder(columns))
                m_arrQuickFinder = *parsed;
    }
    initMappings();
}

// The quick-finder list is written whatever the flags are, but restore reads it back only when
// kSearchAllShown is not set.
void CMessageGridHeaderInfo::save() const
{
    const QByteArray name = m_strRegName.toUtf8();
    WriteProfileBinary(kSection, name.constData(), storedTable());
    WriteProfileInt32(kSection, keyOf(m_strRegName, "-Flags").constData(), int32_t(m_nFlags));
    WriteProfileInt32(kSection, keyOf(m_strRegName, "-Sort").constData(), m_nSortItem);
    WriteProfileBinary(kSection, keyOf(m_strRegName, "-QuickFinder").constData(), storedQuickFinder());
}

// Rebuilds the list from nothing, so repeated calls do not pile up fields. kStatusBlock is always
// first and kClosingFields always last, with 0 as the final entry; a new field belongs between
// them.
void CMessageGridHeaderInfo::initMappings()
{
    m_arrFieldIDs.clear();
    m_arrFieldIDs.push_back(kStatusBlock);
    for (const Item& item : m_pInfoItem) {
        // A hidden column still contributes its field when its row carries kRequestedWhileHidden.
        if (item.position == -1 && !(item.flags & Item::kRequestedWhileHidden))
            continue;
        const int32_t s = item.subItem;
        // The mapping has 63 rows, so 62 is the highest column that may index it. Columns 70 and
        // 71 have their fields given here; others above 62 add none.
        if (s > int32_t(kFieldMappingRows) - 1) {
            if (s == 70)
                m_arrFieldIDs.push_back(0x240F0200);
            else if (s == 71)
                m_arrFieldIDs.push_back(0x240F3A00);
            continue;
        }
        // Must come before the cast to size_t below, which would turn -1 into a huge index.
        if (s < 0)
            continue;
        // The column number is used directly as the row index, so row s of _FieldMapping has to
        // describe column s.
        const FieldMappingRow& mapping = _FieldMapping[size_t(s)];
        if (mapping.field != -1) {
            if (!(item.flags & Item::kFieldNotRequested))
                m_arrFieldIDs.push_back(uint32_t(mapping.field));
            // These companion fields go with columns 7 and 5 even when kFieldNotRequested
            // suppresses the column's own field, but not when the mapping has no field at all.
            if (s == 7)
                m_arrFieldIDs.push_back(0x240F3700);
            else if (s == 5)
                m_arrFieldIDs.push_back(0x240F3800);
        }
    }
    if (m_strRegName == QLatin1String("CV26-JOB")) {
        m_arrFieldIDs.push_back(0x181D0068);
        m_arrFieldIDs.push_back(0x201F000C);
    }
    m_arrFieldIDs.insert(m_arrFieldIDs.end(), std::begin(kClosingFields), std::end(kClosingFields));
}

// With both bits cleared, the first click sets kDescendingMark (0x1), the second swaps it for
// kAscending (0x2), and the third swaps back. The comparators read a clear 0x2 as A to Z, so a new
// column starts with A to Z. Other flags, such as kSearchAllShown, are kept.
void CMessageGridHeaderInfo::clickSortColumn(int32_t subItem)
{
    if (subItem != m_nSortItem) {
        m_nSortItem = subItem;
        m_nFlags &= ~(kAscending | kDescendingMark);
    }
    if (m_nFlags & kDescendingMark)
        m_nFlags = (m_nFlags | kAscending) & ~kDescendingMark;
    else
        m_nFlags = (m_nFlags | kDescendingMark) & ~kAscending;
}

bool CMessageGridHeaderInfo::isQuickFinderColumn(uint32_t subItem) const
{
    return std::find(m_arrQuickFinder.begin(), m_arrQuickFinder.end(), subItem) != m_arrQuickFinder.end();
}

void CMessageGridHeaderInfo::toggleQuickFinder(uint32_t subItem)
{
    if (isQuickFinderColumn(subItem))
        removeQuickFinder(subItem);
    else
        m_arrQuickFinder.push_back(subItem);
}

void CMessageGridHeaderInfo::setQuickFinder(uint32_t subItem)
{
    if (!isQuickFinderColumn(subItem))
        m_arrQuickFinder.push_back(subItem);
}

// Erases the first match only. toggleQuickFinder and setQuickFinder add no duplicates, but a list
// from setArrQuickFinder or the preferences is taken as it comes.
void CMessageGridHeaderInfo::removeQuickFinder(uint32_t subItem)
{
    const auto it = std::find(m_arrQuickFinder.begin(), m_arrQuickFinder.end(), subItem);
    if (it != m_arrQuickFinder.end())
        m_arrQuickFinder.erase(it);
}

// Gives the resource key, such as IDS_SUBJECT for column 1 of the in-box, not a translated title.
QString CMessageGridHeaderInfo::getHeaderText(int32_t subItem) const
{
    const Item* row = rowForSubItem(subItem);
    return row ? QString::fromLatin1(row->headerKey) : QString();
}

const CMessageGridHeaderInfoItem* CMessageGridHeaderInfo::rowForSubItem(int32_t subItem) const
{
    for (const Item& item : m_pInfoItem) {
        // Without this stop, asking for column -1, the initial sort column, would return the
        // closing row of the task table.
        if (item.isTerminator())
            break;
        if (item.subItem == subItem)
            return &item;
    }
    return nullptr;
}

CMessageGridHeaderInfoItem* CMessageGridHeaderInfo::rowForSubItem(int32_t subItem)
{
    // as_const selects the const overload; without it the method would call itself forever.
    // Casting const away is allowed because this object is not const.
    return const_cast<Item*>(std::as_const(*this).rowForSubItem(subItem));
}

// Drops each row into the slot of its position and then collects the filled slots, which sorts the
// columns and closes gaps in one pass. The pointers refer into m_pInfoItem and last only until
// that vector is reallocated or its set is replaced.
std::vector<const CMessageGridHeaderInfoItem*> CMessageGridHeaderInfo::shownColumns() const
{
    std::array<const Item*, 50> slots{};
    for (const Item& item : m_pInfoItem) {
        // The usual closing row has position 0 and would count as shown, so without this stop it
        // would push the first column out of slot 0.
        if (item.isTerminator())
            break;
        if (item.isShown())
            slots[size_t(item.position)] = &item;
    }
    std::vector<const Item*> shown;
    for (const Item* item : slots)
        if (item)
            shown.push_back(item);
    return shown;
}

// Calling this again destroys the previous sets, so pointers obtained from MessageGridHeaderSet
// before must be fetched anew.
void InitializeMessageGridHeaderInformations()
{
    for (int i = 0; i < HeaderIndex::Count; ++i) {
        sets()[size_t(i)] = std::make_unique<CMessageGridHeaderInfo>(DefaultHeaderTable(i), QString::fromLatin1(kSets[i].name),
                                                                     kSets[i].flags, -1);
        sets()[size_t(i)]->restore();
    }
}

CMessageGridHeaderInfo* MessageGridHeaderSet(int headerIndex)
{
    if (headerIndex < 0 || headerIndex >= HeaderIndex::Count)
        return nullptr;
    // Slot 0 stands for all six, since the initialization fills them together.
    if (!sets()[0])
        InitializeMessageGridHeaderInformations();
    return sets()[size_t(headerIndex)].get();
}

// The result is a copy of the row; its pattern points to a string literal and stays valid.
std::optional<tag_MATCHARCHIVEDISPLAY> MatchArchivePath(const QString& path,
                                                        const std::function<QString(uint32_t special)>& specialPath)
{
    static const tag_MATCHARCHIVEDISPLAY kLayouts[] = {
        {0, -1, 0, "resource\\tvindex", 0, 8},
        {19, -1, 0, nullptr, 0x2000000, 0},
    };
    for (const tag_MATCHARCHIVEDISPLAY& row : kLayouts) {
        if (row.specialArchive == 0 && row.pattern) {
            const QString pattern = QString::fromLatin1(row.pattern);
            // Mode 8 finds the pattern anywhere in the path. Any other mode wants it at the end
            // with something before it, so a path equal to the pattern does not match.
            const bool match = row.addInfo == 8 ? path.contains(pattern, Qt::CaseInsensitive)
                                                : path.size() > pattern.size() && path.endsWith(pattern, Qt::CaseInsensitive);
            if (match)
                return row;
        } else if (specialPath) {
            const QString special = specialPath(row.specialArchive);
            // An empty answer means no match; otherwise an empty path would equal it.
            if (!special.isEmpty() && path.compare(special, Qt::CaseInsensitive) == 0)
                return row;
        }
    }
    return std::nullopt;
}
