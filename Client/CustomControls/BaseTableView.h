#pragma once
// The base of every flat list: a table over one ordered array of items, with the operations that
// change the array, selection drawn in the theme colours, and a selection settled before a context
// menu opens.
#include <QAbstractTableModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

// The items of a list. Views see the array as it was at the last reload(): a change of the array
// alone (a sort, a subclass's own edit) shows nothing until then, and reload() keeps the selected
// row numbers as they are, the way a list that is reloaded keeps its selected rows.
class CBaseTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CBaseTableModel(QObject* parent = nullptr);

    QList<QVariant>& items() { return m_arrItems; }
    const QList<QVariant>& items() const { return m_arrItems; }

    // Shows the array as it is now: rows past the shown count are inserted or removed at the end, and
    // every row that stays is announced as changed.
    void reload();

    // One column unless a list asks for more.
    void setColumnCount(int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    // The value of one cell, the one place where a list says what its cells show: subclass the model
    // and override it. The base answers the item itself in every column: for the edit role always,
    // for the display role when it converts to a text; nothing for the other roles.
    virtual QVariant objectValue(const QVariant& item, int row, int column, int role) const;

private:
    QList<QVariant> m_arrItems;
    QList<QVariant> m_shown;  // what the views show; shares the array's storage until it changes
    int m_columnCount = 1;
};

// Draws the selected cells of a list in the theme's large selection colour, active or inactive, in
// place of the style's own highlight, and without a focus frame around the current cell. A list's
// own cell delegates derive from it.
class CBaseTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CBaseTableView : public QTableView
{
    Q_OBJECT
public:
    using IndexSet = std::set<uint32_t>;
    // Answers whether the first of two items comes before the second.
    using LessThan = std::function<bool(const QVariant&, const QVariant&)>;

    // Lists are made by create<T>(...), which constructs the list and then runs its initializeList():
    // a virtual called from a constructor would reach the base's version only. A list constructed
    // directly must call init() itself before it is used.
    template <class T, class... Args>
    static T* create(Args&&... args)
    {
        static_assert(std::is_base_of_v<CBaseTableView, T>);
        T* list = new T(std::forward<Args>(args)...);
        static_cast<CBaseTableView*>(list)->init();
        return list;
    }

    // A subclass that says what its cells show passes its own model; the list owns it.
    explicit CBaseTableView(QWidget* parent = nullptr, CBaseTableModel* model = nullptr);

    // Runs initializeList() the first time; later calls do nothing.
    void init();

    CBaseTableModel* tableModel() const { return m_model; }

    // A list may override addItem, removeItemAtIndex and getItems.
    // An invalid QVariant stands for "no item": the operations that take one ignore it.
    // Items are compared as QVariant compares them: by value for value types (numbers of different
    // types compare by value too), by address for pointers.
    virtual void addItem(const QVariant& item);
    // An index past the count: nothing happens.
    void insertItem(const QVariant& item, uint32_t index);
    void addItems(const QList<QVariant>& items);
    // Removes every item equal to the given one.
    void removeItem(const QVariant& item);
    virtual void removeItemAtIndex(uint32_t index);
    // Indexes past the count are ignored.
    void removeItemsAtIndexes(const IndexSet& indexes);
    void removeAllItems();
    // Nothing when the index is at or past the count.
    std::optional<QVariant> copyItemAtIndex(uint32_t index) const;
    // Appends every item, in list order; nothing for a null list.
    virtual void getItems(QList<QVariant>* items) const;
    // Sorts the items in place (stable); the display changes when the caller reloads.
    void sortTableUsingFunction(const LessThan& lessThan);
    uint32_t itemCount() const;

    // The move and swap operations answer whether the list changed. An index at or past the count
    // changes nothing. The moved rows lose their selection and the rows they land on gain it; other
    // selected rows stay selected.
    bool swapItem(uint32_t from, uint32_t to);
    bool moveItemUp(uint32_t index, bool circleMode = false);
    bool moveItemDown(uint32_t index, bool circleMode = false);
    // Without wrap-around, a set that holds the edge row (row 0 up, the last row down) changes
    // nothing, as the single moves do; so does a set with an index past the count.
    bool moveItemsUp(const IndexSet& indexes, bool circleMode = false);
    bool moveItemsDown(const IndexSet& indexes, bool circleMode = false);

    // Hook: a list with a quick filter narrows its items to those matching the control's text.
    virtual void checkFilter(QWidget* filterControl);

    // Shows the item array as it is now (after a sort or a subclass's own changes).
    void reloadData();
    IndexSet selectedRowIndexes() const;

    // Whether the selection is drawn in the active colour: the list has the focus in the active window.
    // The table view repaints itself when its focus or its window's activation changes.
    bool isSelectionActive() const;

protected:
    // Hook, run once by init() after construction: columns, header and row colours of a list.
    virtual void initializeList();

    // A list of one column at least `width` wide drawn by `cell`: no header, one row selected at a
    // time, nothing edited in place.
    void setUpSingleColumn(QAbstractItemDelegate* cell, int width);

    QList<QVariant>& items() { return m_model->items(); }

    void mousePressEvent(QMouseEvent* event) override;

private:
    bool moveItems(const IndexSet& indexes, bool circleMode, bool up);
    void selectRow(uint32_t row, bool selected);

    CBaseTableModel* m_model;  // a child of the list
    bool m_initialized = false;
};
