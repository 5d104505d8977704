#pragma once
// One row of the archive tree: its node data (none for a separator), the name it shows, its icons,
// whether it offers a disclosure triangle, and its children while it is expanded. Rows own their
// children; a child knows its parent without owning it.
#include "Common/ArchiveIconDesc.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CArchiveTreeItem
{
public:
    static constexpr int kNodeRow = 0;
    static constexpr int kSeparatorRow = 1;
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;

    CArchiveTreeItem() = default;
    explicit CArchiveTreeItem(std::shared_ptr<CArchiveTreeCtrlData> data) : m_ArchiveData(std::move(data)) {}
    static std::shared_ptr<CArchiveTreeItem> initSeparatorItem();

    const std::shared_ptr<CArchiveTreeCtrlData>& archiveData() const { return m_ArchiveData; }
    void setArchiveData(std::shared_ptr<CArchiveTreeCtrlData> data) { m_ArchiveData = std::move(data); }
    CArchiveTreeItem* parentItem() const { return m_ParentItem; }
    void setParentItem(CArchiveTreeItem* parent) { m_ParentItem = parent; }
    const QString& showName() const { return m_strShowName; }
    void setShowName(const QString& name) { m_strShowName = name; }
    bool isExpandable() const { return m_Expandable; }
    void setIsExpandable(bool on) { m_Expandable = on; }
    int itemType() const { return m_ItemType; }
    void setItemType(int type) { m_ItemType = type; }
    bool isExpanded() const { return mExpanded; }
    void setExpanded() { mExpanded = true; }
    void setCollapsed() { mExpanded = false; }

    const t_archiveIconDesc& getArchiveIconDesc1() const { return m_ArchiveIconDesc1; }
    const t_archiveIconDesc& getArchiveIconDesc2() const { return m_ArchiveIconDesc2; }
    void setArchiveIconDesc1(uint32_t index, uint32_t color, uint8_t list);
    void setArchiveIconDesc2(uint32_t index, uint32_t color, uint8_t list);
    void setOverlayed(bool on);

    // Children (the model announces their changes; see CArchiveTreeModel).
    uint32_t childCount() const { return uint32_t(m_arrChildren.size()); }
    CArchiveTreeItem* getChildAtIndex(uint32_t index) const;
    uint32_t getIndexOfChild(const CArchiveTreeItem* child) const;
    const std::vector<std::shared_ptr<CArchiveTreeItem>>& children() const { return m_arrChildren; }
    std::vector<std::shared_ptr<CArchiveTreeItem>>& children() { return m_arrChildren; }

    // Loading the children from the server: whether they are there or on their way, a count of loads
    // (a collapse makes a load on its way stale), and what waits for them.
    bool childrenLoaded = false;
    bool childrenLoading = false;
    int loadTicket = 0;
    std::vector<std::function<void()>> whenLoaded;

private:
    std::shared_ptr<CArchiveTreeCtrlData> m_ArchiveData;
    CArchiveTreeItem* m_ParentItem = nullptr;
    QString m_strShowName;
    bool m_Expandable = false;
    int m_ItemType = kNodeRow;
    std::vector<std::shared_ptr<CArchiveTreeItem>> m_arrChildren;
    t_archiveIconDesc m_ArchiveIconDesc1;
    t_archiveIconDesc m_ArchiveIconDesc2;
    bool mExpanded = false;
};

// Whether the row is one of the tree's roots: the navigator's, the favourites' or the contacts'.
bool IsArchiveTreeRoot(const CArchiveTreeItem* row);
