/*
 * Shows broadcast lists as rows of an image and a description. The model turns each stored shared
 * pointer into its text, and entryAt hands the same pointer back for a row.
 */
#include "Client/Dialogs/BroadcastList.h"

#include "Client/CustomControls/CustomCells.h"
#include "Common/ToolbarImage.h"

namespace {

class BroadcastModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The user role of the header carries the column's identifier, not a visible title.
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
            return CBroadcastList::kColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }

protected:
    QVariant objectValue(const QVariant& item, int, int column, int role) const override
    {
        const auto entry = item.value<std::shared_ptr<CApiBroadcastList>>();
        // Items that hold no entry give an empty value instead of being dereferenced.
        if (!entry || column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return entry->description();
    }
};

}  // namespace

CBroadcastList::CBroadcastList(QWidget* parent) : CBaseTableView(parent, new BroadcastModel) {}

void CBroadcastList::initializeList()
{
    auto* cell = new CToolbarImageWithTextFieldCell(this);
    cell->setImageToolbar(kSheetToolbar);
    cell->setImageIndex(kRowImage);
    setUpSingleColumn(cell, kColumnWidth);
}

std::shared_ptr<CApiBroadcastList> CBroadcastList::entryAt(int row) const
{
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    const std::optional<QVariant> item = row >= 0 ? copyItemAtIndex(uint32_t(row)) : std::nullopt;
    return item ? item->value<std::shared_ptr<CApiBroadcastList>>() : nullptr;
}
