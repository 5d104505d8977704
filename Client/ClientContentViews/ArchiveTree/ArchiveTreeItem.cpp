/*
 * Fills in a row's icon descriptions and finds its children by index or by pointer, changing the
 * row alone without telling the model.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"

std::shared_ptr<CArchiveTreeItem> CArchiveTreeItem::initSeparatorItem()
{
    auto item = std::make_shared<CArchiveTreeItem>();
    item->setItemType(kSeparatorRow);
    return item;
}

// The overlay mark is left as it is, so icons and mark can be set in either order.
void CArchiveTreeItem::setArchiveIconDesc1(uint32_t index, uint32_t color, uint8_t list)
{
    m_ArchiveIconDesc1.index = index;
    m_ArchiveIconDesc1.color = color;
    m_ArchiveIconDesc1.iconlist = list;
}

void CArchiveTreeItem::setArchiveIconDesc2(uint32_t index, uint32_t color, uint8_t list)
{
    m_ArchiveIconDesc2.index = index;
    m_ArchiveIconDesc2.color = color;
    m_ArchiveIconDesc2.iconlist = list;
}

void CArchiveTreeItem::setOverlayed(bool on)
{
    m_ArchiveIconDesc1.overlay = m_ArchiveIconDesc2.overlay = on ? 1 : 0;
}

CArchiveTreeItem* CArchiveTreeItem::getChildAtIndex(uint32_t index) const
{
    return index < m_arrChildren.size() ? m_arrChildren[index].get() : nullptr;
}

uint32_t CArchiveTreeItem::getIndexOfChild(const CArchiveTreeItem* child) const
{
    // kNotFound is the largest 32-bit signed value, so it stays positive when converted to int.
    if (!child)
        return kNotFound;
    for (size_t i = 0; i < m_arrChildren.size(); ++i)
        if (m_arrChildren[i].get() == child)
            return uint32_t(i);
    return kNotFound;
}

bool IsArchiveTreeRoot(const CArchiveTreeItem* row)
{
    // The conditional makes a temporary shared pointer, which the reference keeps alive to the end
    // of the function. A null row and a separator without data both give false.
    const auto& d = row ? row->archiveData() : nullptr;
    return d && (d->isNavigatorRoot() || d->isFavoritesRoot() || d->isContactsRoot());
}
