// The address editor's details page: detail fields, dates and categories.
#include "Client/Dialogs/AddressDetailsPage.h"

#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/AddressEditState.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

using namespace DialogKit;
using namespace AddressEditorTables;

namespace {

// A mask has a bit for each of the first categories only.
constexpr int kMaskBits = 32;
// Suggestions of the suffix box; the field itself is stored as free text, so other suffixes are
// kept as well.
const char* const kSuffixKeys[] = {"IDC_SUFFIX_JR", "IDC_SUFFIX_SR", "IDC_SUFFIX_I", "IDC_SUFFIX_II", "IDC_SUFFIX_III"};

}  // namespace

// The dialog becomes the QObject parent and so deletes the page. The state is held by reference
// and must outlive it. The widgets are looked up by object name in the dialog's view, which
// therefore has to be built already; the pointers are used later without a null check.
CAddressDetailsPage::CAddressDetailsPage(AddressEditState& state, CDialogBase& dialog)
    : QObject(&dialog), mState(state)
{
    const CDialogBaseView* v = dialog.view();
    // Deduces the widget class from the member passed in, so the search matches both the type and
    // the object name.
    const auto find = [v]<class W>(W*& out, const char* name) { out = v->findChild<W*>(QString::fromLatin1(name)); };
    for (const AddressEditorTables::DetailField& d : AddressEditorTables::kDetailFields)
        mDetailEdits.emplace_back(&d, v->findChild<QLineEdit*>(QString::fromLatin1(d.outlet)));
    find(mSuffixEdit, "mSuffixEdit");
    find(mPdaCategoryEdit, "mPdaCategoryEdit");
    find(mBirthdayEdit, "mBirthdayEdit");
    find(mAnniversityEdit, "mAnniversityEdit");
    find(mCategoriesList, "mCategoriesList");
    mSuffixEdit->clear();
    for (const char* key : kSuffixKeys)
        mSuffixEdit->addItem(text(key));
    // Adding the first item to an empty combo box selects it; clearing the text keeps the first
    // suffix from showing as if it were the entry's own.
    mSuffixEdit->setEditText(QString());
    connect(v->findChild<QAbstractButton*>(QStringLiteral("mSelectAllButton")), &QAbstractButton::clicked, this,
            &CAddressDetailsPage::onAddreditAll);
    connect(v->findChild<QAbstractButton*>(QStringLiteral("mDeselectAllButton")), &QAbstractButton::clicked, this,
            &CAddressDetailsPage::onAddreditNone);
}

// Fills the widgets from the shared entry, which must be set by now. The categories must have been
// handed over as well, since the list is built from them here.
void CAddressDetailsPage::load()
{
    CApiAddressItem& item = *mState.item;
    QString value;
    item.getPDACategory(value);
    mPdaCategoryEdit->setText(value);
    // `value` can be reused without clearing: `getFieldString` empties it first, so a missing
    // field blanks its edit instead of repeating the previous text.
    for (const auto& [detail, edit] : mDetailEdits) {
        AddressFields::getFieldString(&item, value, QString::fromLatin1(detail->field));
        edit->setText(value);
    }
    AddressFields::getFieldString(&item, value, QString::fromLatin1(kSuffixField));
    mSuffixEdit->setEditText(value);
    loadDates();

    // Old rows go first, so that a second load does not list the categories twice.
    mCategoriesList->removeAllItems();
    const uint32_t mask = item.getCategory();
    if (mCategories) {
        int bit = 0;
        for (const auto& category : mCategories->categories()) {
            auto row = std::make_shared<CCategoriesListItem>();
            // The row's position is its bit: a mask of 5 (binary 101) checks rows 0 and 2. The
            // limit is tested before the shift because shifting a 32-bit value by 32 or more is
            // undefined; later rows start unchecked.
            row->initializeWithCategory(category, bit < kMaskBits && (mask & (1u << bit)));
            mCategoriesList->addItem(QVariant::fromValue(row));
            ++bit;
        }
    }
}

// The counterpart of `load`: writes every widget back into the entry, whether or not its content
// was edited. An emptied detail edit removes its named field.
void CAddressDetailsPage::store()
{
    CApiAddressItem& item = *mState.item;
    item.setPDACategory(mPdaCategoryEdit->text());
    for (const auto& [detail, edit] : mDetailEdits)
        AddressFields::setFieldString(&item, edit->text(), QString::fromLatin1(detail->field));
    AddressFields::setFieldString(&item, mSuffixEdit->currentText(), QString::fromLatin1(kSuffixField));
    storeDates();
    uint32_t mask = 0;
    // Row i gives bit i, the same mapping as in `load`, so the rows must still be in category
    // order. Checks beyond row 31 have no bit and are not stored.
    for (int i = 0; i < int(mCategoriesList->itemCount()) && i < kMaskBits; ++i)
        if (const CategoriesListItemPtr row = mCategoriesList->itemAt(i); row && row->checked())
            mask |= 1u << i;
    item.setCategory(mask);
}

void CAddressDetailsPage::loadDates()
{
    // An entry without the date field yields the 1970 moment, which stands for "no date" on the
    // way back too.
    mBirthdayEdit->setSelectedDate(AddressFields::getFieldDate(mState.item.get(), QString::fromLatin1(kBirthdayField)));
    mAnniversityEdit->setSelectedDate(AddressFields::getFieldDate(mState.item.get(), QString::fromLatin1(kAnniversaryField)));
}

void CAddressDetailsPage::storeDates()
{
    // The field names must match those in `loadDates`. An invalid date or the 1970 moment removes
    // the field rather than storing it.
    AddressFields::setFieldDate(mState.item.get(), mBirthdayEdit->selectedDate(), QString::fromLatin1(kBirthdayField));
    AddressFields::setFieldDate(mState.item.get(), mAnniversityEdit->selectedDate(), QString::fromLatin1(kAnniversaryField));
}

// Changes only the rows; the entry's mask follows when `store` runs. The changed flag is set even
// if every row was checked before.
void CAddressDetailsPage::onAddreditAll()
{
    mCategoriesList->setAllChecked(true);
    mState.changed = true;
}

void CAddressDetailsPage::onAddreditNone()
{
    mCategoriesList->setAllChecked(false);
    mState.changed = true;
}
