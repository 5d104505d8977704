/*
 * Picks a date; the shared picker base does all the work.
 */
#include "Client/Dialogs/DialogDatePicker.h"

CDialogDatePicker::CDialogDatePicker() : CDatePickerDialogBase(Kind::Date, QStringLiteral("DialogDatePickerView")) {}
