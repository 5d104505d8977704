#pragma once
// The appointment form at the top of the editor's first tab: subject, location, colour label, start
// and stop with the duration beside the stop time, all-day, reminder, and for a recurring
// appointment the rule in words instead of the dates; a meeting request adds a row for the invitees.
// It loads an appointment but never writes into it: the editor reads the controls back by their tags.
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiCalendarItem;
class CSessionWorker;
class IContactTokenField;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Entry-kind flags of the editor that the form reads.
namespace AppointmentKind {
inline constexpr uint32_t Timer = 0x01;        // lives in the automation-timer archive
inline constexpr uint32_t HasAttendees = 0x02;
inline constexpr uint32_t Stored = 0x04;
inline constexpr uint32_t Meeting = 0x08;      // opens as a meeting request
inline constexpr uint32_t Anniversary = 0x10;
inline constexpr uint32_t Occurrence = 0x20;   // one occurrence of a series
}  // namespace AppointmentKind

class CMessageCalendarDetailView : public QWidget
{
    Q_OBJECT
public:
    enum Tag {
        TagToButton = 125,
        TagToField = 126,
        TagSubject = 103,
        TagLocation = 105,
        TagLabel = 107,
        TagStartDate = 108,
        TagStartTime = 112,
        TagYear = 124,
        TagAllDay = 117,
        TagAllDayNoWorkDay = 118,
        TagStopDate = 111,
        TagStopTime = 113,
        TagReminderList = 115,
        TagReminder = 116,
        TagRecurrenceText = 123,
    };

    explicit CMessageCalendarDetailView(QWidget* parent = nullptr);

    // Every user change of a value.
    std::function<void()> onModified;

    void initializeContentForItem(const std::shared_ptr<CApiCalendarItem>& item, uint32_t flags, bool newItem);
    void setStartDate(const QDateTime& date, bool setZero = false);
    void setEndDate(const QDateTime& date);
    void setDuration(int32_t minutes) { m_nDuration = minutes; }
    int32_t duration() const { return m_nDuration; }
    void setAllDayEvent();
    // Minutes before the start, -1 for none.
    void setReminder(int32_t minutes);
    // Shows the rule in words in place of the dates (the item's rule and the form's flags).
    void setRecurring(bool recurring);
    bool recurringFlag() const { return m_fRecurring; }
    void setRecurringFlag(bool on) { m_fRecurring = on; }
    void setInvitation(bool on);
    bool invitation() const { return m_fInvitation; }
    void setCurrentCalendarItem(const std::shared_ptr<CApiCalendarItem>& item) { mCurrentCalendarItem = item; }

    void getStartTime(long& hour, long& minute) const;
    void getStopTime(long& hour, long& minute) const;
    QDate startDay() const;
    QDate stopDay() const;

    QWidget* control(int tag) const;
    QLineEdit* subject() const { return m_Subject; }
    QLineEdit* location() const { return m_Location; }
    QComboBox* labelPopUp() const { return m_Label; }
    QDateEdit* startDate() const { return m_StartDate; }
    QDateEdit* stopDate() const { return m_StopDate; }
    QComboBox* startTime() const { return m_StartTime; }
    QComboBox* stopTime() const { return m_StopTime; }
    QComboBox* yearBox() const { return m_Year; }
    QCheckBox* allDay() const { return m_AllDay; }
    QCheckBox* allDayNoWorkDay() const { return m_AllDayNoWorkDay; }
    QCheckBox* reminder() const { return m_Reminder; }
    QComboBox* reminderList() const { return m_ReminderList; }
    IContactTokenField* toField() const { return m_To; }
    QPushButton* toButton() const { return m_ToButton; }
    // The session whose address books the address button offers; without one the button is off.
    void setAddressBookAccount(CAccount* account);
    // The address button: the invitees are chosen in the address book dialog.
    void openAddressBook();
    // The invitees as one line ("a; b"), and the row filled from such a line.
    QString toText() const;
    void setToText(const QString& text);
    QLabel* recurrenceText() const { return m_RecurrenceText; }

    // The time rules while the user edits.
    void onStopTimeDropDown();
    void onStartTimeChanged();
    void onStopTimeChanged();
    // Times typed into the boxes and not yet taken (the save road takes them first): the same rules
    // as a choice from the list.
    void commitTypedTimes();
    void startDateChanged();
    void endDateChanged();
    void onAlldayEventClicked();

private:
    void modified();
    int startMinute() const;
    void setStopDay(const QDate& day);
    // The label pop-up: "None", then the names with their colour swatches.
    void fillLabels(const QStringList& names);
    void applyStopMinute(int stopMinuteOfDay);
    void setDateYear();
    void onSelEndOkYear();

    QPushButton* m_ToButton = nullptr;
    IContactTokenField* m_To = nullptr;
    QWidget* m_ToRow = nullptr;
    QLineEdit* m_Subject = nullptr;
    QLineEdit* m_Location = nullptr;
    QComboBox* m_Label = nullptr;
    QDateEdit* m_StartDate = nullptr;
    QComboBox* m_StartTime = nullptr;
    QComboBox* m_Year = nullptr;
    QLabel* m_AllDaySymbol = nullptr;
    QCheckBox* m_AllDay = nullptr;
    QCheckBox* m_AllDayNoWorkDay = nullptr;
    QLabel* m_StopLabel = nullptr;
    QDateEdit* m_StopDate = nullptr;
    QComboBox* m_StopTime = nullptr;
    QCheckBox* m_Reminder = nullptr;
    QComboBox* m_ReminderList = nullptr;
    QLabel* m_RecurrenceText = nullptr;
    QWidget* m_DateArea = nullptr;

    int32_t m_nDuration = 0;
    bool m_fRecurring = false;
    bool m_fInvitation = false;
    uint32_t m_dwCalViewFlags = 0;
    CAccount* m_account = nullptr;
    CSessionWorker* m_worker = nullptr;
    bool m_startTyped = false;
    bool m_stopTyped = false;
    int m_quiet = 0;  // programmatic changes in progress: no time rules, no modified mark
    std::shared_ptr<CApiCalendarItem> mCurrentCalendarItem;
};
