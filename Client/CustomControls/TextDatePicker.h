#pragma once
// A date field: a combo box whose text shows one date as "dd.MM.yyyy" (or "None" for no date), whose
// arrow opens a small calendar below it, and which announces every accepted change on the bus
// (kNotifyDatePickerDateChanged, message kDatePickerDateChanged, the field as sender). A typed date
// is taken when the editing ends; text that is no date puts the previous text back.
#include <QComboBox>
#include <QDateTime>

#include <memory>

class CTextDatePickerPopup;

class CTextDatePicker : public QComboBox
{
    Q_OBJECT
public:
    explicit CTextDatePicker(QWidget* parent = nullptr);
    ~CTextDatePicker() override;

    // setSelectedDate(date, false).
    void setSelectedDate(const QDateTime& date);
    // Sets the value, the text and the open calendar; with notify the change is posted, also when the
    // date stayed the same. Without allowEmptydate() an empty date becomes the current moment.
    void setSelectedDate(const QDateTime& date, bool notify);
    // The current moment until a date is set; DatePickerDates::emptyDate() for no date.
    QDateTime selectedDate() const { return mCurrentSelectedDate; }
    bool allowEmptydate() const { return mAllowEmptyDate; }
    void setAllowEmptydate(bool allow) { mAllowEmptyDate = allow; }

    // Opens the calendar below the field (the combo box's own list never opens).
    void showPopup() override;
    // The calendar window, once it was first opened.
    CTextDatePickerPopup* popup() const { return mPopup.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textDidEndEditing();

    std::unique_ptr<CTextDatePickerPopup> mPopup;
    QDateTime mCurrentSelectedDate;
    bool mAllowEmptyDate = true;
};
