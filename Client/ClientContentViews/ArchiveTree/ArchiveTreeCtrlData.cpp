/*
 * Keeps what a tree row knows about its folder, user or favourite: path, names, flags and
 * position. setArchivePath translates a server record into these fields, and the queries below
 * answer from them without going back to the record. The displayed name is derived from the show
 * name on first use and cached, so the show name has to be changed through setShowName. The
 * subclasses mark themselves with add flags, by which the tree's commands tell the kinds of rows
 * apart.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"

namespace {

// Extends the sign: the byte 0xFF becomes 0xFFFFFFFF, not 255.
uint32_t signedByte(const TSendRec& r, size_t offset) { return uint32_t(int32_t(int8_t(r.bytes()[offset]))); }

}  // namespace

CArchiveTreeCtrlData CArchiveTreeCtrlData::copyBase() const
{
    CArchiveTreeCtrlData copy;
    copy.m_strArchivePath = m_strArchivePath;
    copy.m_strShowName = m_strShowName;
    copy.m_strDisplayName = m_strDisplayName;
    copy.m_dwStatus = m_dwStatus;
    copy.m_dwFlags = m_dwFlags;
    copy.m_SLArchiveFlags = m_SLArchiveFlags;
    copy.m_dwAddFlags = m_dwAddFlags;
    copy.m_bErrorGroup = m_bErrorGroup;
    copy.m_nPosition = m_nPosition;
    copy.m_nUnread = 0;
    return copy;
}

void CArchiveTreeCtrlData::setShowName(const QString& name)
{
    m_strShowName = name;
    m_strDisplayName.clear();
}

QString CArchiveTreeCtrlData::displayName() const
{
    if (!m_strDisplayName.isEmpty())
        return m_strDisplayName;
    if (m_strShowName.isEmpty() || m_strShowName[0] != u'#')
        return m_strShowName;
    // "#", a run of digits, one separator: the prefix orders the folders but is not shown.
    qsizetype i = 1;
    while (i < m_strShowName.size() && m_strShowName[i] >= u'0' && m_strShowName[i] <= u'9')
        ++i;
    // For "#12 Sales" the loop stops at 3 and the text from 4 on is "Sales". For "#Sales" it stops
    // at 1, there is no separator to skip, and only the "#" goes.
    m_strDisplayName = i == 1 ? m_strShowName.mid(1) : m_strShowName.mid(i + 1);
    return m_strDisplayName;
}

void CArchiveTreeCtrlData::setArchivePath(const QString& path, const TSendRec* record)
{
    // A path that starts with "%" is not taken over and the previous one stays, but the record is
    // still applied.
    if (!(path.startsWith(u'%')))
        m_strArchivePath = path;
    if (!record)
        return;
    m_nSymbolColor = signedByte(*record, 402);
    m_nSymNumber = record->SymNumber();
    m_nPosition = int32_t(record->recno());
    m_dwStatus = record->Status();
    m_bErrorGroup = record->DisplayAs();
    // This assignment drops all earlier flags, so it has to precede the bits added below.
    m_dwFlags = NodeFlag::FromRecord;
    if (record->Options() & 0x1)
        m_dwFlags |= NodeFlag::Shortcut;
    if (record->Status() & 0x2)
        m_dwFlags |= NodeFlag::NoDrop;
    if (record->Status() & 0x40)
        m_dwFlags |= NodeFlag::StatusBit40;
    setBitEx(NodeAddFlag::FlagsExBit1, record->FlagsEx() & 0x1);
}

bool CArchiveTreeCtrlData::isTaskArchive() const
{
    if (m_bErrorGroup == DisplayType::Tasks)
        return true;
    if (m_bErrorGroup != DisplayType::Ordinary)
        return false;
    if (m_dwFlags & NodeFlag::Tasks)
        return true;
    const qsizetype slash = m_strArchivePath.lastIndexOf(u'\\');
    return slash >= 0 && m_strArchivePath.mid(slash).startsWith(QStringLiteral("\\todo"), Qt::CaseInsensitive);
}

bool CArchiveTreeCtrlData::hasSubFolder() const
{
    if (m_bErrorGroup == DisplayType::Links || isBackupArchive() || isBackupSessionRoot())
        return true;
    return m_SLArchiveFlags & 0x2;
}

bool CArchiveTreeCtrlData::hasChildren() const
{
    return m_bErrorGroup == DisplayType::Links || isBackupArchive() || isBackupSessionRoot();
}

// ---- Subclasses ----

CArchiveTreeCtrlAddress::CArchiveTreeCtrlAddress(std::shared_ptr<CApiAddress> address, int32_t position)
    : m_oAddress(std::move(address))
{
    m_nPosition = position;
    m_dwAddFlags = NodeAddFlag::AddressNode | NodeAddFlag::Listed;
}

CArchiveTreeCtrlFavorite::CArchiveTreeCtrlFavorite(std::shared_ptr<CFavoriteTreeEntry> entry) : mFavorite(std::move(entry))
{
    // An entry with add flags leaves the path empty, and a row without a path refuses drops.
    if (mFavorite && mFavorite->addFlags == 0)
        m_strArchivePath = mFavorite->strArchive;
    m_dwAddFlags = NodeAddFlag::FavoriteNode | NodeAddFlag::Listed;
}
