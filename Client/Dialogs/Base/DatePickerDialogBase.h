#pragma once
// What the three date dialogs share: a modal dialog (OK and Cancel, closable) that chooses one date
// and time in a window of its own. The date dialogs show a calendar, the calendar week and the day
// counter; the date-and-time dialog adds a time field; the time dialog has the time field only. Every
// control reports to updateDate(), which keeps the others and the top lines in step.
//
// Use: construct, setSelectedDate(), runModal(); DialogResult::OK means selectedDate() holds the
// chosen value.
#include "Client/Dialogs/Base/Dialog.h"

#include <QDateTime>

class CDatePickerYearMonthSelector;
class CImageView;
class QComboBox;
class QDateTimeEdit;
class QLabel;

class CDatePickerDialogBase : public CDialogBase
{
    Q_OBJECT
public:
    enum class Kind { Date, DateTime, Time };

    // Keeps the date only when it lies after 1970-01-01 00:00 UTC; otherwise the current moment stays.
    void setSelectedDate(const QDateTime& date);
    QDateTime selectedDate() const { return mCurrentSelectedDate; }

    bool onDisplay() override;
    // The action of every control: the calendar, the time field, the week list and the Now button.
    void updateDate(QObject* sender);
    void updateDisplay();

    Kind kind() const { return m_Kind; }
    CImageView* imageView() const { return m_ImageView; }
    QLabel* topLabel() const { return mTop1Label; }
    QLabel* top2Label() const { return mTop2Label; }
    // Null in the time dialog.
    CDatePickerYearMonthSelector* datePicker() const { return mDatePicker; }
    QComboBox* calenderWeek() const { return mCalenderWeek; }
    QLabel* dateLabel() const { return mDateLabel; }
    QLabel* calenderWeekLabel() const { return mCalenderWeekLabel; }
    // Null in the date dialog.
    QDateTimeEdit* timePicker() const { return mTimePicker; }
    QLabel* timeLabel() const { return mTimeLabel; }
    QPushButton* nowButton() const { return mNowButton; }

protected:
    CDatePickerDialogBase(Kind kind, const QString& layout);

private:
    static CDialogBaseView* loadPickerLayout(const QString& layout);
    void showSelectedDate(QObject* except);
    void fillWeekList();

    Kind m_Kind;
    CImageView* m_ImageView = nullptr;
    QLabel* mTop1Label = nullptr;
    QLabel* mTop2Label = nullptr;
    CDatePickerYearMonthSelector* mDatePicker = nullptr;
    QComboBox* mCalenderWeek = nullptr;
    QPushButton* mNowButton = nullptr;
    QLabel* mDateLabel = nullptr;
    QLabel* mCalenderWeekLabel = nullptr;
    QDateTimeEdit* mTimePicker = nullptr;
    QLabel* mTimeLabel = nullptr;
    QDateTime mCurrentSelectedDate;
    bool m_Showing = false;
};
