// The address editor's all-fields page: the entry's fields, the views of them and the field definitions.
#include "Client/Dialogs/AddressFieldsPage.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/Dialogs/AddressEditState.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogNewField.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QAbstractButton>
#include <QComboBox>

using namespace DialogKit;

namespace {

// Shows the entry's fields in a list that can be switched between four views, and adds, edits or
// deletes rows there. load() fills the list from the shared entry and the field definitions, and
// store() takes changed definitions back into mPendingDefs, where they stay until
// definitionsWritten() clears them. The handlers work on the list and set mState.changed. They
// also call checkButtons(), because what a button may do depends on the view and the selected row.
constexpr quint32 kFieldExists = DialogFlag::OK | MessageBoxFlag::IconError;
constexpr quint32 kAskDeleteDefinition = DialogFlag::Yes | DialogFlag::No | MessageBoxFlag::IconNotice;
constexpr const char* kMru = "MRU";
constexpr const char* kLastView = "LastFS";
// The position of a key here is the popup index, the view number given to the list and the number
// kept in the profile, so the order must follow the view constants of CAddressAllFields.
const char* const kViewKeys[] = {"IDC_FIELDS_USER_DEF_ALL_ARCHIVE", "IDC_FIELDS_USER_DEF_ONLY_ARCHIVE",
                                 "IDC_FIELDS_USER_DEF_ALL", "IDC_FIELDS_ALL"};

}  // namespace

CAddressFieldsPage::CAddressFieldsPage(AddressEditState& state, CDialogBase& dialog)
    : QObject(&dialog), mState(state), mDialog(dialog)
{
    const CDialogBaseView* v = dialog.view();
    // The widget class is deduced from the member passed in. A wrong name or class leaves that
    // member null, and the lines below use the pointers unchecked, so the view must hold all five
    // controls.
    const auto find = [v]<class W>(W*& out, const char* name) { out = v->findChild<W*>(QString::fromLatin1(name)); };
    find(mFieldSelectionPopup, "mFieldSelectionPopup");
    find(mAllFieldList, "mAllFieldList");
    find(mAddFieldButton, "mAddFieldButton");
    find(mDeleteFieldButton, "mDeleteFieldButton");
    find(mPreferenceFieldButton, "mPreferenceFieldButton");
    mFieldSelectionPopup->clear();
    for (const char* key : kViewKeys)
        mFieldSelectionPopup->addItem(text(key));
    // activated comes only from a choice by the user, so load() can set the index without writing
    // the profile again.
    connect(mFieldSelectionPopup, &QComboBox::activated, this, &CAddressFieldsPage::onFieldSelection);
    connect(mAddFieldButton, &QAbstractButton::clicked, this, &CAddressFieldsPage::openNewFieldDialog);
    connect(mDeleteFieldButton, &QAbstractButton::clicked, this, &CAddressFieldsPage::openDeleteField);
    connect(mPreferenceFieldButton, &QAbstractButton::clicked, this, &CAddressFieldsPage::openEditFieldDialog);
    connect(mAllFieldList, &CAddressAllFields::selectionChangedByUser, this, &CAddressFieldsPage::checkButtons);
}

void CAddressFieldsPage::load()
{
    // Definitions changed on this page and not saved yet are those the page shows again.
    const FieldDefList* definitions = mPendingDefs ? &*mPendingDefs : mDefs ? &mDefs->elements() : nullptr;
    mAllFieldList->load(mState.item.get(), definitions);
    int stored = GetProfileInt32(kMru, kLastView, 0);
    // A number outside the known views falls back to view 0, as the profile may hold anything.
    if (stored < 0 || stored > CAddressAllFields::kViewAll)
        stored = 0;
    mFieldSelectionPopup->setCurrentIndex(stored);
    // Setting the popup's index does not reach onFieldSelection(), so the list is switched here as
    // well.
    mAllFieldList->setSelection(stored);
    checkButtons();
}

void CAddressFieldsPage::store()
{
    // An empty result leaves mPendingDefs alone, so a set kept by an earlier store() still waits
    // for its write.
    if (std::optional<FieldDefList> definitions = mAllFieldList->save())
        mPendingDefs = std::move(definitions);
}

void CAddressFieldsPage::onFieldSelection(int view)
{
    if (view < 0)
        return;
    mAllFieldList->setSelection(view);
    WriteProfileInt32(kMru, kLastView, view);
    checkButtons();
}

void CAddressFieldsPage::checkButtons()
{
    const int view = mAllFieldList->selection();
    const AddressAllFieldsItemPtr selected = mAllFieldList->selectedItem();
    const bool editable = view != CAddressAllFields::kViewUserDefined;
    mDeleteFieldButton->setEnabled(selected && editable);
    mAddFieldButton->setEnabled(editable);
    // Only a row that belongs to this entry can be edited; a row from another source can at most
    // be deleted.
    mPreferenceFieldButton->setEnabled(selected && editable && selected->source() == CAddressAllFieldsItem::kSourceRecord);
}

void CAddressFieldsPage::openNewFieldDialog()
{
    CDialogNewField dialog;
    if (dialog.runModal() != DialogResult::OK)
        return;
    auto row = std::make_shared<CAddressAllFieldsItem>(dialog.fieldItem());
    // The check comes before the row is given a source or added, so a refused field leaves the
    // list and the changed mark as they were.
    if (mAllFieldList->existField(*row)) {
        PelquinMessageBox(window(), QStringLiteral("IDS_FIELD_ALREADY_EXIST"), kFieldExists);
        return;
    }
    // A field made in the archive's view belongs to the archive; any other to this entry alone.
    row->setSource(mAllFieldList->selection() == CAddressAllFields::kViewArchive ? CAddressAllFieldsItem::kSourceArchive
                                                                              : CAddressAllFieldsItem::kSourceRecord);
    mAllFieldList->addItem(row);
    checkButtons();
    mState.changed = true;
}

void CAddressFieldsPage::openEditFieldDialog()
{
    const AddressAllFieldsItemPtr selected = mAllFieldList->selectedItem();
    if (!selected)
        return;
    CDialogNewField dialog;
    dialog.setFieldItem(*selected);
    if (dialog.runModal() != DialogResult::OK)
        return;
    // The old name must be read before reinitWithItem() overwrites it, as renameItem() needs it
    // below.
    const QString oldName = selected->strName();
    // An unchanged name would be found as the row's own. Keeping "Fax" therefore skips the lookup,
    // while changing "Fax" to "Pager" makes it.
    if (dialog.fieldItem().strName() != oldName && mAllFieldList->existField(dialog.fieldItem())) {
        PelquinMessageBox(window(), QStringLiteral("IDS_FIELD_ALREADY_EXIST"), kFieldExists);
        return;
    }
    selected->reinitWithItem(dialog.fieldItem());
    mAllFieldList->renameItem(selected, oldName);
    checkButtons();
    mState.changed = true;
}

void CAddressFieldsPage::openDeleteField()
{
    if (mAllFieldList->selection() == CAddressAllFields::kViewArchive &&
        PelquinMessageBox(window(), QStringLiteral("IDS_WARNING_FIELDS1"), kAskDeleteDefinition) != DialogResult::OK)
        return;
    mState.changed = true;
    mAllFieldList->deleteItems();
    // The deleted rows may have been the selected ones, so the buttons are worked out again.
    checkButtons();
}

QWidget* CAddressFieldsPage::window() const
{
    return mDialog.window();
}
