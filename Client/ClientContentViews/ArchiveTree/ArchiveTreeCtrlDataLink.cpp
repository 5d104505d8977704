/*
 * Gives a link inside a links archive the path, names, status and flags of that archive, while its
 * own label comes from its row on first request.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"

#include "Client/ClientContentViews/MessageGridItem.h"

CArchiveTreeCtrlDataLink::CArchiveTreeCtrlDataLink(const std::shared_ptr<CArchiveTreeCtrlData>& archive,
                                                   std::shared_ptr<CMessageGridItem> item)
    : m_oItem(std::move(item)), m_pParentArchive(archive)
{
    if (archive) {
        m_strArchivePath = archive->archivePath();
        m_strShowName = archive->showName();
        m_strDisplayName = archive->displayName();
        m_dwFlags = archive->flags() | NodeFlag::NoMenu;
        m_dwStatus = archive->status();
    }
    m_dwAddFlags = 0;
    m_nUnread = 0;
}

const QString& CArchiveTreeCtrlDataLink::strDisplayName() const
{
    // An empty text counts as not yet taken, so a row with an empty subject is asked again on each
    // call.
    if (m_strItemText.isEmpty() && m_oItem)
        m_strItemText = m_oItem->getText(1);
    return m_strItemText;
}
