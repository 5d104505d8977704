/*
 * Sets up the shared picker base for date and time, with its layout name.
 */
#include "Client/Dialogs/Base/DialogDateTimePicker.h"

CDialogDateTimePicker::CDialogDateTimePicker() : CDatePickerDialogBase(Kind::DateTime, QStringLiteral("DialogDateTimePickerView")) {}
