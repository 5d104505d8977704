/*
 * Shows the four name parts of one shared address entry in line edits and writes them back on OK.
 * The layout is built from a small table of rows, registered once and loaded for each dialog,
 * whose constructor finds the fields by object name. onDisplay copies the names into both the
 * fields and member strings; onButtonOk compares the two to decide whether the entry is touched,
 * so it relies on onDisplay having run.
 */
#include "Client/Dialogs/DialogFullName.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogFullName");

CDialogBaseView* buildFullNameView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The field names here must match those the constructor passes to findChild; a mismatch leaves
    // a null pointer that onDisplay then dereferences.
    const struct
    {
        const char* label;
        const char* key;
        const char* field;
    } rows[] = {
        {"mSalutationLabel", "IDC_STATIC_ADDR_SALUTATION", "mSalutationEdit"},
        {"mFirstnameLabel", "IDC_STATIC_FIRST", "mFirstNameEdit"},
        {"mMiddleNameLabel", "IDC_STATIC_MIDDLE", "mMiddleNameEdit"},
        {"mLastNameLabel", "IDC_STATIC_LAST", "mLastNameEdit"},
    };
    int line = 0;
    for (const auto& row : rows) {
        grid->addWidget(label(view, row.label, row.key), line, 0);
        auto* field = named(new QLineEdit(view), row.field);
        field->setMinimumWidth(240);
        grid->addWidget(field, line++, 1);
    }
    grid->setColumnStretch(1, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogFullName::loadFullNameLayout()
{
    // Registers the builder only on the first call; later dialogs reuse the registration.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildFullNameView);
    return loadLayout(kLayout);
}

CDialogFullName::CDialogFullName(std::shared_ptr<CApiAddressItem> item)
    : CDialogBase(loadFullNameLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      mAddressItem(std::move(item))
{
    mSalutationEdit = view()->findChild<QLineEdit*>(QStringLiteral("mSalutationEdit"));
    mFirstNameEdit = view()->findChild<QLineEdit*>(QStringLiteral("mFirstNameEdit"));
    mMiddleNameEdit = view()->findChild<QLineEdit*>(QStringLiteral("mMiddleNameEdit"));
    mLastNameEdit = view()->findChild<QLineEdit*>(QStringLiteral("mLastNameEdit"));
    window()->setTitle(text("IDD_FULLNAME"));
}

bool CDialogFullName::onDisplay()
{
    if (mAddressItem) {
        mAddressItem->getSalutation(mStrSalutation);
        mAddressItem->getFirstName(mStrFirstName);
        mAddressItem->getMiddleInitial(mStrMiddleName);
        mAddressItem->getLastName(mStrLastName);
        mSalutationEdit->setText(mStrSalutation);
        mFirstNameEdit->setText(mStrFirstName);
        mMiddleNameEdit->setText(mStrMiddleName);
        mLastNameEdit->setText(mStrLastName);
    }
    mFirstNameEdit->setFocus();
    return CDialogBase::onDisplay();
}

bool CDialogFullName::onButtonOk()
{
    if (!mAddressItem)
        return CDialogBase::onButtonOk();
    const QString salutation = mSalutationEdit->text();
    const QString first = mFirstNameEdit->text();
    const QString middle = mMiddleNameEdit->text();
    const QString last = mLastNameEdit->text();
    // The comparison is exact, so "ann" changed to "Ann" counts as a change, while an edit that is
    // typed back does not. A null string equals an empty one in Qt, so a name the entry lacks is
    // no change either.
    if (salutation == mStrSalutation && first == mStrFirstName && middle == mStrMiddleName && last == mStrLastName)
        return CDialogBase::onButtonCancel();
    // All four names are written even when only one differs.
    mAddressItem->setSalutation(salutation);
    mAddressItem->setFirstName(first);
    mAddressItem->setMiddleInitial(middle);
    mAddressItem->setLastName(last);
    return CDialogBase::onButtonOk();
}
