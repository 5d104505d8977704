#pragma once
// Asks for the user's own telephone number when a call is to be placed and none is known. OK (1)
// takes the number typed, which may be empty; Cancel ends with 2.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

class QLineEdit;

class CDialogQueryEctFrom : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogQueryEctFrom");

    CDialogQueryEctFrom();

    bool onButtonOk() override;
    // Empty until the dialog ended with OK.
    QString ectFromNumber() const { return mEctFromNumber; }
    QLineEdit* numberEdit() const { return mNumberEdit; }

private:
    explicit CDialogQueryEctFrom(CDialogBaseView* view);
    static CDialogBaseView* makeView();

    QLineEdit* mNumberEdit = nullptr;
    QString mEctFromNumber;
};
