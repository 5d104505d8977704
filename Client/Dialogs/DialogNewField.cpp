/*
 * Edits the name and type of one field row, held as a copy in mFieldItem. The row must be set
 * before the dialog is shown, because onDisplay() is what carries it into the controls.
 * onButtonOk() checks the name and only then writes name and type back, so a refused name leaves
 * the row untouched. The combo box's index serves directly as the type number.
 */
#include "Client/Dialogs/DialogNewField.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/FieldDefs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogNewField");
constexpr quint32 kRefusal = DialogFlag::OK | MessageBoxFlag::IconError;
// The position is the type number, from 0 for text to 5 for the last entry; reordering would
// change what existing rows mean.
const char* const kFieldTypeKeys[] = {"IDC_NEWFIELD_TEXT", "IDC_NEWFIELD_NUMERICAL", "IDC_NEWFIELD_TIME_DATE",
                                      "IDC_NEWFIELD_TIME", "IDC_NEWFIELD_DATE",      "IDC_NEWFIELD_BOOL"};

CDialogBaseView* buildNewFieldView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(label(view, "mNameLabel", "IDC_STATIC_NAME"), 0, 0);
    auto* name = named(new QLineEdit(view), "mNameEdit");
    name->setMinimumWidth(240);
    grid->addWidget(name, 0, 1);
    grid->addWidget(label(view, "mTypeLabel", "IDC_STATIC_TYPE"), 1, 0);
    grid->addWidget(named(new QComboBox(view), "mTypeButton"), 1, 1);
    grid->setColumnStretch(1, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogNewField::loadNewFieldLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildNewFieldView);
    return loadLayout(kLayout);
}

CDialogNewField::CDialogNewField()
    : CDialogBase(loadNewFieldLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    mNameEdit = view()->findChild<QLineEdit*>(QStringLiteral("mNameEdit"));
    mTypeButton = view()->findChild<QComboBox*>(QStringLiteral("mTypeButton"));
    window()->setTitle(text("IDD_NEWFIELD"));
    mTypeButton->clear();
    for (const char* key : kFieldTypeKeys)
        mTypeButton->addItem(text(key));
}

bool CDialogNewField::onDisplay()
{
    mNameEdit->setText(mFieldItem.strName());
    // A type beyond the list, say 9, leaves the combo box without a selection, so currentIndex()
    // is -1 in onButtonOk().
    mTypeButton->setCurrentIndex(int(mFieldItem.type()));
    mNameEdit->setFocus();
    return CDialogBase::onDisplay();
}

bool CDialogNewField::onButtonOk()
{
    const QString name = mNameEdit->text();
    if (name.isEmpty()) {
        PelquinMessageBox(window(), QStringLiteral("IDS_ERROR_NONAME"), kRefusal);
        return false;
    }
    // Only a test whether a definition can be made from the name; the result is not kept.
    if (!FieldDefArchiveArray::newDefinition(name, 0)) {
        PelquinMessageBox(window(), QStringLiteral("IDS_ERROR_FIELDNAME_TOO_LONG"), kRefusal);
        return false;
    }
    mStrNewFieldText = name;
    mFieldItem.setStrName(name);
    // A type this program does not know stays when no other was chosen.
    const int chosen = mTypeButton->currentIndex();
    // Index 3 gives type 3; index -1 keeps the row's own 9, so the comparison below sees no change
    // and the value survives.
    const uint32_t type = chosen < 0 ? mFieldItem.type() : uint32_t(chosen);
    // A value of the former type means nothing to the new one.
    if (type != mFieldItem.type())
        mFieldItem.setValueObject(QVariant());
    // Set only after the comparison above, which needs the former type.
    mFieldItem.setType(type);
    return CDialogBase::onButtonOk();
}
