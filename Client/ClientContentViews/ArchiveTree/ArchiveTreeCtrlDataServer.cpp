// What node data asks of the server (blocking; on the tree's loader, not while the GUI thread draws).
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"

namespace {

constexpr uint32_t kTargetRecordType = 41;
constexpr uint32_t kRightsMask = 0x2000000;
constexpr int32_t kLookUpArchive = 3;

uint32_t signedByte(const TSendRec& r, size_t offset) { return uint32_t(int32_t(int8_t(r.bytes()[offset]))); }

}  // namespace

void CArchiveTreeCtrlData::checkFlags(CAccount& session)
{
    TSendRec target;
    if (!session.records().getNewSysRecAbsolute(m_strArchivePath, kTargetRecordType, 0, target.bytes(), uint32_t(TSendRec::kSize)))
        return;
    m_dwFlags &= ~(NodeFlag::ReadOnly | NodeFlag::SortUp);
    setBit(NodeFlag::NoDrop, target.Status() & 0x2);
    setBit(NodeFlag::StatusBit40, target.Status() & 0x40);
    m_nSymbolColor = signedByte(target, 402);
    m_bErrorGroup = target.DisplayAs();
}

uint32_t CArchiveTreeCtrlData::getCaledarColor(CAccount* session) const
{
    if (!isShortcut())
        return m_bAktLine;
    if (!session)
        return 0;
    const std::optional<int32_t> position = session->records().Directory(kLookUpArchive, m_strArchivePath, 0, 0);
    if (!position || *position < 0)
        return 0;
    TSendRec record;  // zero: a failed read gives no colour
    if (!session->records().getArchiveRecord(m_strArchivePath, *position, &record))
        return 0;
    return signedByte(record, 44);
}

bool CArchiveTreeCtrlData::checkArchiveRights(uint32_t mask, CAccount* session) const
{
    if (const auto decided = rightsWithoutServer(mask, false))
        return *decided;
    return session && (session->files().getEffectiveRights(m_strArchivePath, kRightsMask) & mask);
}

bool CArchiveTreeCtrlData::checkArchiveRightsEx(uint32_t mask, CAccount* session) const
{
    if (const auto decided = rightsWithoutServer(mask, true))
        return *decided;
    return session && (session->files().getEffectiveRights(m_strArchivePath, kRightsMask) & mask);
}

