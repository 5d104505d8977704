#pragma once
// Makes an appointment (or an automation timer) recur, changes its rule or removes it: the time of
// one occurrence (start, stop, duration or all day), the kind of rule with its settings, and the end
// of the series. Confirming writes the rule into the item's record and leaves start, stop and
// duration for the editor; Remove clears the rule; Cancel puts the record back as it was given.
#include "Client/Dialogs/Base/Dialog.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>

class CApiCalendarItem;
class CRecurrencePattern;
class CTextDatePicker;
class CBox;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDialogRecurrence : public CDialogBase
{
    Q_OBJECT
public:
    // Kinds as the dialog numbers them (the rule's kind is one more).
    enum Kind { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3, Minutes = 4 };

    CDialogRecurrence();
    ~CDialogRecurrence() override;

    // The editor's entry-kind flags; 0x01 is an automation timer.
    void setCalViewFlags(uint32_t flags) { m_dwCalViewFlags = flags; }
    void setCalendarItem(const std::shared_ptr<CApiCalendarItem>& item);
    void setStartDate(const QDateTime& date) { m_startDate = date; }
    void setStopDate(const QDateTime& date) { m_stopDate = m_origStopDate = date; }
    // Minutes of one occurrence; shows them in the duration box.
    void setDuration(int32_t minutes);

    QDateTime getStartDate() const { return m_startDate; }
    QDateTime getStopDate() const { return m_stopDate; }
    int32_t getDuration() const { return m_nDuration; }
    bool getValidStopDate() const { return m_fValidStopDate; }
    int getTypePattern() const { return m_nTypePattern; }
    bool isRecurring() const { return m_fIsRecurring; }
    void getStartTime(long& hour, long& minute) const;
    void getStopTime(long& hour, long& minute) const;

    bool onDisplay() override;
    // Yes ("OK"): confirm; OK ("Remove"): remove the rule; Cancel: restore.
    bool onButtonYes() override;
    bool onButtonOk() override;
    bool onButtonCancel() override;

private:
    static CDialogBaseView* loadRecurrenceLayout();
    template <class T>
    T* outlet(const char* name) const;
    QRadioButton* kindButton(int kind) const;
    void onChangeSeriesType();
    void selectSubviewBySelectedRadioButton();
    void switchAllDayEvent(bool allDay);
    void fillStopTimes();
    void showStopTime();
    void onEditStartTimeChanged();
    void onEditStopTimeChanged();
    void onEditDurationTimeChanged();
    void onDurationTimeChanged(int index);
    void finishPendingEdit();
    void readRule();
    // The rule as the controls give it, written into the pattern; false when the dialog stays open.
    bool writeRule();
    void restoreRecord();
    QDateTime startOfDay(const QDate& day) const;

    // Outlets.
    CBox* mBoxAppointedTime = nullptr;
    QWidget* mImageArrow = nullptr;
    QWidget* mImageClock = nullptr;
    QLabel* mLabelStart = nullptr;
    QComboBox* mComboTimeStart = nullptr;
    QComboBox* mComboTimeEnd = nullptr;
    QComboBox* mComboTimeDuration = nullptr;
    CTextDatePicker* mDatePickerStart = nullptr;
    CTextDatePicker* mDatePickerEnd = nullptr;
    QCheckBox* mCheckAllDay = nullptr;
    QButtonGroup* mRadioSeriesType = nullptr;
    QRadioButton* mCheckNoEndDate = nullptr;
    QRadioButton* mCheckEndDate = nullptr;
    std::array<QWidget*, 5> mPages{};
    QLineEdit* mMinutlyEditDays = nullptr;
    QComboBox* mMinutlyComboTo = nullptr;
    QLineEdit* mDailyEditDays = nullptr;
    QRadioButton* mDailyCheckAll = nullptr;
    QRadioButton* mDailyCheckWorkday = nullptr;
    QLineEdit* mWeeklyEditWeek = nullptr;
    std::array<QCheckBox*, 7> mWeeklyDays{};  // Sunday first
    QRadioButton* mMonthlyCheckDay = nullptr;
    QRadioButton* mMonthlyCheckAt = nullptr;
    QLineEdit* mMonthlyEditDay = nullptr;
    QLineEdit* mMonthlyEditDayMonth = nullptr;
    QLineEdit* mMonthlyEditAtMonth = nullptr;
    QComboBox* mMonthlyPopupWhichWeekDay = nullptr;
    QComboBox* mMonthlyPopupWeekDay = nullptr;
    QRadioButton* mYearlyCheckEvery = nullptr;
    QRadioButton* mYearlyCheckAt = nullptr;
    QLineEdit* mYearlyEditDay = nullptr;
    QComboBox* mYearlyPopupEveryMonth = nullptr;
    QComboBox* mYearlyPopupWhichWeekDay = nullptr;
    QComboBox* mYearlyPopupWeekDay = nullptr;
    QComboBox* mYearlyPopupMonth = nullptr;

    // State.
    QDateTime m_stopDate;
    QDateTime m_origStopDate;
    QDateTime m_startDate;
    std::shared_ptr<CApiCalendarItem> m_pItem;
    std::unique_ptr<CRecurrencePattern> m_pPattern;
    // The record and calendar flags as given, put back on Cancel.
    TSendRec m_originalRecord;
    uint32_t m_originalCalFlags = 0;
    bool m_fIsRecurring = false;
    int32_t m_nDuration = 0;
    bool m_fValidStopDate = false;
    int m_nTypePattern = Weekly;
    int m_nEndFormat = 0;
    uint32_t m_dwCalViewFlags = 0;
    QComboBox* mTextCellEdited = nullptr;
    bool m_fEnded = false;
};
