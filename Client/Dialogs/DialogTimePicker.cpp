/*
 * Sets up the shared date-picker dialog base for choosing a time.
 */
#include "Client/Dialogs/DialogTimePicker.h"

CDialogTimePicker::CDialogTimePicker() : CDatePickerDialogBase(Kind::Time, QStringLiteral("DialogTimePickerView")) {}
