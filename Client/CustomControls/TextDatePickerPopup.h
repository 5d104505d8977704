#pragma once
// The small calendar window of the date field: borderless, hanging below the field, closing on
// Escape, on a click outside it, and once a day is picked (which sets the field's date and notifies).
#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class CDatePickerYearMonthSelector;
class CTextDatePicker;

class CTextDatePickerPopup : public QWidget
{
    Q_OBJECT
public:
    // The anchor is fixed now: the field's bottom-left corner in its window.
    CTextDatePickerPopup(CTextDatePicker* field, QWidget* referenceWindow);
    ~CTextDatePickerPopup() override;

    void showPopup();
    void closePopup();
    // Puts the window's top-left corner on the anchor.
    void updatePosition();

    void setSelectedDate(const QDateTime& date);
    QDateTime selectedDate() const;

    CTextDatePicker* parentTextField() const { return mInput.data(); }
    void setParentTextField(CTextDatePicker* field) { mInput = field; }
    CDatePickerYearMonthSelector* datePicker() const { return mDatePicker; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createControls();
    void selectDate();

    QPointer<CTextDatePicker> mInput;
    CDatePickerYearMonthSelector* mDatePicker = nullptr;
    QPoint mOrigin;
    QPointer<QWidget> m_ReferenceWindow;
};
