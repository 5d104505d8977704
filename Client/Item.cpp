/*
 * Answers from the archive descriptor where a row comes from and whether it matches another, and
 * changes its display flags atomically.
 */
#include "Client/Item.h"

void CItem::setDisplayFlags(uint32_t mask, uint32_t bits)
{
    uint32_t old = m_dwDisplayFlags.load();
    // A failed exchange reloads old, so the new value is worked out again from the current flags.
    // Flags 0x81 with mask 0x03 and bits 0x02 become 0x82.
    while (!m_dwDisplayFlags.compare_exchange_weak(old, (old & ~mask) | (bits & mask))) {
    }
}

uint32_t CItem::getSAType() const { return isJob() ? 9 : 34; }

bool CItem::isJob() const { return m_pDescriptor && m_pDescriptor->saType == CArchiveDescriptor::kJobType; }

QString CItem::getArchivePathFromItem() const { return m_pDescriptor ? m_pDescriptor->strArchivePath : QString(); }

bool CItem::isItemEqual(const CItem& other) const
{
    return isItemEqual(other.getArchivePathFromItem(), other.getPosition());
}

bool CItem::isItemEqual(const QString& path, uint32_t position) const
{
    // A row without a descriptor equals nothing, not even itself.
    return m_pDescriptor && position == getPosition() && isArchiveEqual(*m_pDescriptor, path);
}

bool CItem::isArchiveEqual(const CArchiveDescriptor& archive, const QString& path)
{
    if (path.compare(archive.strArchivePath, Qt::CaseInsensitive) == 0)
        return true;
    return path.startsWith(u'.') && archive.saType == CArchiveDescriptor::kJobType;
}

bool CItem::loadSendRec(TSendRec* record) const
{
    if (record)
        record->clear();
    return false;
}
