/*
 * Builds the shared date picker base as its time kind, with its own view name.
 */
#include "Client/Dialogs/Base/DialogTimePicker.h"

CDialogTimePicker::CDialogTimePicker() : CDatePickerDialogBase(Kind::Time, QStringLiteral("DialogTimePickerView")) {}
