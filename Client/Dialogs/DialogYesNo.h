#pragma once
// Chooses yes or no for a yes/no field of the address editor's all-fields list.
#include "Client/Dialogs/Base/Dialog.h"

class QComboBox;

class CDialogYesNo : public CDialogBase
{
    Q_OBJECT
public:
    // Yes until told otherwise.
    CDialogYesNo();

    bool boolValue() const { return mBoolValue; }
    void setBoolValue(bool value) { mBoolValue = value; }
    QComboBox* yesNoButton() const { return mYesNoButton; }

    bool onDisplay() override;
    bool onButtonOk() override;

private:
    static CDialogBaseView* loadYesNoLayout();

    QComboBox* mYesNoButton = nullptr;
    bool mBoolValue = true;
};
