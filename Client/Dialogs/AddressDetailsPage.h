#pragma once
// The address editor's details page: the detail fields, suffix, dates and categories.
#include <QObject>

#include <memory>
#include <utility>
#include <vector>

struct AddressEditState;
class CApiAddressCategories;
class CCategoriesList;
class CDialogBase;
class CTextDatePicker;
class QComboBox;
class QLineEdit;
namespace AddressEditorTables {
struct DetailField;
}

class CAddressDetailsPage : public QObject
{
    Q_OBJECT
public:
    CAddressDetailsPage(AddressEditState& state, CDialogBase& dialog);

    // The address book's categories (read before the page is filled; may be none).
    void setCategories(std::shared_ptr<CApiAddressCategories> categories) { mCategories = std::move(categories); }
    void load();
    void store();

public Q_SLOTS:
    void onAddreditAll();
    void onAddreditNone();

private:
    void loadDates();
    void storeDates();

    AddressEditState& mState;
    std::shared_ptr<CApiAddressCategories> mCategories;
    std::vector<std::pair<const AddressEditorTables::DetailField*, QLineEdit*>> mDetailEdits;
    QComboBox* mSuffixEdit = nullptr;
    QLineEdit* mPdaCategoryEdit = nullptr;
    CTextDatePicker* mBirthdayEdit = nullptr;
    CTextDatePicker* mAnniversityEdit = nullptr;
    CCategoriesList* mCategoriesList = nullptr;
};
