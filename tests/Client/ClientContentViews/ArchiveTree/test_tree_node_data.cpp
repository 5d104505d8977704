// What a node of the archive tree takes from the server's archive directory record, its display
// name and its rights questions.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlDataServer.h"
#include "Client/ClientContentViews/MessageGridItem.h"

#include <gtest/gtest.h>

namespace {

// The fixed values differ from one another, so a node that takes a value from the wrong field
// fails its check: the record number 17 must arrive as the position and 4 as the display type.
// Only status, options and the extended flags change from case to case.
TSendRec directoryRecord(uint16_t status, uint16_t options, uint32_t flagsEx = 0)
{
    TSendRec r;
    r.setStatus(status);
    r.setOptions(options);
    r.setFlagsEx(flagsEx);
    r.setRecno(17);
    r.setDisplayAs(4);
    r.setSymbolColor(0xFE);  // -2
    r.setSymNumber(33);
    r.setAktLine(3);
    return r;
}

}  // namespace

TEST(TreeNodeData, DisplayNamesHideTheOrderPrefix)
{
    // What is cut off is the '#', the digits directly after it and one character behind the
    // digits, be it a blank or a '-'. "#12 Projects" therefore loses four characters. Without
    // digits only the '#' goes: "#Projects" keeps its P, and "# 1" keeps the blank.
    const struct
    {
        const char* show;
        const char* display;
    } cases[] = {{"#12 Projects", "Projects"}, {"#Projects", "Projects"}, {"#", ""},    {"#12", ""},
                 {"#12-", ""},                  {"Projects", "Projects"},  {"", ""},     {"# 1", " 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        CArchiveTreeCtrlData d;
        d.setShowName(QString::fromLatin1(c.show));
        EXPECT_EQ(d.displayName(), QString::fromLatin1(c.display));
    }
    // A second name on the same object, set after the first was read: a display name worked out
    // once and kept would still say "Old".
    CArchiveTreeCtrlData d;
    d.setShowName(QStringLiteral("#1 Old"));
    EXPECT_EQ(d.displayName(), QStringLiteral("Old"));
    d.setShowName(QStringLiteral("#2 New"));
    EXPECT_EQ(d.displayName(), QStringLiteral("New"));
}

TEST(TreeNodeData, FlagsFromTheDirectoryRecord)
{
    // Status, options and extended flags are set one at a time, so each row ties one bit to one
    // node flag. Extended flag 1 lands in the separate addFlags word and must leave the ordinary
    // flags alone.
    const struct
    {
        const char* name;
        TSendRec record;
        uint32_t flags;
        uint32_t addFlags;
    } cases[] = {
        {"plain folder", directoryRecord(0, 0), NodeFlag::FromRecord, 0},
        {"shortcut entry", directoryRecord(0, 0x1), NodeFlag::FromRecord | NodeFlag::Shortcut, 0},
        {"no drop", directoryRecord(0x2, 0), NodeFlag::FromRecord | NodeFlag::NoDrop, 0},
        {"status bit 0x40", directoryRecord(0x40, 0), NodeFlag::FromRecord | NodeFlag::StatusBit40, 0},
        {"extended flag 1", directoryRecord(0, 0, 0x1), NodeFlag::FromRecord, NodeAddFlag::FlagsExBit1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArchiveTreeCtrlData d;
        // None of these flags is expected afterwards. They show that taking over a record replaces
        // the flags instead of adding to them: the plain folder must end with FromRecord alone.
        d.setFlags(NodeFlag::ReadOnly | NodeFlag::SortUp | NodeFlag::InBox);
        d.setArchivePath(QStringLiteral("\\\\S\\Q\\A"), &c.record);
        EXPECT_EQ(d.flags(), c.flags);
        EXPECT_EQ(d.addFlags(), c.addFlags);
        EXPECT_EQ(d.position(), 17);
        EXPECT_EQ(d.getDisplayType(), 4);
        // The record holds the colour as the byte 0xFE, that is -2, and it is widened with its
        // sign to 0xFFFFFFFE. Widening without the sign would give 0xFE.
        EXPECT_EQ(d.symbolColor(), 0xFFFFFFFEu);
        EXPECT_EQ(d.symNumber(), 33u);
        EXPECT_EQ(d.status(), uint32_t(c.record.Status()));
    }
    // A "%" path keeps the path the data had; the record's values are still taken.
    CArchiveTreeCtrlData d;
    // This call passes no record, so there is an old path to keep, and the position 17 checked
    // below can only come from the record of the second call.
    d.setArchivePath(QStringLiteral("\\\\S\\Q\\Old"));
    const TSendRec r = directoryRecord(0, 0);
    d.setArchivePath(QStringLiteral("%whatever"), &r);
    EXPECT_EQ(d.archivePath(), QStringLiteral("\\\\S\\Q\\Old"));
    EXPECT_EQ(d.position(), 17);
    EXPECT_EQ(ArchiveTreeCtrlDataServer::getCaledarColor(d, nullptr), 0u);  // the data's own colour, which the record does not set
}

TEST(TreeNodeData, TaskArchives)
{
    const struct
    {
        const char* path;
        uint8_t type;
        uint32_t flags;
        bool task;
    } cases[] = {
        {"\\\\S\\Q\\user\\ToDo", 0, 0, true},
        {"\\\\S\\Q\\user\\todo-old", 0, 0, true},
        {"\\\\S\\Q\\user\\mytodo", 0, 0, false},
        {"\\\\S\\Q\\user\\ToDo", 6, 0, false},
        {"\\\\S\\Q\\user\\x", 10, 0, true},
        {"\\\\S\\Q\\user\\x", 0, NodeFlag::Tasks, true},
        {"\\\\S\\Q\\user\\x", 4, NodeFlag::Tasks, false},
        {"todo", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CArchiveTreeCtrlData d;
        d.setArchivePath(QString::fromLatin1(c.path));
        d.setDisplayType(c.type);
        d.setFlags(c.flags);
        EXPECT_EQ(d.isTaskArchive(), c.task);
    }
}

TEST(TreeNodeData, RightsTheNodeDecidesAlone)
{
    // A job list says yes to no bits, single bits and all bits alike. The session is null, so the
    // answer has to come from the node itself.
    CArchiveTreeCtrlData jobs;
    jobs.setFlags(NodeFlag::JobList);
    for (const uint32_t mask : {0u, 0x10u, 0x40u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mask);
        EXPECT_TRUE(ArchiveTreeCtrlDataServer::checkArchiveRights(jobs, mask, nullptr));
    }
    CArchiveTreeCtrlData sql;
    sql.setDisplayType(DisplayType::SQLAddresses);
    EXPECT_FALSE(ArchiveTreeCtrlDataServer::checkArchiveRights(sql, 0x10, nullptr));
    EXPECT_TRUE(ArchiveTreeCtrlDataServer::checkArchiveRights(sql, 0x8, nullptr));
    // 0x18 joins the two bits asked for above, 0x10 and 0x8. The combination is refused for this
    // type.
    sql.setDisplayType(DisplayType::SQLOther);
    EXPECT_FALSE(ArchiveTreeCtrlDataServer::checkArchiveRights(sql, 0x18, nullptr));
    // The same node, mask and null session get yes from one function and no from the other, so a
    // caller cannot swap checkArchiveRights for checkArchiveRightsEx.
    CArchiveTreeCtrlData locked;
    locked.setDisplayType(DisplayType::SQLOther);
    locked.setFlagsEx(0x08000000);
    EXPECT_TRUE(ArchiveTreeCtrlDataServer::checkArchiveRights(locked, 0x80, nullptr));
    EXPECT_FALSE(ArchiveTreeCtrlDataServer::checkArchiveRightsEx(locked, 0x80, nullptr));
    // An ordinary folder asks the server; without a session the answer is no.
    CArchiveTreeCtrlData folder;
    // has_value() tells undecided from refused. An optional holding false would also end in a no
    // below, but without the server having any part in it.
    EXPECT_FALSE(ArchiveTreeCtrlDataServer::rightsWithoutServer(folder, 0x40, false).has_value());
    EXPECT_FALSE(ArchiveTreeCtrlDataServer::checkArchiveRights(folder, 0x40, nullptr));
}

TEST(TreeNodeData, SubFoldersAndChildren)
{
    // Bit 0x2 makes hasSubFolder true while hasChildren stays false, so one cannot stand in for
    // the other. A node of type Links says yes to both with no bit set.
    CArchiveTreeCtrlData d;
    EXPECT_FALSE(d.hasSubFolder());
    d.setSLArchiveFlags(0x2);
    EXPECT_TRUE(d.hasSubFolder());
    EXPECT_FALSE(d.hasChildren());
    CArchiveTreeCtrlData links;
    links.setDisplayType(DisplayType::Links);
    EXPECT_TRUE(links.hasSubFolder());
    EXPECT_TRUE(links.hasChildren());
}

TEST(TreeNodeData, CopiesAreOfTheBaseClass)
{
    auto archive = std::make_shared<CArchiveTreeCtrlData>();
    archive->setArchivePath(QStringLiteral("\\\\S\\Q\\Links"));
    archive->setShowName(QStringLiteral("#3 Links"));
    archive->setFlags(NodeFlag::FromRecord);
    auto row = std::make_shared<CMessageGridItem>(std::make_shared<CArchiveDescriptor>(), 4);
    row->setText(1, QStringLiteral("Pelquin web"));
    // The link draws on two sources: path, flags and displayName come from the archive, while
    // strDisplayName is the text in column 1 of the row. NoMenu is added to the flags taken over.
    CArchiveTreeCtrlDataLink link(archive, row);
    link.setUnreadCount(5);
    link.setSymNumber(9);
    EXPECT_TRUE(link.isLinkArchive());
    EXPECT_EQ(link.displayName(), QStringLiteral("Links"));
    EXPECT_EQ(link.strDisplayName(), QStringLiteral("Pelquin web"));
    EXPECT_EQ(link.flags(), NodeFlag::FromRecord | NodeFlag::NoMenu);
    EXPECT_EQ(link.parentArchive(), archive);
    // The copy has the base type and loses what was set on the link: the unread count goes from 5
    // to 0 and the symbol number from 9 to 0xFFFFFFFF. The path stays.
    const CArchiveTreeCtrlData copy = link.copyBase();
    EXPECT_FALSE(copy.isLinkArchive());
    EXPECT_EQ(copy.unreadCount(), 0);
    EXPECT_EQ(copy.symNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(copy.archivePath(), QStringLiteral("\\\\S\\Q\\Links"));

    CArchiveTreeCtrlAddress user(nullptr, -1);
    EXPECT_EQ(user.addFlags(), 0x201000u);
    // The entry is shared and changed in place, so a new favourite is built from it for each
    // check. With addFlags 1 the entry still holds its path, but the node built from it reports
    // none.
    auto favourite = std::make_shared<CFavoriteTreeEntry>();
    favourite->strArchive = QStringLiteral("\\\\S\\Q\\Fav");
    EXPECT_EQ(CArchiveTreeCtrlFavorite(favourite).archivePath(), QStringLiteral("\\\\S\\Q\\Fav"));
    favourite->addFlags = 1;
    EXPECT_EQ(CArchiveTreeCtrlFavorite(favourite).archivePath(), QString());
    EXPECT_EQ(CArchiveTreeCtrlFavorite(favourite).addFlags(), 0x401000u);
}
