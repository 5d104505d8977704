#pragma once
// The category list of the address editor's details page: one check box per category of the
// server, ticked when the entry belongs to it. A click on a box ticks or unticks it and tells the
// editor (checkChanged).
#include "Client/CustomControls/BaseTableView.h"

#include <memory>

class CApiAddressCategory;

class CCategoriesListItem
{
public:
    // Unticked, without category.
    CCategoriesListItem() = default;
    void initializeWithCategory(const std::shared_ptr<CApiAddressCategory>& category, bool checked);
    bool checked() const { return mChecked; }
    void setChecked(bool checked) { mChecked = checked; }
    const std::shared_ptr<CApiAddressCategory>& category() const { return mCategory; }
    void setCategory(const std::shared_ptr<CApiAddressCategory>& category) { mCategory = category; }

private:
    bool mChecked = false;
    std::shared_ptr<CApiAddressCategory> mCategory;
};

using CategoriesListItemPtr = std::shared_ptr<CCategoriesListItem>;
Q_DECLARE_METATYPE(CategoriesListItemPtr)

class CCategoriesList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("CATEGORIES:checkbox");
    static constexpr int kColumnWidth = 180;

    explicit CCategoriesList(QWidget* parent = nullptr);

    // The item at the row; null outside the list.
    CategoriesListItemPtr itemAt(int row) const;
    // Ticks or unticks every item and redraws the list.
    void setAllChecked(bool checked);
    // Ticks or unticks one item as a click on its box does.
    void toggle(int row);

Q_SIGNALS:
    void checkChanged();

protected:
    void initializeList() override;
};
