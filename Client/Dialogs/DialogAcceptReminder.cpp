/*
 * Asks whether an accepted meeting gets a reminder and how long before the start. The popup's
 * index is the only link between a shown text and its minutes: OK stores the index, and
 * AskAcceptReminder turns it into minutes through GetMinutesFromTable.
 */
#include "Client/Dialogs/DialogAcceptReminder.h"

#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/ReminderLeadTimes.h"
#include "Client/Dialogs/Base/DialogFit.h"
#include "Client/Dialogs/Base/DialogKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogCalAcceptReminder");

CDialogBaseView* buildView()
{
    auto* view = new CDialogBaseView;
    QLabel* quote = label(view, "mLabelQuote", nullptr);
    quote->setWordWrap(true);
    auto* popup = named(new QComboBox(view), "mReminderPopup");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addWidget(quote);
    column->addWidget(checkBox(view, "mReminderCheck", nullptr));
    column->addWidget(popup);
    view->setMinimumWidth(320);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogCalAcceptReminder::loadView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildView);
    return loadLayout(kLayout);
}

CDialogCalAcceptReminder::CDialogCalAcceptReminder()
    : CDialogBase(loadView(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    window()->setWindowTitle(text("IDD__CAL_ACCEPT_REMINDER"));
    mLabelQuote = view()->findChild<QLabel*>(QStringLiteral("mLabelQuote"));
    mReminderCheck = view()->findChild<QCheckBox*>(QStringLiteral("mReminderCheck"));
    mReminderPopup = view()->findChild<QComboBox*>(QStringLiteral("mReminderPopup"));
    mLabelQuote->setText(text("IDC_STATIC_CAPTION"));
    mReminderCheck->setText(text("IDC_CHECK_REMINDER"));
    mReminderCheck->setChecked(true);
    // fillDurationPopup appends, so the popup is emptied first to keep indexes equal to choice
    // numbers.
    mReminderPopup->clear();
    fillDurationPopup(mReminderPopup);
    // The default can be selected only after filling, since an empty combo box has no entry 3.
    mReminderPopup->setCurrentIndex(kDefaultChoice);
    // This comes last because the view was first sized with empty labels and now has to fit the
    // real texts.
    growToFitView(*this);
}

void CDialogCalAcceptReminder::fillDurationPopup(QComboBox* popup)
{
    // The texts must stay in the same order as the table behind GetMinutesFromTable.
    popup->addItems(AppointmentFormRules::durationChoiceTexts());
}

bool CDialogCalAcceptReminder::onButtonOk()
{
    // Both answers are stored before the base class ends the dialog, so the caller reads them from
    // members after the modal run.
    mSelectedReminder = mReminderPopup->currentIndex();
    mCheckedReminder = mReminderCheck->isChecked();
    return CDialogBase::onButtonOk();
}

std::optional<int32_t> AskAcceptReminder()
{
    // With the defaults untouched, OK gives index 3 and so 15. Clearing the check box gives -1
    // whatever the popup shows, and Cancel gives no value.
    CDialogCalAcceptReminder dialog;
    if (dialog.runModal() != DialogResult::OK)
        return std::nullopt;
    if (!dialog.checkedReminder())
        return -1;
    return int32_t(GetMinutesFromTable(dialog.selectedReminder()));
}
