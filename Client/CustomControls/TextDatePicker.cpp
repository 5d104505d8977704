/*
 * Turns an editable combo box into a date field whose value lives in mCurrentSelectedDate; the
 * text and the calendar are both written from it. Typed text and calendar picks end in
 * setSelectedDate with notify set, while code that sets a date decides for itself whether to post.
 * The calendar window is made at the first opening and follows the field's value from then on.
 */
#include "Client/CustomControls/TextDatePicker.h"

#include "Client/Categories/ComboBoxCustom.h"
#include "Client/CustomControls/DatePickerDates.h"
#include "Client/CustomControls/TextDatePickerPopup.h"
#include "Common/Notification.h"

#include <QKeyEvent>
#include <QLineEdit>

CTextDatePicker::CTextDatePicker(QWidget* parent)
    : QComboBox(parent), mCurrentSelectedDate(QDateTime::currentDateTime())
{
    setEditable(true);
    // Otherwise Return would add the typed text to the combo box's own list.
    setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = lineEdit();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, &CTextDatePicker::textDidEndEditing);
    ComboBoxCustom::routeArrowPresses(this, [this] { showPopup(); });
}

CTextDatePicker::~CTextDatePicker()
{
    // The calendar loses its way back to the field first, so it cannot call a field that is being
    // destroyed.
    if (mPopup)
        mPopup->setParentTextField(nullptr);
}

void CTextDatePicker::setSelectedDate(const QDateTime& date)
{
    setSelectedDate(date, false);
}

void CTextDatePicker::setSelectedDate(const QDateTime& date, bool notify)
{
    QDateTime value = date;
    if (!mAllowEmptyDate && DatePickerDates::isEmptyDate(value))
        value = QDateTime::currentDateTime();
    // Every form of empty date is stored as the one value emptyDate(), so selectedDate() reports
    // no date in a single way.
    mCurrentSelectedDate = DatePickerDates::isEmptyDate(value) ? DatePickerDates::emptyDate() : value;
    setEditText(DatePickerDates::fieldText(mCurrentSelectedDate));
    // Text written by code must not pass for a user's edit in textDidEndEditing.
    lineEdit()->setModified(false);
    // The calendar is given real dates only; when the field is emptied it stays on the day it had.
    if (mPopup && !DatePickerDates::isEmptyDate(mCurrentSelectedDate))
        mPopup->setSelectedDate(mCurrentSelectedDate);
    update();
    if (notify)
        PostMainThreadMessage(kNotifyDatePickerDateChanged, kDatePickerDateChanged, QVariant(), this);
}

void CTextDatePicker::textDidEndEditing()
{
    QLineEdit* edit = lineEdit();
    // Only an edit by the user counts: leaving the field untouched changes and posts nothing.
    if (!edit->isModified())
        return;
    // Return and the later loss of focus can both end the same edit; with the flag cleared, the
    // second call stops at the check above.
    edit->setModified(false);
    const QString text = edit->text();
    if (!text.isEmpty()) {
        if (const auto typed = DatePickerDates::parseFieldText(text))
            setSelectedDate(*typed, true);
        else
            setEditText(DatePickerDates::fieldText(mCurrentSelectedDate));
    } else if (mAllowEmptyDate) {
        setSelectedDate(DatePickerDates::emptyDate(), true);
    } else if (!DatePickerDates::isEmptyDate(mCurrentSelectedDate)) {
        setEditText(DatePickerDates::fieldText(mCurrentSelectedDate));
    }
}

void CTextDatePicker::showPopup()
{
    if (!mPopup) {
        mPopup = std::make_unique<CTextDatePickerPopup>(this, window());
        // The calendar needs a day to open on, so a field without a date offers the current one.
        // The field's own value stays empty until a day is picked.
        mPopup->setSelectedDate(DatePickerDates::isEmptyDate(mCurrentSelectedDate) ? QDateTime::currentDateTime()
                                                                                  : mCurrentSelectedDate);
    }
    mPopup->showPopup();
}

void CTextDatePicker::keyPressEvent(QKeyEvent* event)
{
    // The combo box would use this key to step through its list. Accepting the event also keeps it
    // from going on to the parent.
    if (event->key() == Qt::Key_Down) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CTextDatePicker::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down) {
        event->accept();
        return;
    }
    QComboBox::keyReleaseEvent(event);
}

// Sees the line edit's events through the filter installed in the constructor. Returning true
// consumes the key before the edit gets it, which the key overrides above cannot do.
bool CTextDatePicker::eventFilter(QObject* watched, QEvent* event)
{
    // The down-arrow key does nothing, also while the text field has the focus.
    if (watched == lineEdit() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down)
        return true;
    return QComboBox::eventFilter(watched, event);
}
