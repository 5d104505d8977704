// The rows' calls to the server (blocking; never on the GUI thread while it draws).
#include "Client/ClientContentViews/MessageGridItem.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"

#include <array>

bool CMessageGridItem::loadSingle(std::span<const uint32_t> fields, const RowFillContext& settings)
{
    const auto& d = descriptor();
    // Without a request the answer is whether the row is loaded already: true for a loaded row,
    // false for position -1, no descriptor or the never-loaded type.
    if (m_nPos == uint32_t(-1) || !d || isLoaded() || d->saType == CArchiveDescriptor::kNeverLoaded)
        return isLoaded();
    std::array<uint8_t, RowInfo::kBufferSize> buffer{};
    if (d->getShowRecInfo(m_nPos, buffer, fields) == 0)
        return false;
    RowInfo::Cursor cursor = RowInfo::Cursor::overReply(buffer);
    return initialize(fields, cursor, settings);
}

bool CMessageGridItem::loadSendRec(TSendRec* record) const
{
    if (!record)
        return false;
    // A record the row already holds answers without a server call.
    if (m_knownRecord) {
        *record = *m_knownRecord;
        return true;
    }
    record->clear();
    // A row without a number yields an empty record and still counts as success.
    if (m_nPos == uint32_t(-1))
        return true;
    bool ok = false;
    if (const auto& d = descriptor()) {
        ok = d->loadSendRec(*record, int32_t(m_nPos));
    } else if (CAccount* s = GetCurrentAccount()) {
        ok = s->records().getNewSysRecAbsolute(QString(), CArchiveDescriptor::kItemType, int32_t(m_nPos), record->bytes(),
                                     uint32_t(TSendRec::kSize));
    }
    // The number is set after a failed read too, so a caller must go by the result and not by the
    // record's number.
    record->setRecno(m_nPos);
    return ok;
}

void CMessageGridItem::setSysStatus(uint32_t andMask, uint32_t orMask)
{
    const auto& d = descriptor();
    // Works without a descriptor too, on the current account; without any account nothing is sent,
    // and the caller is not told.
    if (CAccount* s = d ? d->session() : GetCurrentAccount())
        s->records().setSysStatus(getArchivePathFromItem(), CArchiveDescriptor::kItemType, int32_t(m_nPos), andMask, orMask);
}

