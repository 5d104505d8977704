#pragma once
// Asked when a meeting invitation is accepted (or accepted tentatively): whether the appointment gets
// a reminder and how long before its start. Runs modally: 1 after OK, 2 after Cancel.
#include "Client/Dialogs/Base/Dialog.h"

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

class CDialogCalAcceptReminder : public CDialogBase
{
    Q_OBJECT
public:
    // The choice that is selected at first: 15 minutes.
    static constexpr int kDefaultChoice = 3;

    CDialogCalAcceptReminder();

    // Appends the 35 lead times in choice order.
    static void fillDurationPopup(QComboBox* popup);
    bool onButtonOk() override;

    // Meaningful after result 1.
    bool checkedReminder() const { return mCheckedReminder; }
    long selectedReminder() const { return mSelectedReminder; }

    QLabel* labelQuote() const { return mLabelQuote; }
    QCheckBox* reminderCheck() const { return mReminderCheck; }
    QComboBox* reminderPopup() const { return mReminderPopup; }

private:
    static CDialogBaseView* loadView();

    QLabel* mLabelQuote = nullptr;
    QCheckBox* mReminderCheck = nullptr;
    QComboBox* mReminderPopup = nullptr;
    long mSelectedReminder = kDefaultChoice;
    bool mCheckedReminder = true;
};

// Runs the dialog: nothing after Cancel, else the reminder's minutes before the start, or -1 for none.
std::optional<int32_t> AskAcceptReminder();
