// The message list's column sets: their tables, field lists, sort comparators, and their stored
// forms in the preferences (a damaged stored table is ignored).
#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Platform/WireBytes.h"
#include "Toolkit/ProfileHome.h"

#include <gtest/gtest.h>

namespace {

// The order must match HeaderIndex, because freshSet pairs name i with default table i. The names
// are also the keys under which the sets are stored in the preferences.
const char* const kNames[] = {"CV26-ARC", "CV26-IN", "CV26-OUT", "CV26-JOB", "CV26-ADDR", "CV26-TASK"};

// Returns the columns in the order in which shownColumns lists them, so a comparison checks their
// sequence as well as which ones are shown.
std::vector<int32_t> shownSubItems(const CMessageGridHeaderInfo& set)
{
    std::vector<int32_t> out;
    for (const auto* row : set.shownColumns())
        out.push_back(row->subItem);
    return out;
}

// Starts from the default table. Stored preferences play no part until a test calls restore().
CMessageGridHeaderInfo freshSet(int index, uint32_t flags = 0)
{
    return CMessageGridHeaderInfo(DefaultHeaderTable(index), QString::fromLatin1(kNames[index]), flags, -1);
}

}  // namespace

TEST(ColumnSets, TablesHaveTheirSizesAndStoredRowLayout)
{
    // Sizes in bytes at 40 bytes a row, the closing row included: 640 is 15 columns and the
    // terminator, 560 is 13 columns and the terminator.
    const uint32_t sizes[] = {640, 720, 640, 640, 1200, 560};
    for (int i = 0; i < HeaderIndex::Count; ++i) {
        SCOPED_TRACE(kNames[i]);
        const CMessageGridHeaderInfo set = freshSet(i);
        EXPECT_EQ(set.infoSize(), sizes[i]);
        EXPECT_EQ(set.storedTable().size(), qsizetype(sizes[i]));
        EXPECT_TRUE(set.infoItem().back().isTerminator());
    }
    // A stored row: every field at its offset, the key's slot empty.
    const CMessageGridHeaderInfo in = freshSet(HeaderIndex::InBox);
    const QByteArray stored = in.storedTable();
    const auto* row5 = reinterpret_cast<const uint8_t*>(stored.constData()) + 5 * 40;  // "IDS_FROM_ADDRESS"
    EXPECT_EQ(wire::i32(row5, 0), 5);
    // Offset 4 holds the position, where -1 means that the column is hidden. Offset 20 is the
    // width and offset 24 the column number; the tests with damaged tables overwrite these same
    // offsets.
    EXPECT_EQ(wire::i32(row5, 4), -1);
    EXPECT_EQ(wire::u32(row5, 8), 0u);
    EXPECT_EQ(wire::i32(row5, 20), 160);
    EXPECT_EQ(wire::i32(row5, 24), 70);
    EXPECT_EQ(wire::u32(row5, 28), 0x7FFFFFFFu);
    EXPECT_EQ(wire::u32(row5, 32), 1u);
    const CMessageGridHeaderInfo task = freshSet(HeaderIndex::Tasks);
    const QByteArray taskStored = task.storedTable();
    // 560 bytes are 14 rows, so the terminator is row 13. Position and column number are both -1
    // there and the field has all bits set.
    const auto* terminator = reinterpret_cast<const uint8_t*>(taskStored.constData()) + 13 * 40;
    EXPECT_EQ(wire::i32(terminator, 4), -1);
    EXPECT_EQ(wire::i32(terminator, 24), -1);
    EXPECT_EQ(wire::u32(terminator, 28), 0xFFFFFFFFu);
    EXPECT_EQ(wire::u32(terminator, 32), 1u);
}

TEST(ColumnSets, FirstStartOfTheInBox)
{
    // Has to exist before the sets are initialised, since that step reads the stored settings.
    // Nothing is stored here, so the defaults show.
    ProfileHome home;
    InitializeMessageGridHeaderInformations();
    const CMessageGridHeaderInfo& in = *MessageGridHeaderSet(HeaderIndex::InBox);
    // Marking, icon, attachments, viewed, from, subject, date, status, port, volume, spam status.
    EXPECT_EQ(shownSubItems(in), (std::vector<int32_t>{2, 0, 101, 100, 7, 1, 4, 6, 10, 11, 50}));
    EXPECT_EQ(in.sortItem(), -1);
    EXPECT_EQ(in.arrQuickFinder(), (std::vector<uint32_t>{1, 7, 5}));
    // The closing 0 is an element of the vector, so this list has nine fields for eleven shown
    // columns: columns and fields do not pair up one to one.
    EXPECT_EQ(in.fieldIDs(), (std::vector<uint32_t>{0x2C140000, 0x10030000, 0x240F3700, 0x10010000, 0x100C0000,
                                                    0x10050000, 0x100B0000, 0x181D0068, 0x1C1E002F, 0}));
    const CMessageGridHeaderInfo& job = *MessageGridHeaderSet(HeaderIndex::JobList);
    EXPECT_EQ(job.fieldIDs(), (std::vector<uint32_t>{0x2C140000, 0x10020000, 0x240F3800, 0x10010000, 0x100C0000,
                                                     0x10030000, 0x240F3700, 0x10050000, 0x100B0000, 0x10060000,
                                                     0x181D0068, 0x201F000C, 0x1C1E002F, 0}));
}

TEST(ColumnSets, TheAddressSetSearchesEveryShownSearchableColumn)
{
    ProfileHome home;
    // Stores a list with the single column 1 as a little-endian 32-bit number. The length is given
    // because the bytes contain zeros. The set must ignore this list, since its flag makes every
    // shown searchable column count.
    WriteProfileBinary("Settings", "CV26-ADDR-QuickFinder", QByteArray("\x01\x00\x00\x00", 4));
    InitializeMessageGridHeaderInformations();
    const CMessageGridHeaderInfo& addr = *MessageGridHeaderSet(HeaderIndex::Addresses);
    EXPECT_TRUE(addr.flags() & CMessageGridHeaderInfo::kSearchAllShown);
    std::vector<uint32_t> expected = {1, 24, 25, 26, 3};
    // Adds 12 and 28 to 44. Columns 24 to 26 already stand near the front, and the order is
    // compared too; in all 23 columns are expected.
    for (uint32_t s = 12; s <= 44; ++s)
        if (s == 12 || s >= 28)
            expected.push_back(s);
    EXPECT_EQ(addr.arrQuickFinder(), expected);
}

TEST(ColumnSets, SurviveSaveAndRestore)
{
    ProfileHome home;
    for (int i = 0; i < HeaderIndex::Count; ++i) {
        SCOPED_TRACE(kNames[i]);
        CMessageGridHeaderInfo set = freshSet(i);
        // A reference into the set, so the edits below change the set itself and are saved with
        // it.
        auto& rows = set.infoItem();
        // Hides the column but gives it a new width as well: the width of a hidden column must
        // survive too.
        rows[5].position = -1;
        rows[5].width = 333;
        // Position 40 is higher than the row count of any set, at most 30, and still no damage:
        // the table must come back as saved. Position 50 is refused in the test of damaged tables.
        rows[6].position = 40;
        rows[6].alignment = 2;
        set.setSortItem(rows[6].subItem);
        // Added to the flags already there, because assigning kAscending alone would drop the
        // others.
        set.setFlags(set.flags() | CMessageGridHeaderInfo::kAscending);
        set.setArrQuickFinder({7});
        set.save();
        // Begins with the defaults again, so the changed values can only come from what save()
        // stored.
        CMessageGridHeaderInfo restored = freshSet(i);
        restored.restore();
        EXPECT_EQ(restored.storedTable(), set.storedTable());
        EXPECT_EQ(restored.sortItem(), rows[6].subItem);
        EXPECT_TRUE(restored.sortAscending());
        // One stored column replaces the default list; it is not added to it.
        EXPECT_EQ(restored.arrQuickFinder(), std::vector<uint32_t>{7});
        EXPECT_NE(std::find(restored.fieldIDs().begin(), restored.fieldIDs().end(), 0x1C1E002Fu), restored.fieldIDs().end());
    }
    // A list emptied by the user stays empty.
    CMessageGridHeaderInfo empty = freshSet(HeaderIndex::Archives);
    // Storing nothing and storing an empty list are different things: without a stored list the
    // set would show its default columns 1, 7 and 5 again.
    empty.setArrQuickFinder({});
    empty.save();
    CMessageGridHeaderInfo restored = freshSet(HeaderIndex::Archives);
    restored.restore();
    EXPECT_TRUE(restored.arrQuickFinder().empty());
}

TEST(ColumnSets, DamagedStoredTablesAreIgnored)
{
    // The expected result of every case: one bad value rejects the whole stored table, not just
    // its row.
    const QByteArray good = freshSet(HeaderIndex::Archives).storedTable();
    // The copy is changed and good stays as it is. One 32-bit field is overwritten; row 4 with
    // offset 24, for example, is the field at byte 184.
    const auto patched = [&](size_t row, size_t offset, uint32_t value) {
        QByteArray b = good;
        wire::put32(reinterpret_cast<uint8_t*>(b.data()), row * 40 + offset, value);
        return b;
    };
    // The size must match exactly, one byte too many is enough to refuse. The negative position is
    // -2 because -1 is valid and hides a column. The width 0x80000000 is negative when read as a
    // signed number.
    const struct
    {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"one row short", good.left(good.size() - 40)},
        {"one byte long", good + QByteArray(1, '\0')},
        {"another column", patched(4, 24, 99)},
        {"a position past the last", patched(4, 4, 50)},
        {"a negative position", patched(4, 4, uint32_t(-2))},
        {"a width out of range", patched(4, 20, 0x80000000u)},
        {"an unknown alignment", patched(4, 12, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new profile for each case, so that no table stored by an earlier case is read.
        ProfileHome home;
        WriteProfileBinary("Settings", "CV26-ARC", c.stored);
        CMessageGridHeaderInfo set = freshSet(HeaderIndex::Archives);
        set.restore();
        EXPECT_EQ(set.storedTable(), good);
    }
    // A stored quick-finder list that is no whole number of columns is ignored too.
    EXPECT_FALSE(CMessageGridHeaderInfo::parseQuickFinder(QByteArray(5, '\1')));
}

TEST(ColumnSets, ColumnsOfFields)
{
    // An unknown field gives -1. That includes 0xFFFFFFFF, the field value in the terminator row,
    // which must not be taken for a column.
    const struct
    {
        uint32_t field;
        int32_t subItem;
    } cases[] = {{0x0C160000, 17}, {0x0C170000, 19}, {0x10010000, 1}, {0x240F0200, 70},
                 {0x240F3A00, 71}, {0x181D0068, 50}, {0x12345678, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(SubItemFromGSRI(c.field), c.subItem);
    }
    // A column may have no comparator, so callers have to check for null before they sort.
    EXPECT_EQ(GetCompareFunction(49), nullptr);
    EXPECT_EQ(GetCompareFunction(999), nullptr);
    EXPECT_EQ(GetCompareFunction(1), &cmpTextFunc);
    EXPECT_EQ(GetCompareFunction(0), &cmpTypeFunc);
    EXPECT_EQ(GetCompareFunction(101), &cmpAttachmentsFunc);
    EXPECT_EQ(GetCompareFunction(100), &cmpViewedFunc);
}

TEST(ColumnSets, ComparatorsByColumnAndDirection)
{
    // For each column a row that comes first when not ascending ("A to Z", "earlier first").
    const auto row = [](auto set) {
        CMessageGridItemData d;
        set(d);
        return d;
    };
    // "apple" before "Banana" needs a comparison that ignores case, and "9 kB" before "10 kB" one
    // by number, since as plain text the 1 would come first. Type and marking run the other way
    // round, with the larger number first. The due column sorts by the stop time, like the stop
    // date.
    const struct
    {
        const char* name;
        int32_t column;
        CMessageGridItemData first;
        CMessageGridItemData second;
    } cases[] = {
        {"text", 1, row([](auto& d) { d.setText(1, QStringLiteral("apple")); }),
         row([](auto& d) { d.setText(1, QStringLiteral("Banana")); })},
        {"text value", 9, row([](auto& d) { d.setText(9, QStringLiteral("9 kB")); }),
         row([](auto& d) { d.setText(9, QStringLiteral("10 kB")); })},
        {"duration", 13, row([](auto& d) { d.m_wDuration = 5; }), row([](auto& d) { d.m_wDuration = 50; })},
        {"status date", 4, row([](auto& d) { d.m_tStatusTime = 100; }), row([](auto& d) { d.m_tStatusTime = 200; })},
        {"start date", 16, row([](auto& d) { d.m_tStartTime = 100; }), row([](auto& d) { d.m_tStartTime = 200; })},
        {"stop date", 46, row([](auto& d) { d.m_tStopTime = 100; }), row([](auto& d) { d.m_tStopTime = 200; })},
        {"due", 20, row([](auto& d) { d.m_tStopTime = 100; }), row([](auto& d) { d.m_tStopTime = 200; })},
        {"completed", 21, row([](auto& d) { d.m_Task.setPercentCompleted(10); }),
         row([](auto& d) { d.m_Task.setPercentCompleted(90); })},
        {"check box", 18, row([](auto& d) { d.m_Task.setStatus(1); }), row([](auto& d) { d.m_Task.setStatus(2); })},
        {"attachments", 101, row([](auto&) {}), row([](auto& d) { d.m_SROptions = 0x100; })},
        {"type", 0, row([](auto& d) { d.m_IconNo = 100; }), row([](auto& d) { d.m_IconNo = 10; })},
        {"marking", 2, row([](auto& d) { d.m_SymNumber = 9; }), row([](auto& d) { d.m_SymNumber = 1; })},
        {"viewed", 100, row([](auto& d) { d.m_SRStatus = 0x100; }), row([](auto& d) { d.m_SRFlagsEx = 0x1000000; })},
        {"viewed, replied before forwarded", 100, row([](auto& d) { d.m_SRFlagsEx = 0x1000000; }),
         row([](auto& d) { d.m_SRFlagsEx = 0x2000000; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CompareFunction compare = GetCompareFunction(c.column);
        ASSERT_NE(compare, nullptr);
        // Only the sign counts. With false the smaller or earlier row comes first and true
        // reverses this, so "ascending" here means the opposite of the usual order.
        EXPECT_LT(compare(c.first, c.second, c.column, false), 0);
        EXPECT_GT(compare(c.second, c.first, c.column, false), 0);
        EXPECT_GT(compare(c.first, c.second, c.column, true), 0);
        // A row compared with itself must give 0, because sorting relies on a consistent order for
        // equal rows.
        EXPECT_EQ(compare(c.first, c.first, c.column, false), 0);
    }
}

TEST(ColumnSets, TitleClicksChooseTheDirection)
{
    CMessageGridHeaderInfo set = freshSet(HeaderIndex::Archives);
    // The first click on a column sorts it not ascending, and each further click on the same
    // column flips the direction. Changing to column 4 does not flip: the direction was false and
    // stays false.
    set.clickSortColumn(1);
    EXPECT_EQ(set.sortItem(), 1);
    EXPECT_FALSE(set.sortAscending());
    set.clickSortColumn(1);
    EXPECT_TRUE(set.sortAscending());
    set.clickSortColumn(1);
    EXPECT_FALSE(set.sortAscending());
    set.clickSortColumn(4);
    EXPECT_EQ(set.sortItem(), 4);
    EXPECT_FALSE(set.sortAscending());
}

TEST(ColumnSets, QuickFinderColumns)
{
    CMessageGridHeaderInfo set = freshSet(HeaderIndex::Archives);
    // The default list is 1, 7, 5, so the first toggle removes column 7. The second adds it again,
    // now at the end.
    set.toggleQuickFinder(7);
    EXPECT_EQ(set.arrQuickFinder(), (std::vector<uint32_t>{1, 5}));
    set.toggleQuickFinder(7);
    // Column 7 is already in the list at this point; setting it again must not enter it twice.
    set.setQuickFinder(7);
    EXPECT_EQ(set.arrQuickFinder(), (std::vector<uint32_t>{1, 5, 7}));
    set.removeQuickFinder(1);
    EXPECT_FALSE(set.isQuickFinderColumn(1));
    EXPECT_EQ(set.getHeaderText(7), QStringLiteral("IDS_FROM"));
    // A column number that the set does not have gives an empty text.
    EXPECT_EQ(set.getHeaderText(77), QString());
}

TEST(ColumnSets, LayoutsByArchivePath)
{
    const QString spam = QStringLiteral("\\\\S\\QORVEL\\archive\\user\\00000001\\system\\spam");
    // Plays the lookup of special folders by number: only number 19 has a path here.
    const auto special = [&](uint32_t n) { return n == 19 ? spam : QString(); };
    // Upper and lower case do not matter in the comparison, and a folder below TVIndex still gets
    // the layout.
    const auto tv = MatchArchivePath(QStringLiteral("\\\\S\\qorvel\\ARCHIVE\\Resource\\TVIndex\\20240101"), special);
    // Stops the test if there is no match, since the next line reads through the result.
    ASSERT_TRUE(tv);
    EXPECT_EQ(tv->addInfo, 8u);
    const auto spamLayout = MatchArchivePath(spam.toUpper(), special);
    ASSERT_TRUE(spamLayout);
    EXPECT_EQ(spamLayout->archiveFlags, 0x2000000u);
    // A special folder matches only with its whole path, so its subfolder gets no layout, unlike
    // the one below TVIndex. A path that ends at "resource" has none either.
    EXPECT_FALSE(MatchArchivePath(spam + QStringLiteral("\\sub"), special));
    EXPECT_FALSE(MatchArchivePath(QStringLiteral("\\\\S\\qorvel\\archive\\resource"), special));
}
