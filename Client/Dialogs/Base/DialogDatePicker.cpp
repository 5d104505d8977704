/*
 * Sets up the shared picker base for dates with its layout name.
 */
#include "Client/Dialogs/Base/DialogDatePicker.h"

CDialogDatePicker::CDialogDatePicker() : CDatePickerDialogBase(Kind::Date, QStringLiteral("DialogDatePickerView")) {}
