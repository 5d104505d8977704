/*
 * Builds the task form and the details tab and keeps their linked controls in step. Loading copies
 * an item's values into the widgets; after that, user signals run handlers that ask TaskFormRules
 * what should follow, write the answer into the dependent controls and report changes through
 * onModified. A date-time on the form is split between a picker for the day and a box for the
 * time; both are looked up by tag, and getTimeCBValue joins them again. The form is read back
 * through its accessors, while the details tab writes itself into the item with prepareFileSave.
 */
#include "Client/Calendar/TaskForm.h"

#include "Client/Calendar/FormRows.h"
#include "Client/Calendar/RecipientTokenField.h"
#include "Client/Calendar/TaskFormRules.h"
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/DatePickerDates.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/Notification.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The stepper is the spin box's arrows alone (the number shows in the field beside it), as wide as
// the style draws them inside its frame.
int stepperWidth(const QSpinBox* box)
{
    // The option is filled by hand because the box is not laid out yet: its size hint serves as
    // the rectangle, so the style can say where the up arrow would sit.
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.rect = QRect(QPoint(), box->sizeHint());
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.frame = true;
    const QRect up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
    const int frame = box->style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, box);
    // Everything from the left edge of the arrows to the right edge of the box, plus one frame
    // width for the left side.
    return option.rect.width() - up.left() + frame;
}

constexpr int kDefaultTimeEntry = 16;  // 08:00
// Seconds per entry of a time box; setTimeBox divides by it to find the entry.
constexpr int kHalfHour = 1800;

QLabel* fieldLabel(QWidget* parent, const char* key)
{
    auto* label = new QLabel(DialogKit::text(key), parent);
    // Plain text keeps Qt from reading markup characters in a translated label as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The entries must stay in half-hour steps from midnight, because setTimeBox works out an entry's
// index from the time alone.
QComboBox* timeBox(QWidget* parent, int tag)
{
    QComboBox* box = FormRows::timeBox(parent, tag, 70);
    FormRows::addHalfHours(box);
    box->setCurrentIndex(kDefaultTimeEntry);
    return box;
}

CTextDatePicker* datePicker(QWidget* parent, int tag, bool allowEmpty)
{
    auto* picker = new CTextDatePicker(parent);
    picker->setAllowEmptydate(allowEmpty);
    picker->setMinimumWidth(200);
    // A picker that may be empty starts empty, so an untouched row means no date; the others start
    // at the current date.
    picker->setSelectedDate(allowEmpty ? DatePickerDates::emptyDate() : QDateTime::currentDateTime());
    ViewCustom::setTag(picker, tag);
    return picker;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A local date-time from the record's server time; invalid for none.
QDateTime localFromServer(const QDateTime& serverDate)
{
    // A moment at or before the epoch counts as no date, so a zero time in the record shows as an
    // empty row and not as 1970.
    if (!serverDate.isValid() || serverDate.toSecsSinceEpoch() <= 0)
        return {};
    return serverDate.toLocalTime();
}

const TaskFormRules::WorkWords& workWords()
{
    // Built on the first call, not at program start, and then kept; each pair holds the singular
    // and the plural of a unit.
    static const TaskFormRules::WorkWords words{
        {DialogKit::text("IDS_DAY"), DialogKit::text("IDS_DAYS")},
        {DialogKit::text("IDS_MINUTE"), DialogKit::text("IDS_MINUTES")}};
    return words;
}

QString workText(int32_t minutes)
{
    // Zero and negative figures get a fixed text without going through the formatter.
    if (minutes <= 0)
        return QStringLiteral("0 %1").arg(DialogKit::text("IDS_HOURS"));
    QString text;
    // The formatter is given seconds, so 90 minutes go in as 5400. Widening before the
    // multiplication keeps large minute counts from overflowing 32 bits.
    FormatCompleteTimeString(int64_t(minutes) * 60, text);
    return text;
}

}  // namespace

// Default values are set before the signals are connected, so building the form does not run the
// handlers or report a change.
CMessageTaskDetailView::CMessageTaskDetailView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 4, 5, 4);

    const FormRows::RecipientRow toRow = FormRows::recipientRow(this, TagToButton, TagToField);
    m_ToRow = toRow.row;
    m_ToButton = toRow.button;
    m_To = toRow.field;
    outer->addWidget(m_ToRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    outer->addLayout(grid);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_CALSUBJECT"), 0, 0);
    m_Subject = new QLineEdit(this);
    ViewCustom::setTag(m_Subject, TagSubject);
    grid->addWidget(m_Subject, 0, 1, 1, 7);
    grid->addWidget(separator(this), 1, 0, 1, 8);

    grid->addWidget(fieldLabel(this, "IDC_STATICTASK_DUEDATE"), 2, 0);
    m_DueDate = datePicker(this, TagDueDate, true);
    grid->addWidget(m_DueDate, 2, 1);
    m_DueTime = timeBox(this, TagDueTime);
    grid->addWidget(m_DueTime, 2, 2);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_STATUS"), 2, 3);
    m_Status = new QComboBox(this);
    // The order of the texts matters: the index of an entry is used directly as the task status
    // when an item is loaded and when the rules are asked.
    for (const char* key : nStatusTextIDs)
        m_Status->addItem(DialogKit::text(key));
    m_Status->setMinimumWidth(200);
    ViewCustom::setTag(m_Status, TagStatus);
    grid->addWidget(m_Status, 2, 4, 1, 4);

    grid->addWidget(fieldLabel(this, "IDC_STATICTASK_STARTDATE"), 3, 0);
    m_StartDate = datePicker(this, TagStartDate, true);
    grid->addWidget(m_StartDate, 3, 1);
    m_StartTime = timeBox(this, TagStartTime);
    grid->addWidget(m_StartTime, 3, 2);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_PRIORITY"), 3, 3);
    m_Priority = new QComboBox(this);
    PopUpButtonCustom::fillPopupMenuForPriority(m_Priority);
    // Entry 1 is the one an item with priority 0 is shown with; see the mapping in
    // initializeContentForItem.
    m_Priority->setCurrentIndex(1);
    ViewCustom::setTag(m_Priority, TagPriority);
    grid->addWidget(m_Priority, 3, 4);
    QLabel* percentLabel = fieldLabel(this, "IDC_STATIC_PERCOMPLETED");
    percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(percentLabel, 3, 5);
    m_Percent = new QLineEdit(QStringLiteral("0 %"), this);
    m_Percent->setFixedWidth(60);
    ViewCustom::setTag(m_Percent, TagPercent);
    grid->addWidget(m_Percent, 3, 6);
    m_Stepper = new QSpinBox(this);
    m_Stepper->setRange(0, 100);
    m_Stepper->setSingleStep(25);
    // Without wrapping, a step up at 100 stays at 100 and does not jump to 0.
    m_Stepper->setWrapping(false);
    m_Stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The fixed width cuts the number part away and leaves the arrows, since m_Percent shows the
    // figure.
    m_Stepper->setFixedWidth(stepperWidth(m_Stepper));
    ViewCustom::setTag(m_Stepper, TagStepper);
    grid->addWidget(m_Stepper, 3, 7);
    grid->setColumnStretch(8, 1);
    outer->addWidget(separator(this));

    auto* reminderRow = new QHBoxLayout;
    m_Reminder = DialogKit::checkBox(this, "reminder", "IDC_CHECKCAL_REMINDER");
    ViewCustom::setTag(m_Reminder, TagReminder);
    m_ReminderDate = datePicker(this, TagReminderDate, false);
    m_ReminderDate->setSelectedDate(QDateTime(TaskFormRules::nextWorkingDay(QDate::currentDate()), QTime(0, 0)));
    m_ReminderDate->setEnabled(false);
    m_ReminderTime = timeBox(this, TagReminderTime);
    m_ReminderTime->setEnabled(false);
    reminderRow->addWidget(m_Reminder);
    reminderRow->addWidget(m_ReminderDate);
    reminderRow->addWidget(m_ReminderTime);
    reminderRow->addStretch();
    outer->addLayout(reminderRow);

    m_RequestRow = new QWidget(this);
    auto* requestLayout = new QVBoxLayout(m_RequestRow);
    requestLayout->setContentsMargins(0, 0, 0, 0);
    m_KeepCopy = DialogKit::checkBox(m_RequestRow, "keepCopy", "IDC_CHECK_KEEPCOPY");
    m_KeepCopy->setChecked(true);
    ViewCustom::setTag(m_KeepCopy, TagKeepCopy);
    m_SendStatus = DialogKit::checkBox(m_RequestRow, "sendStatus", "IDC_CHECK_SENDSTATUS");
    m_SendStatus->setChecked(true);
    ViewCustom::setTag(m_SendStatus, TagSendStatus);
    requestLayout->addWidget(m_KeepCopy);
    requestLayout->addWidget(m_SendStatus);
    outer->addWidget(m_RequestRow);
    // Assign mode is off at this point, so this hides the address row and the request options
    // until the mode is enabled.
    rearangeControls();

    connect(m_ToButton, &QPushButton::clicked, this, [this] {
        if (onAddressBook)
            onAddressBook();
    });
    m_To->setEditHandler([this] { modified(); });
    connect(m_Subject, &QLineEdit::textEdited, this, [this] { modified(); });
    connect(m_Percent, &QLineEdit::textEdited, this, [this] { modified(); });
    // The status follows the percentage when typing ends (Enter or loss of focus), not at each
    // digit; otherwise typing 100 would pass through 1 and 10 first.
    connect(m_Percent, &QLineEdit::editingFinished, this, [this] { onPercentEdited(); });
    // activated comes from user choices alone, so handlers may call setCurrentIndex on a combo box
    // without starting each other again.
    connect(m_Status, &QComboBox::activated, this, [this] { onStatusSelected(); });
    connect(m_Priority, &QComboBox::activated, this, [this] { modified(); });
    // valueChanged also fires when code sets the value, which is why code that only mirrors a
    // percentage blocks the stepper's signals.
    connect(m_Stepper, &QSpinBox::valueChanged, this, [this] { onStepperChange(); });
    connect(m_Reminder, &QCheckBox::toggled, this, [this] { onReminderChanged(); });
    connect(m_KeepCopy, &QCheckBox::clicked, this, [this] { modified(); });
    connect(m_SendStatus, &QCheckBox::clicked, this, [this] { modified(); });
    for (QComboBox* box : {m_DueTime, m_StartTime}) {
        // Captured by value as a flag, so each box's handlers know which row changed and the other
        // row is the one to move.
        const bool due = box == m_DueTime;
        connect(box, &QComboBox::activated, this, [this, due] {
            checkDueStartTime(due);
            modified();
        });
        // Catches times typed by hand, which activated does not cover. lineEdit() is null on a
        // combo box that is not editable, so these boxes have to be editable.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, due] { checkDueStartTime(due); });
    }
    connect(m_ReminderTime, &QComboBox::activated, this, [this] { modified(); });
    // The notification is not tied to one picker, so the sender decides: due and start need the
    // order check, the reminder only reports a change, and other senders are ignored.
    NotificationCenter::defaultCenter().addObserver(kNotifyDatePickerDateChanged, this, [this](const BusNotification& n) {
        if (n.sender() == m_DueDate || n.sender() == m_StartDate) {
            checkDueStartTime(n.sender() == m_DueDate);
            modified();
        } else if (n.sender() == m_ReminderDate) {
            modified();
        }
    });
}

// The observer's lambda holds this view's pointer; left registered, a later date change would call
// into a destroyed object.
CMessageTaskDetailView::~CMessageTaskDetailView() { NotificationCenter::defaultCenter().removeObserver(this); }

QString CMessageTaskDetailView::toText() const
{
    return RecipientTokenField::text(*m_To);
}

void CMessageTaskDetailView::setToText(const QString& text)
{
    // Blank text empties the field; other text is handed to the field to be turned into contacts.
    if (text.trimmed().isEmpty())
        m_To->clear();
    else
        m_To->addContactsFromString(text);
}

QWidget* CMessageTaskDetailView::control(int tag) const
{
    // The search includes nested widgets, such as the controls inside the request row, and returns
    // the first match, so tags must be unique within the form. An unknown tag gives null, which
    // callers check.
    for (QWidget* w : findChildren<QWidget*>())
        if (ViewCustom::tag(w) == tag)
            return w;
    return nullptr;
}

void CMessageTaskDetailView::modified()
{
    if (onModified)
        onModified();
}

// Stores the mode only; the rows appear or vanish when rearangeControls is called afterwards.
void CMessageTaskDetailView::setAssignEnabled(bool on) { m_fAssignMode = on; }

void CMessageTaskDetailView::rearangeControls()
{
    m_ToRow->setVisible(m_fAssignMode);
    m_RequestRow->setVisible(m_fAssignMode);
}

void CMessageTaskDetailView::setTimeBox(QComboBox* box, const QDateTime& local)
{
    // Seconds of the minute are dropped. 08:30 gives 30600, which divides evenly into entry 17;
    // 08:10 gives 29400, leaves 600 over and is therefore shown as text.
    const int seconds = local.time().hour() * 3600 + local.time().minute() * 60;
    if (seconds % kHalfHour == 0) {
        box->setCurrentIndex(seconds / kHalfHour);
    } else {
        // The selection has to be cleared first: setCurrentIndex replaces the text of an editable
        // box and would wipe out a time written before it.
        box->setCurrentIndex(-1);
        box->setEditText(local.toString(QStringLiteral("HH:mm")));
    }
}

void CMessageTaskDetailView::setRow(int dateTag, int timeTag, const QDateTime& local)
{
    auto* picker = qobject_cast<CTextDatePicker*>(control(dateTag));
    auto* box = qobject_cast<QComboBox*>(control(timeTag));
    if (!picker || !box)
        return;
    // The picker gets the day at midnight, as the time lives in the box. An invalid date-time
    // empties the picker and leaves the time box as it was.
    picker->setSelectedDate(local.isValid() ? QDateTime(local.date(), QTime(0, 0)) : DatePickerDates::emptyDate());
    if (local.isValid())
        setTimeBox(box, local);
}

void CMessageTaskDetailView::setPercentShown(int percent)
{
    m_Percent->setText(QStringLiteral("%1 %").arg(percent));
    // Without the blocker, setting the stepper would run onStepperChange, which could overwrite
    // the status and would report a change the user did not make.
    const QSignalBlocker quiet(m_Stepper);
    m_Stepper->setValue(percent);
}

void CMessageTaskDetailView::initializeContentForItem(const std::shared_ptr<CApiTaskItem>& item, int assignMode, bool isNew)
{
    mCurrentTaskItem = item;
    mAssignMode = assignMode;
    // The item and the mode are remembered even when the defaults stay on screen.
    if (!item || isNew)
        return;
    m_Subject->setText(item->subject());
    setRow(TagStartDate, TagStartTime, localFromServer(item->getStartTime()));
    setRow(TagDueDate, TagDueTime, localFromServer(item->getDueTime()));
    // The cap is applied while the value is still unsigned, so a huge stored figure becomes 100
    // and cannot turn negative in the conversion to int.
    setPercentShown(int(std::min<uint32_t>(item->getPercentage(), 100)));
    const int status = int(item->getTaskStatus());
    // A status outside the list shows as the nearest entry, for instance 7 as entry 4. The
    // completed flag below uses the unclamped value.
    m_Status->setCurrentIndex(std::clamp(status, 0, 4));
    m_fWasCompleted = status == TASKSTATUS_COMPLETED;
    if (const std::shared_ptr<CApiMessageOptions> options = item->copyOptions()) {
        // Stored numbers and list positions differ: 2 selects entry 2, 1 selects entry 0 and 0
        // selects entry 1. Another value leaves the selection alone.
        const int32_t priority = options->priority();
        if (priority == 2)
            m_Priority->setCurrentIndex(2);
        else if (priority == 1)
            m_Priority->setCurrentIndex(0);
        else if (priority == 0)
            m_Priority->setCurrentIndex(1);
    }
    // The stored figure is in local terms: it is converted back before it becomes a date, while
    // the current time is converted to local for the comparison below. Zero or less means no
    // reminder.
    const int32_t reminder = item->getReminder();
    const QDateTime moment = reminder > 0 ? DateCustom::dateWithQorvelTime(DateCustom::convertFromLocal(reminder)).toLocalTime()
                                          : QDateTime();
    // A reminder in the past is not offered again.
    if (moment.isValid() && reminder > DateCustom::convertToLocal(fltime())) {
        m_ReminderDate->setSelectedDate(QDateTime(moment.date(), QTime(0, 0)));
        setTimeBox(m_ReminderTime, moment);
        m_Reminder->setChecked(true);
        onReminderChanged();
    }
}

QDateTime CMessageTaskDetailView::getTimeCBValue(int dateTag, int timeTag) const
{
    auto* picker = qobject_cast<CTextDatePicker*>(control(dateTag));
    auto* box = qobject_cast<QComboBox*>(control(timeTag));
    if (!picker || !box || DatePickerDates::isEmptyDate(picker->selectedDate()))
        return {};
    int hour = 0, minute = 0;
    // Hour and minute start at 0 and are clamped below, so a parsed 24:75 becomes 23:59; an
    // invalid QTime would make the result fall back to midnight.
    TaskFormRules::parseTime(box->currentText(), hour, minute);
    // A local date-time built from its parts keeps the wall clock on daylight-saving days.
    return QDateTime(picker->selectedDate().toLocalTime().date(), QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
}

QDateTime CMessageTaskDetailView::reminderMoment() const
{
    if (!m_Reminder->isChecked())
        return {};
    // Uses the same reader as the due and start rows, so a typed reminder time is clamped in the
    // same way.
    return getTimeCBValue(TagReminderDate, TagReminderTime);
}

void CMessageTaskDetailView::checkDueStartTime(bool dueChanged)
{
    const QDateTime due = getTimeCBValue(TagDueDate, TagDueTime);
    const QDateTime start = getTimeCBValue(TagStartDate, TagStartTime);
    // The rules get both moments, either of which is invalid when its date is empty, and return a
    // new moment for the other row or nothing when the rows may stay.
    const std::optional<QDateTime> moved = TaskFormRules::movedRow(due, start, dueChanged);
    if (!moved)
        return;
    // The row the user just changed keeps its value. setRow fills the time box from code, which
    // emits neither activated nor editingFinished, so the boxes do not trigger a second check.
    if (dueChanged)
        setRow(TagStartDate, TagStartTime, *moved);
    else
        setRow(TagDueDate, TagDueTime, *moved);
}

void CMessageTaskDetailView::onStatusSelected()
{
    // A status for which the rules name no percentage leaves the figure as it is.
    if (const std::optional<int> percent = TaskFormRules::percentForStatus(m_Status->currentIndex()))
        setPercentShown(*percent);
    modified();
}

void CMessageTaskDetailView::onStepperChange()
{
    // The stepper already holds its new value here. The rules may settle on a different
    // percentage, so the result is written back to both the field and the stepper.
    const TaskFormRules::Stepped stepped = TaskFormRules::afterStepper(m_Stepper->value(), m_Status->currentIndex());
    setPercentShown(stepped.percent);
    m_Status->setCurrentIndex(stepped.status);
    modified();
}

void CMessageTaskDetailView::onPercentEdited()
{
    // Only the part before the first space is read, so "50 %" gives 50; a part that is not a whole
    // number gives 0.
    const std::optional<TaskFormRules::Typed> typed =
        TaskFormRules::afterPercentTyped(m_Percent->text().section(QLatin1Char(' '), 0, 0).toInt(), m_Status->currentIndex());
    if (!typed)
        return;
    // The status and the stepper are adjusted, the typed text is not. The change itself was
    // already reported while the user typed.
    m_Status->setCurrentIndex(typed->status);
    const QSignalBlocker quiet(m_Stepper);
    m_Stepper->setValue(typed->stepper);
}

void CMessageTaskDetailView::onReminderChanged()
{
    const bool on = m_Reminder->isChecked();
    // Date and time can be edited only while the reminder is on; their values survive switching it
    // off and on again.
    m_ReminderDate->setEnabled(on);
    m_ReminderTime->setEnabled(on);
    modified();
}

// ---- details tab ----------------------------------------------------------------------------------------

CTaskOptionsView::CTaskOptionsView(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_DET_DATECOMPLETED"), 0, 0);
    m_DateCompleted = datePicker(this, 305, true);
    grid->addWidget(m_DateCompleted, 0, 1);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_DET_TOTALWORK"), 1, 0);
    m_TotalWork = new QLineEdit(workText(0), this);
    ViewCustom::setTag(m_TotalWork, 306);
    grid->addWidget(m_TotalWork, 1, 1);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_DET_ACTWORK"), 2, 0);
    m_ActualWork = new QLineEdit(workText(0), this);
    ViewCustom::setTag(m_ActualWork, 307);
    grid->addWidget(m_ActualWork, 2, 1);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_DET_COMPANY"), 3, 0);
    m_Companies = new QLineEdit(this);
    ViewCustom::setTag(m_Companies, 308);
    grid->addWidget(m_Companies, 3, 1, 1, 2);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_DET_RESOURCES"), 4, 0, 1, 3);
    mResourceText = new QTextEdit(this);
    mResourceText->setAcceptRichText(false);
    mResourceText->setFixedHeight(120);
    grid->addWidget(mResourceText, 5, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(6, 1);
    // The texts as first shown, matching the zero minutes the members start with, so an untouched
    // new task is saved with 0 for both figures.
    m_totalShown = m_TotalWork->text();
    m_actualShown = m_ActualWork->text();
    for (QLineEdit* field : {m_TotalWork, m_ActualWork, m_Companies})
        connect(field, &QLineEdit::textEdited, this, [this] {
            if (onModified)
                onModified();
        });
    connect(mResourceText, &QTextEdit::textChanged, this, [this] {
        // textChanged also fires when code fills the field, so the document's modified flag is
        // checked before a change is reported.
        if (onModified && mResourceText->document()->isModified())
            onModified();
    });
}

CTaskOptionsView::~CTaskOptionsView() = default;

void CTaskOptionsView::initializeContentForItem(const std::shared_ptr<CApiTaskItem>& item)
{
    if (!item)
        return;
    // Minutes and shown text are stored as a pair; prepareFileSave depends on both coming from the
    // same item.
    m_totalMinutes = item->getTotalWork();
    m_actualMinutes = item->getActualWork();
    m_totalShown = workText(m_totalMinutes);
    m_actualShown = workText(m_actualMinutes);
    m_TotalWork->setText(m_totalShown);
    m_ActualWork->setText(m_actualShown);
    QString text;
    item->getCompanies(text);
    m_Companies->setText(text);
    text.clear();
    item->getResources(text);
    mResourceText->setPlainText(text);
    // Marks the loaded text as the unmodified state, so that later edits are what counts as a
    // change.
    mResourceText->document()->setModified(false);
    const QDateTime completed = item->getDateCompleted();
    m_DateCompleted->setSelectedDate(completed.isValid() && completed.toSecsSinceEpoch() > 0 ? completed
                                                                                               : DatePickerDates::emptyDate());
}

void CTaskOptionsView::prepareFileSave(CApiTaskItem& item)
{
    // The picker's date is passed on as it is, including the empty date when none was chosen.
    item.setDateCompleted(m_DateCompleted->selectedDate());
    item.setCompanies(m_Companies->text());
    item.setResources(mResourceText->toPlainText());
    // A figure shown as days and hours is read back as what it shows, not as hours only.
    item.setTotalWork(m_TotalWork->text() == m_totalShown ? m_totalMinutes
                                                          : TaskFormRules::workMinutes(m_TotalWork->text(), workWords()));
    // Same test as for the total: with 600 minutes loaded and the text unchanged, 600 is stored
    // again; any other text is parsed with the day and minute words. Comparing texts means that
    // retyping the shown text also keeps the original minutes.
    item.setActualWork(m_ActualWork->text() == m_actualShown ? m_actualMinutes
                                                             : TaskFormRules::workMinutes(m_ActualWork->text(), workWords()));
}
