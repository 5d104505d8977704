/*
 * Shows settings as rows of a description with a check box. The delegate turns a left click
 * anywhere in a cell, or a key press, into a setData call on the model, which writes the new state
 * into the row's item. The view keeps no state of its own, so rows() gives the items as the user
 * left them.
 */
#include "Client/Dialogs/ConfirmationList.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {

// Gives null for a variant of another type, so callers need only one test for rows they cannot
// use.
ConfirmationListItemPtr rowItem(const QVariant& item)
{
    return item.canConvert<ConfirmationListItemPtr>() ? item.value<ConfirmationListItemPtr>() : nullptr;
}

// Texts and check states of the rows; a checked state set through the view changes the row.
class ConfirmationModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return false;
        const ConfirmationListItemPtr row = rowItem(items().value(index.row()));
        if (!row)
            return false;
        // Any state other than unchecked ticks the row, a partial one included.
        row->setChecked(value.toInt() != 0);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

protected:
    QVariant objectValue(const QVariant& item, int, int, int role) const override
    {
        const ConfirmationListItemPtr row = rowItem(item);
        if (!row)
            return {};
        if (role == Qt::DisplayRole)
            return row->description();
        if (role == Qt::CheckStateRole)
            return row->checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
};

// The whole cell is the box's button: a click on the text toggles it as one on the box does.
class ConfirmationDelegate : public CBaseTableDelegate
{
public:
    using CBaseTableDelegate::CBaseTableDelegate;

    // Returning true consumes the event. Mouse presses and other keys return false, which leaves
    // them to the view for selecting and moving.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&, const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;  // a double click is two clicks, each of which toggled already
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Space and Select toggle the current row, so the list also works without a mouse.
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
        } else if (event->type() != QEvent::MouseButtonRelease ||
                   static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return false;
        }
        // The state is read from the model at each event, so two quick clicks toggle twice and end
        // where they began.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

}  // namespace

void CConfirmationListItem::initializeWithName(const QString& settingName, const QString& description, bool value)
{
    mStrSaveName = settingName;
    mDescription = description;
    mChecked = value;
}

CConfirmationList::CConfirmationList(QWidget* parent) : CBaseTableView(parent, new ConfirmationModel) {}

void CConfirmationList::initializeList()
{
    // A view does not take ownership of its delegate; the list passed as parent deletes it.
    setItemDelegate(new ConfirmationDelegate(this));
    horizontalHeader()->hide();
    // A hidden header still governs the column widths, so its last section stretches the last
    // column to the view's edge.
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(0, kColumnWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Builds a new list in row order, leaving out items that are no rows. The pointers lead to the
// items the model shows, so a state changed through them appears once the view repaints.
QList<ConfirmationListItemPtr> CConfirmationList::rows() const
{
    QList<QVariant> items;
    getItems(&items);
    QList<ConfirmationListItemPtr> out;
    for (const QVariant& item : items)
        if (ConfirmationListItemPtr row = rowItem(item))
            out.append(row);
    return out;
}
