#pragma once
// The task editor's two inputs: the form of the first tab (addressees in assign mode, subject, due and
// start, status, priority, percentage, reminder and the two request options) and the details tab
// (date completed, work figures, companies, resources). The form only shows an item; the editor reads
// its controls back. Status and percentage follow each other, and the due time never stays before
// the start.
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class CApiTaskItem;
class IContactTokenField;
class CTextDatePicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;

class CMessageTaskDetailView : public QWidget
{
    Q_OBJECT
public:
    enum Tag : int {
        TagSubject = 203,
        TagDueDate = 208,
        TagStartDate = 211,
        TagDueTime = 212,
        TagStartTime = 213,
        TagReminder = 215,
        TagStatus = 220,
        TagPriority = 221,
        TagPercent = 222,
        TagStepper = 223,
        TagToButton = 225,
        TagToField = 226,
        TagReminderDate = 228,
        TagReminderTime = 229,
        TagKeepCopy = 230,
        TagSendStatus = 231,
    };

    explicit CMessageTaskDetailView(QWidget* parent = nullptr);
    ~CMessageTaskDetailView() override;

    // Shows the item; a new item (or none) keeps the defaults of creation.
    void initializeContentForItem(const std::shared_ptr<CApiTaskItem>& item, int assignMode, bool isNew);
    void setAssignEnabled(bool on);
    bool assignEnabled() const { return m_fAssignMode; }
    void rearangeControls();

    // The date of a row with the time of its box, as a local date-time; invalid for an empty date.
    QDateTime getTimeCBValue(int dateTag, int timeTag) const;
    // Moves the row that did not change when the due time lies before the start.
    void checkDueStartTime(bool dueChanged);
    // Puts a date-time into a row (the date, and the time as an entry or as "HH:mm").
    void setRow(int dateTag, int timeTag, const QDateTime& local);
    // The reminder chosen, as a local date-time; invalid when the box is off.
    QDateTime reminderMoment() const;

    void onStatusSelected();
    void onStepperChange();
    void onPercentEdited();
    void onReminderChanged();

    // Every user change.
    std::function<void()> onModified;
    // The address button.
    std::function<void()> onAddressBook;

    QWidget* control(int tag) const;
    QLineEdit* subject() const { return m_Subject; }
    IContactTokenField* toField() const { return m_To; }
    // The addressees as one line ("a; b"), and the row filled from such a line.
    QString toText() const;
    void setToText(const QString& text);
    QPushButton* toButton() const { return m_ToButton; }
    CTextDatePicker* dueDate() const { return m_DueDate; }
    CTextDatePicker* startDate() const { return m_StartDate; }
    QComboBox* dueTime() const { return m_DueTime; }
    QComboBox* startTime() const { return m_StartTime; }
    QComboBox* status() const { return m_Status; }
    QComboBox* priority() const { return m_Priority; }
    QLineEdit* percent() const { return m_Percent; }
    QSpinBox* stepper() const { return m_Stepper; }
    QCheckBox* reminder() const { return m_Reminder; }
    CTextDatePicker* reminderDate() const { return m_ReminderDate; }
    QComboBox* reminderTime() const { return m_ReminderTime; }
    QCheckBox* keepCopy() const { return m_KeepCopy; }
    QCheckBox* sendStatus() const { return m_SendStatus; }
    bool wasCompleted() const { return m_fWasCompleted; }

private:
    void modified();
    void setTimeBox(QComboBox* box, const QDateTime& local);
    void setPercentShown(int percent);

    QWidget* m_ToRow = nullptr;
    QPushButton* m_ToButton = nullptr;
    IContactTokenField* m_To = nullptr;
    QLineEdit* m_Subject = nullptr;
    CTextDatePicker* m_DueDate = nullptr;
    QComboBox* m_DueTime = nullptr;
    QComboBox* m_Status = nullptr;
    CTextDatePicker* m_StartDate = nullptr;
    QComboBox* m_StartTime = nullptr;
    QComboBox* m_Priority = nullptr;
    QLineEdit* m_Percent = nullptr;
    QSpinBox* m_Stepper = nullptr;
    QCheckBox* m_Reminder = nullptr;
    CTextDatePicker* m_ReminderDate = nullptr;
    QComboBox* m_ReminderTime = nullptr;
    QWidget* m_RequestRow = nullptr;
    QCheckBox* m_KeepCopy = nullptr;
    QCheckBox* m_SendStatus = nullptr;

    std::shared_ptr<CApiTaskItem> mCurrentTaskItem;
    int mAssignMode = 0;
    bool m_fAssignMode = false;
    bool m_fWasCompleted = false;
};

class CTaskOptionsView : public QWidget
{
    Q_OBJECT
public:
    explicit CTaskOptionsView(QWidget* parent = nullptr);
    ~CTaskOptionsView() override;

    void initializeContentForItem(const std::shared_ptr<CApiTaskItem>& item);
    // Writes the tab into the item; a work figure the user left as shown keeps its minutes.
    void prepareFileSave(CApiTaskItem& item);

    std::function<void()> onModified;

    CTextDatePicker* dateCompleted() const { return m_DateCompleted; }
    QLineEdit* totalWork() const { return m_TotalWork; }
    QLineEdit* actualWork() const { return m_ActualWork; }
    QLineEdit* companies() const { return m_Companies; }
    QTextEdit* resources() const { return mResourceText; }

private:
    CTextDatePicker* m_DateCompleted = nullptr;
    QLineEdit* m_TotalWork = nullptr;
    QLineEdit* m_ActualWork = nullptr;
    QLineEdit* m_Companies = nullptr;
    QTextEdit* mResourceText = nullptr;
    int32_t m_totalMinutes = 0, m_actualMinutes = 0;
    QString m_totalShown, m_actualShown;
};
