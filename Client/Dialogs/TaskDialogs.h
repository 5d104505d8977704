#pragma once
// The two questions of received task requests. CDialogTaskAccept asks, when a request is accepted or
// declined, whether to answer at once or to edit the task first; CDialogTaskDelete asks, when
// accepted requests are deleted from a list, whether to mark them completed or to decline them.
// Both run modally: 1 after OK, 2 after Cancel.
#include "Client/Dialogs/Base/Dialog.h"

#include <cstdint>
#include <optional>

class QLabel;
class QRadioButton;

class CDialogTaskAccept : public CDialogBase
{
    Q_OBJECT
public:
    CDialogTaskAccept();
    // The decline's title and text in the same dialog.
    void setDeclining();
    bool onButtonOk() override;
    // Edit the task first; meaningful after result 1.
    bool editBefore() const { return m_bEditBefore; }

    QLabel* lableQuote() const { return mLableQuote; }
    QRadioButton* radioCellEditBefore() const { return mRadioCellEditBefore; }
    QRadioButton* radioCellAccept() const { return mRadioCellAccept; }

private:
    static CDialogBaseView* loadView();
    QLabel* mLableQuote = nullptr;
    QRadioButton* mRadioCellEditBefore = nullptr;
    QRadioButton* mRadioCellAccept = nullptr;
    bool m_bEditBefore = false;
};

class CDialogTaskDelete : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr int32_t kMarkComplete = 1;
    static constexpr int32_t kDecline = 2;
    static constexpr int32_t kNotAnswered = 3;

    CDialogTaskDelete();
    bool onButtonOk() override;
    int32_t markComplete() const { return mMarkComplete; }

    QLabel* lableQuote() const { return mLableQuote; }
    QRadioButton* radioCellMarkComplete() const { return mRadioCellMarkComplete; }
    QRadioButton* radioCellDecline() const { return mRadioCellDecline; }

private:
    static CDialogBaseView* loadView();
    QLabel* mLableQuote = nullptr;
    QRadioButton* mRadioCellMarkComplete = nullptr;
    QRadioButton* mRadioCellDecline = nullptr;
    int32_t mMarkComplete = kNotAnswered;
};

// Runs the accept (or decline) question: nothing after Cancel, else whether to edit the task first.
std::optional<bool> AskTaskAnswer(bool accept);
// Runs the delete question: 1 mark completed, 2 decline, 3 Cancel.
int AskTaskDelete();
