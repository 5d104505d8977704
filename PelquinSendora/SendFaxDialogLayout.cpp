/*
 * Builds the send-fax form as one view with a three-column grid: labels on the left, fields in the
 * middle and picture buttons on the right. The controls get object names, through which other code
 * can find them, since build() hands back only the view. The account, cover page and form controls
 * are left without content here.
 */
#include "PelquinSendora/SendFaxDialogLayout.h"

#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/Button.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <utility>

using namespace DialogKit;

namespace SendFaxLayout {

namespace {

// A cell number counts only with the sheet it is passed with: 45 with kSheetSymbols, 81 with
// kSheetToolbar.
constexpr uint32_t kAddressBookCell = 45;
constexpr uint32_t kAdditionsCell = 81;
constexpr int kFieldWidth = 360;

}  // namespace

// The view has no parent, so the caller takes ownership; the controls are its children and go with
// it.
CDialogBaseView* build()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    auto* account = named(new QLabel(view), "mAccountText");
    // Plain text keeps an account name with angle brackets from being read as markup.
    account->setTextFormat(Qt::PlainText);
    account->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(account, 0, 0, 1, 3);

    grid->addWidget(label(view, "mFaxAddressLabel", "IDC_SENDFAX_TO"), 1, 0);
    auto* recipients = named(new CContactTokenField(view), "m_faxAddress");
    recipients->setMinimumWidth(kFieldWidth);
    grid->addWidget(recipients, 1, 1);
    auto* book = pictureButton(view, "mAddAddresses", kSheetSymbols, kAddressBookCell);
    book->setToolTip(text("IDC_SENDFAX_ADDRESSBOOK"));
    grid->addWidget(book, 1, 2);

    grid->addWidget(label(view, "mSubjectLabel", "IDC_SENDFAX_SUBJECT"), 2, 0);
    auto* subject = named(new QLineEdit(view), "mSubject");
    grid->addWidget(subject, 2, 1);
    // The field draws its own box and has no height of its own: it takes a text field's.
    recipients->setFixedHeight(subject->sizeHint().height() + 2);

    grid->addWidget(label(view, "mContactPersonLabel", "IDC_SENDFAX_CONTACT"), 3, 0);
    grid->addWidget(named(new QLineEdit(view), "mContactPerson"), 3, 1);
    auto* additions = pictureButton(view, "mAddAdditions", kSheetToolbar, kAdditionsCell);
    additions->setToolTip(text("IDM_DLGSEND_ADDITIONS"));
    grid->addWidget(additions, 3, 2);

    grid->addWidget(label(view, "mCoverPagesLabel", "IDC_SENDFAX_COVERPAGE"), 4, 0);
    auto* cover = new QHBoxLayout;
    cover->addWidget(named(new QComboBox(view), "mCoverPages"), 1);
    cover->addWidget(checkBox(view, "mCheckCoverpage", "IDC_SENDFAX_EXTCOVER"));
    grid->addLayout(cover, 4, 1);

    grid->addWidget(label(view, "mFormsLabel", "IDC_SENDFAX_FORM"), 5, 0);
    grid->addWidget(named(new QComboBox(view), "mForms"), 5, 1);

    // Holding is one choice of three; the server's own setting counts unless the user picks another.
    grid->addWidget(label(view, "mUserHoldLabel", "IDC_SENDFAX_HOLD"), 6, 0);
    auto* hold = new QHBoxLayout;
    // The group makes the options exclusive; it belongs to the view and so lives as long as the
    // buttons.
    auto* choice = new QButtonGroup(view);
    for (const auto& [outlet, key] : {std::pair{"mUserHoldServer", "IDC_SENDFAX_USERHOLD_SERVER"},
                                      std::pair{"mUserHold", "IDC_SENDFAX_USERHOLD"},
                                      std::pair{"mUserHoldDisabled", "IDC_SENDFAX_USERHOLD_DISABLED"}}) {
        auto* option = named(new QRadioButton(text(key), view), outlet);
        choice->addButton(option);
        hold->addWidget(option);
    }
    // The first option added is mUserHoldServer, so the form starts with the server's setting.
    choice->buttons().constFirst()->setChecked(true);
    hold->addStretch(1);
    grid->addLayout(hold, 6, 1);

    // Extra width goes to the field column, while labels and picture buttons keep theirs.
    grid->setColumnStretch(1, 1);
    // Sized last, when the layout knows the rows it has to fit.
    view->adjustSize();
    return view;
}

}  // namespace SendFaxLayout
