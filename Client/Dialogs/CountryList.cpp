/*
 * Shows countries in a two-column table of name and dialling code. Each row is a shared pointer to
 * a country record wrapped in a QVariant. To draw a cell, the model asks its own headerData for
 * the column's key under Qt::UserRole and hands that key to cellText, so headerData alone decides
 * which column shows what.
 */
#include "Client/Dialogs/CountryList.h"

#include "Client/CustomControls/CustomCells.h"

#include <QHeaderView>

namespace {

class CountryModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Sections 0 and 1 answer with their column key; other roles and sections go to the base
        // model.
        if (orientation == Qt::Horizontal && role == Qt::UserRole && (section == 0 || section == 1))
            return section == 0 ? CCountryList::kNameColumn : CCountryList::kCodeColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }

protected:
    QVariant objectValue(const QVariant& item, int, int column, int role) const override
    {
        // A QVariant that holds another type yields a null pointer here, which ends as an empty
        // cell.
        const auto country = item.value<std::shared_ptr<CApiCountryCode>>();
        if (!country || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return CCountryList::cellText(*country, headerData(column, Qt::Horizontal, Qt::UserRole).toString());
    }
};

}  // namespace

CCountryList::CCountryList(QWidget* parent) : CBaseTableView(parent, new CountryModel) {}

void CCountryList::initializeList()
{
    // The columns must exist before their widths are set, since the header has no section to size
    // until then.
    tableModel()->setColumnCount(2);
    setItemDelegateForColumn(0, new CTextFieldCell(this));
    setItemDelegateForColumn(1, new CTextFieldCell(this));
    horizontalHeader()->hide();
    setColumnWidth(0, kNameColumnWidth);
    setColumnWidth(1, kCodeColumnWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QString CCountryList::cellText(const CApiCountryCode& country, const QString& column)
{
    if (column == kNameColumn)
        return country.strDescription();
    if (column == kCodeColumn)
        return country.strCode();
    return QString();
}

void CCountryList::addCountries(const std::vector<std::shared_ptr<CApiCountryCode>>& countries)
{
    QList<QVariant> rows;
    // Null entries are dropped, so a row number need not match the position in the input: {A,
    // null, B} puts B in row 1.
    for (const auto& country : countries)
        if (country)
            rows.append(QVariant::fromValue(country));
    addItems(rows);
}
