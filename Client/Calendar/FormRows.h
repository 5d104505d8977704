#pragma once
// Pieces that the appointment form and the task form build alike: the time boxes of their date
// rows and the row of the address button with the token field beside it.
class IContactTokenField;
class QComboBox;
class QPushButton;
class QWidget;

namespace FormRows {

// An editable time box showing 15 rows; typed text does not become an entry.
QComboBox* timeBox(QWidget* parent, int tag, int minimumWidth);
// Appends the 48 times of day on the half hour, "00:00" to "23:30".
void addHalfHours(QComboBox* box);

struct RecipientRow
{
    QWidget* row = nullptr;
    QPushButton* button = nullptr;
    IContactTokenField* field = nullptr;
};
// The address button ("IDS_TO_P") and the token field, which takes the rest of the row.
RecipientRow recipientRow(QWidget* parent, int buttonTag, int fieldTag);

}  // namespace FormRows
