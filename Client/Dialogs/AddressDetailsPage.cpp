// The address editor's details page (detail fields, dates, categories) and all-fields page.
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogNewField.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

using namespace DialogKit;
using namespace AddressEditorTables;

namespace {

constexpr quint32 kFieldExists = DialogFlag::OK | MessageBoxFlag::IconError;
constexpr quint32 kAskDeleteDefinition = DialogFlag::Yes | DialogFlag::No | MessageBoxFlag::IconNotice;
constexpr const char* kMru = "MRU";
constexpr const char* kLastView = "LastFS";
// A mask has a bit for each of the first categories only.
constexpr int kMaskBits = 32;
const char* const kViewKeys[] = {"IDC_FIELDS_USER_DEF_ALL_ARCHIVE", "IDC_FIELDS_USER_DEF_ONLY_ARCHIVE",
                                 "IDC_FIELDS_USER_DEF_ALL", "IDC_FIELDS_ALL"};
const char* const kSuffixKeys[] = {"IDC_SUFFIX_JR", "IDC_SUFFIX_SR", "IDC_SUFFIX_I", "IDC_SUFFIX_II", "IDC_SUFFIX_III"};

}  // namespace

// ---- details page --------------------------------------------------------------------------------------

void CDialogEditAddress::onInitialSetupPage2()
{
    mSuffixEdit->clear();
    for (const char* key : kSuffixKeys)
        mSuffixEdit->addItem(text(key));
    mSuffixEdit->setEditText(QString());
    connect(view()->findChild<QAbstractButton*>(QStringLiteral("mSelectAllButton")), &QAbstractButton::clicked, this,
            &CDialogEditAddress::onAddreditAll);
    connect(view()->findChild<QAbstractButton*>(QStringLiteral("mDeselectAllButton")), &QAbstractButton::clicked, this,
            &CDialogEditAddress::onAddreditNone);
}

void CDialogEditAddress::onAddressSetupPage2()
{
    CApiAddressItem& item = *mAddressItem;
    QString value;
    item.getPDACategory(value);
    mPdaCategoryEdit->setText(value);
    for (const auto& [detail, edit] : mDetailEdits) {
        getFieldString(&item, value, QString::fromLatin1(detail->field));
        edit->setText(value);
    }
    getFieldString(&item, value, QString::fromLatin1(kSuffixField));
    mSuffixEdit->setEditText(value);
    loadDates();

    mCategoriesList->removeAllItems();
    const uint32_t mask = item.getCategory();
    if (mCategories) {
        int bit = 0;
        for (const auto& category : mCategories->categories()) {
            auto row = std::make_shared<CCategoriesListItem>();
            row->initializeWithCategory(category, bit < kMaskBits && (mask & (1u << bit)));
            mCategoriesList->addItem(QVariant::fromValue(row));
            ++bit;
        }
    }
}

void CDialogEditAddress::onAddressSavePage2()
{
    CApiAddressItem& item = *mAddressItem;
    item.setPDACategory(mPdaCategoryEdit->text());
    for (const auto& [detail, edit] : mDetailEdits)
        setFieldString(&item, edit->text(), QString::fromLatin1(detail->field));
    setFieldString(&item, mSuffixEdit->currentText(), QString::fromLatin1(kSuffixField));
    storeDates();
    uint32_t mask = 0;
    for (int i = 0; i < int(mCategoriesList->itemCount()) && i < kMaskBits; ++i)
        if (const CategoriesListItemPtr row = mCategoriesList->itemAt(i); row && row->checked())
            mask |= 1u << i;
    item.setCategory(mask);
}

void CDialogEditAddress::loadDates()
{
    mBirthdayEdit->setSelectedDate(getFieldDate(mAddressItem.get(), QString::fromLatin1(kBirthdayField)));
    mAnniversityEdit->setSelectedDate(getFieldDate(mAddressItem.get(), QString::fromLatin1(kAnniversaryField)));
}

void CDialogEditAddress::storeDates()
{
    setFieldDate(mAddressItem.get(), mBirthdayEdit->selectedDate(), QString::fromLatin1(kBirthdayField));
    setFieldDate(mAddressItem.get(), mAnniversityEdit->selectedDate(), QString::fromLatin1(kAnniversaryField));
}

void CDialogEditAddress::onAddreditAll()
{
    mCategoriesList->setAllChecked(true);
    mAddressChanged = true;
}

void CDialogEditAddress::onAddreditNone()
{
    mCategoriesList->setAllChecked(false);
    mAddressChanged = true;
}

// ---- all-fields page -----------------------------------------------------------------------------------

void CDialogEditAddress::onInitialSetupPage3()
{
    mFieldSelectionPopup->clear();
    for (const char* key : kViewKeys)
        mFieldSelectionPopup->addItem(text(key));
    connect(mFieldSelectionPopup, &QComboBox::activated, this, &CDialogEditAddress::onFieldSelection);
    connect(mAddFieldButton, &QAbstractButton::clicked, this, &CDialogEditAddress::openNewFieldDialog);
    connect(mDeleteFieldButton, &QAbstractButton::clicked, this, &CDialogEditAddress::openDeleteField);
    connect(mPreferenceFieldButton, &QAbstractButton::clicked, this, &CDialogEditAddress::openEditFieldDialog);
    connect(mAllFieldList, &CAddressAllFields::selectionChangedByUser, this, &CDialogEditAddress::checkButtons);
}

void CDialogEditAddress::onAddressSetupPage3()
{
    // Definitions changed on this page and not saved yet are those the page shows again.
    const FieldDefList* definitions = mPendingDefs ? &*mPendingDefs : mDefs ? &mDefs->elements() : nullptr;
    mAllFieldList->load(mAddressItem.get(), definitions);
    int stored = GetProfileInt32(kMru, kLastView, 0);
    if (stored < 0 || stored > CAddressAllFields::kViewAll)
        stored = 0;
    mFieldSelectionPopup->setCurrentIndex(stored);
    mAllFieldList->setSelection(stored);
    checkButtons();
}

void CDialogEditAddress::onAddressSavePage3()
{
    if (std::optional<FieldDefList> definitions = mAllFieldList->save())
        mPendingDefs = std::move(definitions);
}

void CDialogEditAddress::onFieldSelection(int view)
{
    if (view < 0)
        return;
    mAllFieldList->setSelection(view);
    WriteProfileInt32(kMru, kLastView, view);
    checkButtons();
}

void CDialogEditAddress::checkButtons()
{
    const int view = mAllFieldList->selection();
    const AddressAllFieldsItemPtr selected = mAllFieldList->selectedItem();
    const bool editable = view != CAddressAllFields::kViewUserDefined;
    mDeleteFieldButton->setEnabled(selected && editable);
    mAddFieldButton->setEnabled(editable);
    mPreferenceFieldButton->setEnabled(selected && editable && selected->source() == CAddressAllFieldsItem::kSourceRecord);
}

void CDialogEditAddress::openNewFieldDialog()
{
    CDialogNewField dialog;
    if (dialog.runModal() != DialogResult::OK)
        return;
    auto row = std::make_shared<CAddressAllFieldsItem>(dialog.fieldItem());
    if (mAllFieldList->existField(*row)) {
        PelquinMessageBox(window(), QStringLiteral("IDS_FIELD_ALREADY_EXIST"), kFieldExists);
        return;
    }
    // A field made in the archive's view belongs to the archive; any other to this entry alone.
    row->setSource(mAllFieldList->selection() == CAddressAllFields::kViewArchive ? CAddressAllFieldsItem::kSourceArchive
                                                                              : CAddressAllFieldsItem::kSourceRecord);
    mAllFieldList->addItem(row);
    checkButtons();
    mAddressChanged = true;
}

void CDialogEditAddress::openEditFieldDialog()
{
    const AddressAllFieldsItemPtr selected = mAllFieldList->selectedItem();
    if (!selected)
        return;
    CDialogNewField dialog;
    dialog.setFieldItem(*selected);
    if (dialog.runModal() != DialogResult::OK)
        return;
    const QString oldName = selected->strName();
    if (dialog.fieldItem().strName() != oldName && mAllFieldList->existField(dialog.fieldItem())) {
        PelquinMessageBox(window(), QStringLiteral("IDS_FIELD_ALREADY_EXIST"), kFieldExists);
        return;
    }
    selected->reinitWithItem(dialog.fieldItem());
    mAllFieldList->renameItem(selected, oldName);
    checkButtons();
    mAddressChanged = true;
}

void CDialogEditAddress::openDeleteField()
{
    if (mAllFieldList->selection() == CAddressAllFields::kViewArchive &&
        PelquinMessageBox(window(), QStringLiteral("IDS_WARNING_FIELDS1"), kAskDeleteDefinition) != DialogResult::OK)
        return;
    mAddressChanged = true;
    mAllFieldList->deleteItems();
    checkButtons();
}
