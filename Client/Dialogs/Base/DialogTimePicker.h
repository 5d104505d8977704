#pragma once
// The modal dialog that chooses a value with a time field and a Now button.
#include "Client/Dialogs/Base/DatePickerDialogBase.h"

class CDialogTimePicker : public CDatePickerDialogBase
{
    Q_OBJECT
public:
    CDialogTimePicker();
};
