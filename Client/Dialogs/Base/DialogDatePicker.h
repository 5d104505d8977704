#pragma once
// The modal dialog that chooses a value with calendar, calendar week and a Now button.
#include "Client/Dialogs/Base/DatePickerDialogBase.h"

class CDialogDatePicker : public CDatePickerDialogBase
{
    Q_OBJECT
public:
    CDialogDatePicker();
};
