/*
 * Lets the user pick yes or no from a two-entry combo box. The stored value is copied into the box
 * when the dialog is displayed and read back only on OK, so Cancel leaves it as it was.
 */
#include "Client/Dialogs/DialogYesNo.h"

#include "Client/Dialogs/Base/DialogKit.h"

#include <QComboBox>
#include <QHBoxLayout>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogYesNo");
// Positions in the combo box; they must match the order in which the constructor adds the entries.
constexpr int kYesIndex = 0;
constexpr int kNoIndex = 1;

CDialogBaseView* buildYesNoView()
{
    auto* view = new CDialogBaseView;
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(16, 16, 16, 12);
    auto* popup = named(new QComboBox(view), "mYesNoButton");
    popup->setMinimumWidth(180);
    row->addWidget(popup);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogYesNo::loadYesNoLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildYesNoView);
    return loadLayout(kLayout);
}

CDialogYesNo::CDialogYesNo()
    : CDialogBase(loadYesNoLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // Found by the object name given in buildYesNoView, so both strings must change together.
    mYesNoButton = view()->findChild<QComboBox*>(QStringLiteral("mYesNoButton"));
    window()->setTitle(text("IDC_NEWFIELD_BOOL"));
    mYesNoButton->addItem(text("IDS_YES"));
    mYesNoButton->addItem(text("IDS_NO"));
}

bool CDialogYesNo::onDisplay()
{
    mYesNoButton->setCurrentIndex(mBoolValue ? kYesIndex : kNoIndex);
    return CDialogBase::onDisplay();
}

bool CDialogYesNo::onButtonOk()
{
    mBoolValue = mYesNoButton->currentIndex() == kYesIndex;
    return CDialogBase::onButtonOk();
}
