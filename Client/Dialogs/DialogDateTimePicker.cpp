/*
 * Picks date and time through the same picker base.
 */
#include "Client/Dialogs/DialogDateTimePicker.h"

CDialogDateTimePicker::CDialogDateTimePicker() : CDatePickerDialogBase(Kind::DateTime, QStringLiteral("DialogDateTimePickerView")) {}
