#pragma once
// The modal dialog that chooses a value with calendar, calendar week, a time field and a Now button.
#include "Client/Dialogs/Base/DatePickerDialogBase.h"

class CDialogDateTimePicker : public CDatePickerDialogBase
{
    Q_OBJECT
public:
    CDialogDateTimePicker();
};
