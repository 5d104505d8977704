/*
 * Shows broadcast items in a one-column table. showEntries() stores each item whole in a QVariant,
 * and the model takes the name out again when the view asks for a cell's text.
 */
#include "Client/Dialogs/ServerBroadcastList.h"

#include "Client/CustomControls/CustomCells.h"

namespace {

// The name in the name column, nothing elsewhere.
class ServerListModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The first column answers UserRole with its key; other roles and sections are left to the
        // base class.
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
            return CServerBroadcastList::kNameColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }

protected:
    QVariant objectValue(const QVariant& item, int, int column, int role) const override
    {
        // An item of another type, another column or another role gives an empty QVariant, so the
        // cell has no text.
        if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole) || !item.canConvert<CServerBroadcastItem>())
            return {};
        return item.value<CServerBroadcastItem>().serverName();
    }
};

}  // namespace

CServerBroadcastList::CServerBroadcastList(QWidget* parent) : CBaseTableView(parent, new ServerListModel) {}

void CServerBroadcastList::initializeList()
{
    setUpSingleColumn(new CTextFieldCell(this), kNameColumnWidth);
}

void CServerBroadcastList::showEntries(const QList<CServerBroadcastItem>& entries)
{
    removeAllItems();
    QList<QVariant> rows;
    for (const CServerBroadcastItem& entry : entries)
        rows.append(QVariant::fromValue(entry));
    addItems(rows);
}
