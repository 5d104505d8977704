/*
 * Shows categories as rows with check boxes whose state lives in shared item objects, not in the
 * view. A tick reaches the model's setData, which changes the item, has the row redrawn and emits
 * the list's checkChanged. toggle takes that same path, while setAllChecked writes to the items
 * directly.
 */
#include "Client/Dialogs/CategoriesList.h"

#include "QVAPI/account/ApiAddressCategories.h"

#include <QHeaderView>

namespace {

class CategoriesModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= items().size())
            return false;
        const auto item = items().at(index.row()).value<CategoriesListItemPtr>();
        if (!item)
            return false;
        // Only the full checked state ticks the item; a partial one counts as unticked.
        item->setChecked(value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index);
        // QObject::parent() is spelled out because the item model's parent(index) hides it. The
        // signal goes out only if the model's parent is the list.
        if (auto* list = qobject_cast<CCategoriesList*>(QObject::parent()))
            Q_EMIT list->checkChanged();
        return true;
    }

protected:
    QVariant objectValue(const QVariant& value, int, int, int role) const override
    {
        const auto item = value.value<CategoriesListItemPtr>();
        if (!item)
            return {};
        // An item without a category shows an empty text but keeps its check box.
        if (role == Qt::DisplayRole)
            return item->category() ? item->category()->name() : QString();
        if (role == Qt::CheckStateRole)
            return item->checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
};

}  // namespace

void CCategoriesListItem::initializeWithCategory(const std::shared_ptr<CApiAddressCategory>& category, bool checked)
{
    mCategory = category;
    mChecked = checked;
}

CCategoriesList::CCategoriesList(QWidget* parent) : CBaseTableView(parent, new CategoriesModel) {}

void CCategoriesList::initializeList()
{
    tableModel()->setColumnCount(1);
    horizontalHeader()->hide();
    setColumnWidth(0, kColumnWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
}

CategoriesListItemPtr CCategoriesList::itemAt(int row) const
{
    if (row < 0 || row >= int(itemCount()))
        return nullptr;
    // A missing item becomes an empty variant, which converts to a null pointer.
    return copyItemAtIndex(uint32_t(row)).value_or(QVariant()).value<CategoriesListItemPtr>();
}

// Bypasses setData, so this loop emits no checkChanged; a caller that depends on the change has to
// act itself.
void CCategoriesList::setAllChecked(bool checked)
{
    for (uint32_t i = 0; i < itemCount(); ++i)
        if (const CategoriesListItemPtr item = itemAt(int(i)))
            item->setChecked(checked);
    // The items do not announce their changes, so the view has to be told to read them again.
    reloadData();
}

void CCategoriesList::toggle(int row)
{
    if (const CategoriesListItemPtr item = itemAt(row))
        tableModel()->setData(tableModel()->index(row, 0), item->checked() ? Qt::Unchecked : Qt::Checked,
                              Qt::CheckStateRole);
}
