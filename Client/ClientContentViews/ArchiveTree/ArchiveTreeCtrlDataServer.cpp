/*
 * Answers what a node's own fields may not settle: a shortcut's target values, its calendar colour
 * and the user's rights. Both rights checks ask rightsWithoutServer first and turn to the
 * account's files only when it gives no decision. Results are not kept here, so a repeated
 * question costs another request; checkFlags alone writes into the node.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlDataServer.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"

namespace {

constexpr uint32_t kTargetRecordType = 41;
constexpr uint32_t kRightsMask = 0x2000000;
constexpr int32_t kLookUpArchive = 3;
constexpr uint32_t kDeleteRight = 0x10;
constexpr uint32_t kChangeRight = 0x80;
constexpr uint32_t kNoChangesEx = 0x08000000;

// Widens the byte with its sign: 0x05 gives 5, but 0xFF gives 0xFFFFFFFF and not 255.
uint32_t signedByte(const TSendRec& r, size_t offset) { return uint32_t(int32_t(int8_t(r.bytes()[offset]))); }

}  // namespace

namespace ArchiveTreeCtrlDataServer {

void checkFlags(CArchiveTreeCtrlData& data, CAccount& session)
{
    TSendRec target;
    if (!session.records().getNewSysRecAbsolute(data.archivePath(), kTargetRecordType, 0, target.bytes(), uint32_t(TSendRec::kSize)))
        return;
    // With no bits to set, this only clears the two flags, which are not taken from the target.
    // The setBit calls below set or clear, so a repeated read also removes a flag the target has
    // lost.
    data.setFlags(0, NodeFlag::ReadOnly | NodeFlag::SortUp);
    data.setBit(NodeFlag::NoDrop, target.Status() & 0x2);
    data.setBit(NodeFlag::StatusBit40, target.Status() & 0x40);
    data.setSymbolColor(signedByte(target, 402));
    data.setDisplayType(target.DisplayAs());
}

uint32_t getCaledarColor(const CArchiveTreeCtrlData& data, CAccount* session)
{
    if (!data.isShortcut())
        return data.calendarColor();
    if (!session)
        return 0;
    // The record is read by its position in the directory, so the path has to be looked up first.
    const std::optional<int32_t> position = session->records().Directory(kLookUpArchive, data.archivePath(), 0, 0);
    if (!position || *position < 0)
        return 0;
    TSendRec record;  // zero: a failed read gives no colour
    if (!session->records().getArchiveRecord(data.archivePath(), *position, &record))
        return 0;
    return signedByte(record, 44);
}

// The order matters: the job list grants everything before the other tests are reached. On an SQL
// archive a mask is refused as a whole when it contains the delete right, so 0x80 is granted but
// 0x90 is not.
std::optional<bool> rightsWithoutServer(const CArchiveTreeCtrlData& data, uint32_t mask, bool extended)
{
    if (data.flags() & NodeFlag::JobList)
        return true;
    if (extended && (data.flagsEx() & kNoChangesEx) && (mask & kChangeRight))
        return false;
    if (data.getDisplayType() == DisplayType::SQLAddresses || data.getDisplayType() == DisplayType::SQLOther)
        return !(mask & kDeleteRight);
    return std::nullopt;
}

bool checkArchiveRights(const CArchiveTreeCtrlData& data, uint32_t mask, CAccount* session)
{
    if (const auto decided = rightsWithoutServer(data, mask, false))
        return *decided;
    // One matching bit is enough: a mask of 0x90 passes when only 0x80 is held. Without an account
    // the answer is no.
    return session && (session->files().getEffectiveRights(data.archivePath(), kRightsMask) & mask);
}

bool checkArchiveRightsEx(const CArchiveTreeCtrlData& data, uint32_t mask, CAccount* session)
{
    if (const auto decided = rightsWithoutServer(data, mask, true))
        return *decided;
    return session && (session->files().getEffectiveRights(data.archivePath(), kRightsMask) & mask);
}

}  // namespace ArchiveTreeCtrlDataServer
