#pragma once
// Shows the number being called and, two seconds later, confirms the call by itself (1). Escape or
// the close button end it with 2 before that, and no call is placed.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

class QLabel;

class CDialogDialing : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogDialing");
    static constexpr quint32 kConfirmTimer = 3000;
    static constexpr double kConfirmSeconds = 2.0;

    CDialogDialing();

    void setEctToNumber(const QString& number) { mEctToNumber = number; }
    QString ectToNumber() const { return mEctToNumber; }
    QLabel* dialingLabel() const { return mDialingLabel; }

    bool onDisplay() override;
    void onTimer(quint32 number) override;
    // Ending the dialog in any way ends the wait for the confirmation.
    void abortModal(int code) override;

private:
    explicit CDialogDialing(CDialogBaseView* view);
    static CDialogBaseView* makeView();

    QLabel* mDialingLabel = nullptr;
    QString mEctToNumber;
};
