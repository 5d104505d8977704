/*
 * Supplies archive list loads with their server calls: it resolves a session, then passes on the
 * archive's path with a record type and a position. The read, write and row-information methods
 * begin with session() and answer false or 0 when there is none. checkAccess() does the same after
 * letting the job list through.
 */
#include "Client/ArchiveDescriptor.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "QVAPI/foundation/Foundation.h"

namespace {
constexpr uint32_t kRightsMask = 0x2000000;
constexpr uint32_t kDeleteRight = 0x10;
constexpr uint32_t kChangeRight = 0x80;
constexpr uint16_t kProtectedFolder = 0x8000;
constexpr uint32_t kNoChanges = 0x8000000;
}  // namespace

CArchiveDescriptor CArchiveDescriptor::fromArchiveData(const CArchiveTreeCtrlData& data, int32_t type, CAccount* session)
{
    CArchiveDescriptor d;
    d.strArchivePath = data.archivePath();
    d.saType = type;
    d.account = session;
    return d;
}

CAccount* CArchiveDescriptor::session() const
{
    // The QPointer becomes null when the session object is destroyed, and the cast gives null for
    // an object of another class; both cases fall through to the current account.
    if (CAccount* own = qobject_cast<CAccount*>(account.data()))
        return own;
    return GetCurrentAccount();
}

uint16_t CArchiveDescriptor::getShowRecInfo(uint32_t position, std::span<uint8_t, 2048> buffer,
                                            std::span<const uint32_t> fields) const
{
    CAccount* s = session();
    if (!s)
        return 0;
    CUIntArray ids;
    for (const uint32_t f : fields)
        ids.addObject(f);
    return s->records().getShowRecInfo(buffer, strArchivePath, uint32_t(saType), &position, 1, ids, ids.count());
}

bool CArchiveDescriptor::loadSendRec(TSendRec& record, int32_t position) const
{
    CAccount* s = session();
    if (!s || !s->records().getNewSysRecAbsolute(strArchivePath, uint32_t(saType), position, record.bytes(), uint32_t(TSendRec::kSize)))
        return false;
    // Set after the read, which fills the record's bytes and would overwrite a number set earlier.
    record.setRecno(uint32_t(position));
    return true;
}

bool CArchiveDescriptor::setSendRec(int32_t position, TSendRec& record) const
{
    CAccount* s = session();
    return s && s->records().setSysRecAbsolute(strArchivePath, uint32_t(kItemType), position, record.bytes(), uint32_t(TSendRec::kSize)) > 0;
}

bool CArchiveDescriptor::checkAccess(uint32_t rights) const
{
    if (saType == kJobType)
        return true;
    CAccount* s = session();
    if (!s)
        return false;
    // The comparison demands all asked bits, where a test for nonzero would accept one of them:
    // asking 0x90 with 0x10 held gives 0x10 and is refused.
    if ((s->files().getEffectiveRights(strArchivePath, kRightsMask) & rights) != rights)
        return false;
    // Deleting and changing depend on the archive's own entry as well, so this second lookup is
    // made for those two rights alone.
    if (rights & (kDeleteRight | kChangeRight)) {
        TSendRec own;
        if (s->records().getArchiveEntryIndex(strArchivePath, &own) < 0)
            return false;
        if ((rights & kDeleteRight) && (own.Status() & kProtectedFolder))
            return false;
        if ((rights & kChangeRight) && (own.FlagsEx() & kNoChanges))
            return false;
    }
    return true;
}
