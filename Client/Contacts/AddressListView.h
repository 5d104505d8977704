#pragma once
// The two lists of the address book dialog: entries, users and folders on the left, the chosen
// recipients on the right. An entry with several usable addresses can be unfolded into one indented
// row per address (a click into the triangle at the row's right edge); rows that come back from the
// recipient list merge with the entry they belong to. The quick finder narrows the list to the rows
// whose text holds the typed text and keeps the ".." row; a list filled anew forgets the filter.
//
// A click (on mouse up) or an arrow key tells the owner (itemClickedInTable); a double click sends
// the list's double action (doubleAction).
#include "Client/Contacts/AddressListItem.h"
#include "Client/CustomControls/BaseTableView.h"

#include <QList>

class CAccount;
class CApiBaseAddressBook;
class CSessionWorker;

Q_DECLARE_METATYPE(AddressListItemPtr)

class CAddressListView : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("addr:name");
    static constexpr int kColumnWidth = 328;
    // The unfold triangle takes this much of a row's right edge; address rows are indented this far.
    static constexpr int kTriangleWidth = 20;
    static constexpr int kAddressIndent = 10;

    explicit CAddressListView(QWidget* parent = nullptr);

    int32_t selectionType() const { return m_selType; }
    void setSelectionType(int32_t type) { m_selType = type; }
    // The session whose worker reads the addresses of an entry that unfolds (the process's own when
    // none is set).
    void setSession(CAccount* session);

    using CBaseTableView::addItem;
    // Appends every entry of the book (kind 2); nothing for null.
    void addEntriesFromAddressbook(const CApiBaseAddressBook* book);
    // Makes a row of an address or user: an entry (kind 2) without a usable address for the list's
    // selection type is left out. With `merge` the row merges with the row of its entry.
    void addItem(const CApiAddressElement& object, uint32_t kind = ADDRROW_ENTRY, uint32_t mark = ADDRMARK_NONE,
                 bool merge = false);
    // A row of this list from a row of the other list (the state of an unfolded entry is not taken).
    void addAddressItem(const CAddressListItem& other, uint32_t mark, bool merge);
    // A folder row (kind 1) or the parent-folder row ".." (kind 3), appended.
    void addArchiveItem(const std::shared_ptr<class CApiArchive>& archive, uint32_t mark, uint32_t kind);
    // Appends the row, merging it with the row of its entry (see the rules in the source).
    void addItemWithCheck(const AddressListItemPtr& row);
    // Removes one row and repairs the unfold state of its neighbours.
    void removeItemAtIndex(uint32_t index) override;
    // Removes the rows without repairing anything.
    void removeRows(const IndexSet& indexes);
    // Empties the list and forgets the quick finder's saved rows.
    void clearList();

    AddressListItemPtr rowAt(uint32_t index) const;
    QList<AddressListItemPtr> rows() const;
    // Sorts: the ".." row first, then folders, then the other rows by their text without regard to
    // case (unfolded entries first); an entry's address rows stay behind it.
    void sortRows();

    // The quick finder: the control's text (a QLineEdit) narrows the list; the empty text brings all
    // rows back. The list is sorted afterwards.
    void checkFilter(QWidget* filterControl) override;
    bool isFiltered() const { return !m_SearchArrItems.isEmpty(); }

    // Unfolds or folds the entry at the row. Its addresses are read on the list's worker and shown when
    // they come, behind the row wherever it is by then; a row that went meanwhile stays as it was.
    void toggleExpansion(uint32_t index);
    // Whether an entry's addresses are being read.
    bool isUnfolding() const { return !m_unfolding.isEmpty(); }
    // The text of a row as the list shows it: the recipient mark's text before the row's text.
    QString displayText(const CAddressListItem& row) const;

Q_SIGNALS:
    void itemClickedInTable(CAddressListView* list);
    void doubleAction(CAddressListView* list);

protected:
    void initializeList() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void append(const AddressListItemPtr& row);
    void insertRow(const AddressListItemPtr& row, uint32_t index);
    // Removes the row from the quick finder's saved rows as well.
    void forget(const AddressListItemPtr& row);
    AddressListItemPtr makeRow(const CApiAddressElement& object, uint32_t mark, uint32_t kind) const;

    void unfold(const AddressListItemPtr& row, const std::vector<CApiAddressElement>& addresses);

    int32_t m_selType = 0;
    QList<AddressListItemPtr> m_SearchArrItems;
    CSessionWorker* m_worker = nullptr;
    QList<AddressListItemPtr> m_unfolding;  // rows whose addresses are being read
};
