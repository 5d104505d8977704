/*
 * Shows file names in a one-column table, each with the same toolbar symbol before it. The model
 * adds only the column's identifier to what the base table classes do.
 */
#include "Client/Dialogs/GraphicsList.h"

#include "Client/CustomControls/CustomCells.h"
#include "Common/ToolbarImage.h"

namespace {

class GraphicsModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
            return CGraphicsList::kColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }
};

}  // namespace

CGraphicsList::CGraphicsList(QWidget* parent) : CBaseTableView(parent, new GraphicsModel) {}

void CGraphicsList::initializeList()
{
    auto* cell = new CToolbarImageWithTextFieldCell(this);
    cell->setImageToolbar(kSheetToolbar);
    cell->setImageIndex(kRowImage);
    setUpSingleColumn(cell, kColumnWidth);
}

QString CGraphicsList::fileNameAt(int row) const
{
    // The sign is tested before the cast, since -1 would become row 4294967295. A row without an
    // item gives an empty string.
    const std::optional<QVariant> item = row >= 0 ? copyItemAtIndex(uint32_t(row)) : std::nullopt;
    return item ? item->toString() : QString();
}
