/*
 * Builds the appointment form in code and keeps its start, stop and duration consistent while the
 * user edits. The start boxes and m_nDuration, in minutes, are the leading values: changes to the
 * start keep the duration, changes to the stop work it out anew, and either way the stop list is
 * rebuilt from both. The date arithmetic itself lies in AppointmentFormRules; the handlers here
 * read the boxes, call it and write the answer back. User edits end in modified(), which stays
 * silent while m_quiet is above zero, so values loaded from an item do not count as changes.
 */
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "Client/SessionWorker.h"
#include "Client/Categories/ColorCustom.h"

#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/AttendeeList.h"
#include "Client/Calendar/FormRows.h"
#include "Client/Calendar/RecipientTokenField.h"
#include "Client/Calendar/RecurrenceText.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QPainter>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kDayMinutes = 1440;
// Counts the "none" entry at index 0 as well, so there are ten named labels, 1 to 10.
constexpr int kLabelCount = 11;

QLabel* fieldLabel(QWidget* parent, const char* key)
{
    auto* label = new QLabel(DialogKit::text(key), parent);
    // Plain text keeps angle brackets in a translated string from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(80);
    return label;
}

QDateEdit* dateBox(QWidget* parent, int tag)
{
    auto* edit = new QDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("ddd dd.MM.yyyy"));
    edit->setMinimumWidth(200);
    ViewCustom::setTag(edit, tag);
    return edit;
}

}  // namespace

CMessageCalendarDetailView::CMessageCalendarDetailView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 4, 5, 4);

    // Invitation row.
    const FormRows::RecipientRow toRow = FormRows::recipientRow(this, TagToButton, TagToField);
    m_ToRow = toRow.row;
    m_ToButton = toRow.button;
    m_To = toRow.field;
    // Stays disabled until setAddressBookAccount() supplies an account, since openAddressBook()
    // can do nothing without one.
    m_ToButton->setEnabled(false);
    m_ToRow->setVisible(false);
    outer->addWidget(m_ToRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    outer->addLayout(grid);
    grid->addWidget(fieldLabel(this, "IDC_STATIC_CALSUBJECT"), 0, 0);
    m_Subject = new QLineEdit(this);
    ViewCustom::setTag(m_Subject, TagSubject);
    grid->addWidget(m_Subject, 0, 1, 1, 5);

    grid->addWidget(fieldLabel(this, "IDC_STATICCAL_LOCATION"), 1, 0);
    m_Location = new QLineEdit(this);
    ViewCustom::setTag(m_Location, TagLocation);
    grid->addWidget(m_Location, 1, 1, 1, 3);
    auto* labelLabel = fieldLabel(this, "IDC_STATIC_LABEL");
    labelLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(labelLabel, 1, 4);
    m_Label = new QComboBox(this);
    m_Label->setMinimumWidth(125);
    ViewCustom::setTag(m_Label, TagLabel);
    // Numbered until the user's label names are read.
    QStringList numbered;
    for (int i = 1; i < kLabelCount; ++i)
        numbered << DialogKit::text("IDS_CALLABEL").arg(i);
    fillLabels(numbered);
    grid->addWidget(m_Label, 1, 5);

    // Dates, or the rule in words for a recurring appointment.
    m_DateArea = new QWidget(this);
    auto* dates = new QGridLayout(m_DateArea);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setHorizontalSpacing(10);
    dates->addWidget(fieldLabel(m_DateArea, "IDC_STATICCAL_STARTTIME"), 0, 0);
    m_StartDate = dateBox(m_DateArea, TagStartDate);
    dates->addWidget(m_StartDate, 0, 1);
    m_StartTime = FormRows::timeBox(m_DateArea, TagStartTime, 70);
    FormRows::addHalfHours(m_StartTime);
    m_Year = FormRows::timeBox(m_DateArea, TagYear, 70);
    m_Year->addItems(AppointmentFormRules::anniversaryYears(QDate::currentDate().year()));
    m_Year->setVisible(false);
    m_AllDaySymbol = new QLabel(m_DateArea);
    m_AllDaySymbol->setPixmap(QIcon::fromTheme(QStringLiteral("view-calendar-day")).pixmap(22, 22));
    m_AllDaySymbol->setVisible(false);
    auto* startCell = new QHBoxLayout;
    startCell->addWidget(m_StartTime);
    startCell->addWidget(m_Year);
    startCell->addWidget(m_AllDaySymbol);
    dates->addLayout(startCell, 0, 2);
    m_AllDay = DialogKit::checkBox(m_DateArea, "allDay", "IDC_CHECKCAL_ALLDAY");
    ViewCustom::setTag(m_AllDay, TagAllDay);
    dates->addWidget(m_AllDay, 0, 3);
    m_StopLabel = fieldLabel(m_DateArea, "IDC_STATICCAL_STOPTIME");
    dates->addWidget(m_StopLabel, 1, 0);
    m_StopDate = dateBox(m_DateArea, TagStopDate);
    dates->addWidget(m_StopDate, 1, 1);
    m_StopTime = FormRows::timeBox(m_DateArea, TagStopTime, 170);
    dates->addWidget(m_StopTime, 1, 2);
    m_AllDayNoWorkDay = DialogKit::checkBox(m_DateArea, "allDayNoWorkDay", "IDC_CHECKCAL_ALLDAY_WORKDAY");
    ViewCustom::setTag(m_AllDayNoWorkDay, TagAllDayNoWorkDay);
    m_AllDayNoWorkDay->setVisible(false);
    dates->addWidget(m_AllDayNoWorkDay, 1, 3);
    m_RecurrenceText = new QLabel(this);
    m_RecurrenceText->setTextFormat(Qt::PlainText);
    m_RecurrenceText->setWordWrap(true);
    m_RecurrenceText->setVisible(false);
    ViewCustom::setTag(m_RecurrenceText, TagRecurrenceText);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    auto* reminderColumn = new QVBoxLayout;
    m_Reminder = DialogKit::checkBox(this, "reminder", "IDC_CHECKCAL_REMINDER");
    ViewCustom::setTag(m_Reminder, TagReminder);
    m_ReminderList = new QComboBox(this);
    m_ReminderList->setMaxVisibleItems(15);
    m_ReminderList->setMinimumWidth(150);
    m_ReminderList->addItems(AppointmentFormRules::durationChoiceTexts());
    ViewCustom::setTag(m_ReminderList, TagReminderList);
    reminderColumn->addWidget(m_Reminder);
    reminderColumn->addWidget(m_ReminderList);
    auto* row = new QHBoxLayout;
    row->addWidget(m_DateArea);
    row->addWidget(m_RecurrenceText, 1);
    row->addWidget(line);
    row->addLayout(reminderColumn);
    row->addStretch();
    outer->addLayout(row);

    // The default reminder of the profile.
    const bool remind = GetProfileInt32("MessageEditor\\CalendarSettings", "DefaultReminder", 1) != 0;
    const int index = remind ? GetProfileInt32("MessageEditor\\CalendarSettings", "DefaultReminderValue", 3) : 3;
    // The profile may hold an index the list does not have, so it is clamped; this needs at least
    // one entry in the list.
    m_ReminderList->setCurrentIndex(std::clamp(index, 0, m_ReminderList->count() - 1));
    m_Reminder->setChecked(remind);
    // Set by hand because the toggled handler that normally does this is connected further down.
    m_ReminderList->setEnabled(remind);

    const QDateTime now = QDateTime::currentDateTime();
    m_StartDate->setDate(now.date());
    m_StopDate->setDate(now.date());
    // The list and text of the stop box are worked out from the two dates and the start text, so
    // those are filled in before onStopTimeDropDown() runs.
    m_StartTime->setCurrentIndex(-1);
    m_StartTime->setEditText(QStringLiteral("00:00"));
    onStopTimeDropDown();

    // Connected only after the defaults are in place, so filling them in reports no change. Later
    // on, activated, textEdited and clicked come from the user alone, but dateChanged and toggled
    // also fire when code sets a value; those are the ones that need m_quiet or a signal blocker.
    connect(m_ToButton, &QPushButton::clicked, this, [this] { openAddressBook(); });
    connect(m_Subject, &QLineEdit::textEdited, this, [this] { modified(); });
    connect(m_Location, &QLineEdit::textEdited, this, [this] { modified(); });
    m_To->setEditHandler([this] { modified(); });
    connect(m_Label, &QComboBox::activated, this, [this] { modified(); });
    connect(m_StartTime, &QComboBox::activated, this, [this] { onStartTimeChanged(); });
    // Typing only raises a flag. The time is taken over when editing finishes or when
    // commitTypedTimes() runs, so a half-typed time never moves the stop.
    connect(m_StartTime->lineEdit(), &QLineEdit::textEdited, this, [this] { m_startTyped = true; });
    connect(m_StartTime->lineEdit(), &QLineEdit::editingFinished, this, [this] { onStartTimeChanged(); });
    connect(m_StopTime, &QComboBox::activated, this, [this] { onStopTimeChanged(); });
    connect(m_StopTime->lineEdit(), &QLineEdit::textEdited, this, [this] { m_stopTyped = true; });
    connect(m_StopTime->lineEdit(), &QLineEdit::editingFinished, this, [this] { commitTypedTimes(); });
    connect(m_StartDate, &QDateEdit::dateChanged, this, [this] { startDateChanged(); });
    connect(m_StopDate, &QDateEdit::dateChanged, this, [this] { endDateChanged(); });
    connect(m_AllDay, &QCheckBox::clicked, this, [this] {
        onAlldayEventClicked();
        modified();
    });
    connect(m_AllDayNoWorkDay, &QCheckBox::clicked, this, [this] { modified(); });
    connect(m_Reminder, &QCheckBox::toggled, this, [this](bool on) {
        m_ReminderList->setEnabled(on);
        modified();
    });
    connect(m_ReminderList, &QComboBox::activated, this, [this] { modified(); });
    connect(m_Year, &QComboBox::activated, this, [this] { onSelEndOkYear(); });
    setTabOrder(m_Subject, m_Location);
    setTabOrder(m_Location, m_StartDate);
    setTabOrder(m_StartDate, m_StartTime);
    setTabOrder(m_StartTime, m_AllDay);
    setTabOrder(m_AllDay, m_StopDate);
    setTabOrder(m_StopDate, m_StopTime);
}

// m_quiet is a counter and not a flag because the setters nest: initializeContentForItem() raises
// it to 1, setStartDate() inside it to 2 and back to 1, and the form stays quiet until the
// outermost call is done.
void CMessageCalendarDetailView::modified()
{
    if (!m_quiet && onModified)
        onModified();
}

// Finds a control by the tag given to it in the constructor. The cast is there because the lookup
// works on a non-const view; nothing is changed here.
QWidget* CMessageCalendarDetailView::control(int tag) const
{
    return ViewCustom::viewWithTag(const_cast<CMessageCalendarDetailView*>(this), tag);
}

// Loads an item into the form without reporting changes. The order counts: the start and the
// duration come before the stop, and the dates before setRecurring(), which reads the time boxes
// to word the rule. The item may be null; the kind flags are then still applied.
void CMessageCalendarDetailView::initializeContentForItem(const std::shared_ptr<CApiCalendarItem>& item, uint32_t flags,
                                                          bool newItem)
{
    ++m_quiet;
    mCurrentCalendarItem = item;
    // Stored before any setter runs, because setStartDate(), onAlldayEventClicked() and
    // setRecurring() behave differently for anniversaries and timers.
    m_dwCalViewFlags = flags;
    if (item) {
        QString location;
        item->getLocation(location);
        m_Location->setText(location);
        const QDateTime start = item->getStartTime();
        QDateTime stop = item->getStopTime();
        setStartDate(start);
        if (start > stop)
            stop = start.addSecs(1439 * 60 / kDayMinutes);
        // Whole minutes, so 09:00 to 10:30 gives 90. The check above keeps the value from going
        // negative. It must be set before setEndDate(), which takes the displayed stop time from
        // it.
        m_nDuration = int32_t(start.secsTo(stop) / 60);
        setEndDate(stop);
        // A new item keeps the default reminder that the constructor read from the profile.
        if (!newItem)
            setReminder(item->getReminder());
        // The stored index may lie outside the list, so it is held to 0 to 10.
        m_Label->setCurrentIndex(std::clamp(int(item->getLabelIndex()), 0, m_Label->count() - 1));
        if (item->getAllDayEvent()) {
            m_AllDayNoWorkDay->setChecked(item->getAllDayEventNoWorkDay());
            m_AllDay->setChecked(true);
            onAlldayEventClicked();
        }
        m_Subject->setText(item->subject());
        if (item->isRecurring()) {
            m_fRecurring = true;
            setRecurring(true);
        }
    }
    // An anniversary is locked to all-day with a fixed stop, and the year box takes the place of
    // the start time. It comes after the item's values so that it overrides them, the label
    // included.
    if (flags & AppointmentKind::Anniversary) {
        m_StopLabel->setEnabled(false);
        m_StopDate->setEnabled(false);
        setAllDayEvent();
        m_AllDay->setEnabled(false);
        m_AllDaySymbol->setVisible(false);
        m_StartTime->setVisible(false);
        m_Year->setVisible(true);
        setDateYear();
        m_Label->setCurrentIndex(std::min(8, m_Label->count() - 1));
    }
    --m_quiet;
}

// Shows the moment in local time: 23:30 UTC appears as 00:30 on the next day in a zone one hour
// ahead. With setZero the time box shows 00:00 whatever the time of the date. The stop does not
// follow, since startDateChanged() returns while the form is quiet.
void CMessageCalendarDetailView::setStartDate(const QDateTime& date, bool setZero)
{
    ++m_quiet;
    const QDateTime local = date.toLocalTime();
    m_StartDate->setDate(local.date());
    const QString text = setZero ? QStringLiteral("00:00") : local.time().toString(QStringLiteral("HH:mm"));
    const int index = m_StartTime->findText(text);
    // The index goes first because selecting an entry of an editable box also replaces its text. A
    // time that is not in the list gets index -1 and is still shown by the text set afterwards.
    m_StartTime->setCurrentIndex(index);
    m_StartTime->setEditText(text);
    if (m_dwCalViewFlags & AppointmentKind::Anniversary)
        setDateYear();
    --m_quiet;
}

// Only the day is taken from the argument. The stop time shown is worked out from the start box
// and m_nDuration, so both must be right before the call.
void CMessageCalendarDetailView::setEndDate(const QDateTime& date)
{
    ++m_quiet;
    m_StopDate->setDate(date.toLocalTime().date());
    onStopTimeDropDown();
    --m_quiet;
}

void CMessageCalendarDetailView::setAllDayEvent()
{
    // setChecked() does not emit clicked, so the handler that swaps the visible controls is called
    // directly.
    m_AllDay->setChecked(true);
    onAlldayEventClicked();
}

// -1 means no reminder; other values are turned into an entry of the list. Outside a quiet
// section, a change of the check box still reports a modification through its toggled handler.
void CMessageCalendarDetailView::setReminder(int32_t minutes)
{
    if (minutes == -1) {
        m_Reminder->setChecked(false);
    } else {
        m_Reminder->setChecked(true);
        const QSignalBlocker quiet(m_ReminderList);
        m_ReminderList->setCurrentIndex(AppointmentFormRules::reminderIndexForMinutes(minutes));
    }
    // The toggled handler does not run when the box already had this state, so the list is brought
    // in line here.
    m_ReminderList->setEnabled(m_Reminder->isChecked());
}

// Swaps the date boxes for the rule in words. The text is built from a copy of the item's pattern,
// owned here, together with the times in the form; without an item or a pattern the label keeps
// its earlier text.
void CMessageCalendarDetailView::setRecurring(bool recurring)
{
    if (recurring && mCurrentCalendarItem) {
        if (std::unique_ptr<CRecurrencePattern> pattern = mCurrentCalendarItem->copyRecurrencePattern()) {
            long h = 0, m = 0, sh = 0, sm = 0;
            getStartTime(h, m);
            getStopTime(sh, sm);
            QString text;
            FormatRecurrenceText(text, long(m_dwCalViewFlags), mCurrentCalendarItem->getStartTime(),
                                 mCurrentCalendarItem->getStopTime(), *pattern, h, m, sh, sm);
            m_RecurrenceText->setText(text);
        }
    }
    m_RecurrenceText->setVisible(recurring);
    // The stop time sits in the same area as the other boxes, so for a timer these are hidden one
    // by one; hiding m_DateArea would take the stop time with it.
    if (m_dwCalViewFlags & AppointmentKind::Timer) {
        // A timer keeps its stop time visible.
        m_StartDate->setVisible(!recurring);
        m_StartTime->setVisible(!recurring);
        m_StopDate->setVisible(!recurring);
    } else {
        m_DateArea->setVisible(!recurring);
    }
}

QString CMessageCalendarDetailView::toText() const
{
    return RecipientTokenField::text(*m_To);
}

// Text such as "a, b; c" reaches the field as "a; b; c". Text without names empties the field.
void CMessageCalendarDetailView::setToText(const QString& text)
{
    // Commas part invitees as semicolons do, while the token field parts only at semicolons.
    const QStringList names = AttendeeText::splitNames(text);
    if (names.isEmpty())
        m_To->clear();
    else
        m_To->addContactsFromString(names.join(QStringLiteral("; ")));
}

void CMessageCalendarDetailView::fillLabels(const QStringList& names)
{
    // Clearing the list loses the selection, so it is remembered and put back. The user's names
    // can arrive after an item has been loaded, and its label must survive that.
    const int current = m_Label->currentIndex();
    const QSignalBlocker quiet(m_Label);
    m_Label->clear();
    // Entry 0 is "none" and entry n takes names[n - 1]. A list that is too short leaves the
    // remaining entries with a swatch and no text, because value() returns an empty string past
    // the end.
    for (int label = 0; label < kLabelCount; ++label) {
        m_Label->addItem(ColorCustom::calendarLabelSwatch(label), label == 0 ? DialogKit::text("IDS_NONE_1") : names.value(label - 1));
    }
    m_Label->setCurrentIndex(current < 0 ? 0 : current);
}

// With an account, the address book button is enabled and the user's label names are fetched
// through the worker, which is created once and owned by this widget. Null disables the button and
// leaves the labels as they are.
void CMessageCalendarDetailView::setAddressBookAccount(CAccount* account)
{
    m_account = account;
    m_ToButton->setEnabled(account != nullptr);
    if (!account)
        return;
    // The label pop-up shows the user's own names for the label colours.
    if (!m_worker) {
        m_worker = new CSessionWorker(this);
    }
    m_worker->setSession(account);
    m_worker->run<QStringList>(
        0,
        [](CAccount& a) {
            QStringList names;
            a.settings().loadCalendarLabelText(QString(), names);
            return names;
        },
        [this](QStringList names) { fillLabels(names); });
}

void CMessageCalendarDetailView::openAddressBook()
{
    if (!m_account)
        return;
    RecipientTokenField::chooseFromAddressBook(*m_account, *m_To);
    modified();
}

void CMessageCalendarDetailView::setInvitation(bool on)
{
    m_fInvitation = on;
    m_ToRow->setVisible(on);
}

// The values come back as parsed, with no limit applied; startMinute() clamps them before
// calculating.
void CMessageCalendarDetailView::getStartTime(long& hour, long& minute) const
{
    AppointmentFormRules::parseTimeOfDay(m_StartTime->currentText(), hour, minute);
}

void CMessageCalendarDetailView::getStopTime(long& hour, long& minute) const
{
    AppointmentFormRules::parseTimeOfDay(m_StopTime->currentText(), hour, minute);
}

QDate CMessageCalendarDetailView::startDay() const { return m_StartDate->date(); }
QDate CMessageCalendarDetailView::stopDay() const { return m_StopDate->date(); }

// Minute of the day, held to 0 to 1439: 09:30 gives 570, and an hour of 25 would count as 23.
int CMessageCalendarDetailView::startMinute() const
{
    long h = 0, m = 0;
    getStartTime(h, m);
    return int(std::clamp(h, 0L, 23L) * 60 + std::clamp(m, 0L, 59L));
}

// Blocks dateChanged, as otherwise endDateChanged() would run and work out a new duration from a
// stop day that was itself derived from the duration.
void CMessageCalendarDetailView::setStopDay(const QDate& day)
{
    const QSignalBlocker quiet(m_StopDate);
    m_StopDate->setDate(day);
}

// Rebuilds the stop list and the displayed stop from the days, the start minute and m_nDuration.
// It runs after every change to these and not just when the list opens, so callers must update the
// days and the duration first. With a start of 09:00 and a stop of 10:30 it works with 540 and 90.
void CMessageCalendarDetailView::onStopTimeDropDown()
{
    const int c = startMinute();
    const QSignalBlocker quiet(m_StopTime);
    m_StopTime->clear();
    for (const AppointmentFormRules::StopTimeEntry& entry :
         AppointmentFormRules::stopTimeEntries(startDay(), stopDay(), c))
        m_StopTime->addItem(entry.text);
    // The entry in the list and the text in the box are built separately, so the box text is set
    // last. It is shown even when no entry matches and the index is -1.
    const int index = m_StopTime->findText(AppointmentFormRules::stopEntryText(c, m_nDuration));
    m_StopTime->setCurrentIndex(index);
    m_StopTime->setEditText(AppointmentFormRules::stopBoxText(c, m_nDuration));
}

// Moves the stop along with the start. If 09:00 to 10:30 gets a new start of 10:00, the duration
// stays 90 minutes, which puts the stop at 11:30.
void CMessageCalendarDetailView::onStartTimeChanged()
{
    if (m_quiet)
        return;
    m_startTyped = false;
    setStopDay(AppointmentFormRules::stopDayAfterStartTimeChange(startDay(), stopDay(), startMinute(), m_nDuration));
    onStopTimeDropDown();
    modified();
}

// Handles a pick from the list only; typed text, which need not match an entry, goes through
// commitTypedTimes().
void CMessageCalendarDetailView::onStopTimeChanged()
{
    if (m_quiet || m_StopTime->currentIndex() < 0)
        return;
    long h = 0, m = 0;
    AppointmentFormRules::parseTimeOfDay(m_StopTime->currentText(), h, m);
    applyStopMinute(int(h * 60 + m));
}

// Shared end of the picked and the typed stop time, given as minute of the day, 630 for 10:30. The
// new duration comes first, as the stop day is then derived from it, and the rebuilt list needs
// both.
void CMessageCalendarDetailView::applyStopMinute(int stopMinuteOfDay)
{
    m_stopTyped = false;
    const int c = startMinute();
    m_nDuration = AppointmentFormRules::durationAfterStopTimeChange(startDay(), stopDay(), c, stopMinuteOfDay);
    setStopDay(AppointmentFormRules::stopDayAfterStopTimeChange(startDay(), stopDay(), c, m_nDuration));
    onStopTimeDropDown();
    modified();
}

// Takes over typed times that no handler has processed yet. The flags let it do nothing when the
// user merely passes through the stop box, so leaving the box unchanged does not mark the form as
// modified.
void CMessageCalendarDetailView::commitTypedTimes()
{
    if (m_quiet)
        return;
    if (m_startTyped)
        onStartTimeChanged();
    if (!m_stopTyped)
        return;
    // The typed time, whether or not it matches an entry of the list; what cannot be read counts
    // as 00:00.
    long h = 0, m = 0;
    AppointmentFormRules::parseTimeOfDay(m_StopTime->currentText(), h, m);
    applyStopMinute(int(std::clamp(h, 0L, 23L) * 60 + std::clamp(m, 0L, 59L)));
}

// The stop day is derived from the new start day, the start minute and the unchanged duration; the
// previous stop day plays no part.
void CMessageCalendarDetailView::startDateChanged()
{
    if (m_quiet)
        return;
    setStopDay(AppointmentFormRules::stopDayAfterStartDayChange(startDay(), startMinute(), m_nDuration));
    if (m_dwCalViewFlags & AppointmentKind::Anniversary)
        setDateYear();
    onStopTimeDropDown();
    modified();
}

// Unlike a new start day, a new stop day changes the duration. The rule returns duration and stop
// day together, and both are stored before the stop list is rebuilt, so the day shown afterwards
// may differ from the one picked.
void CMessageCalendarDetailView::endDateChanged()
{
    if (m_quiet)
        return;
    long h = 0, m = 0;
    getStopTime(h, m);
    const AppointmentFormRules::StopChange change =
        AppointmentFormRules::afterStopDayChange(startDay(), stopDay(), startMinute(), int(h * 60 + m), m_nDuration);
    m_nDuration = change.duration;
    setStopDay(change.stopDay);
    onStopTimeDropDown();
    modified();
}

// Only switches which controls are visible; the times keep their values behind the hidden boxes.
// It does not report a change, so code can call it while loading, and the click handler calls
// modified() itself. Timers are left alone because setRecurring() decides which of their boxes are
// shown.
void CMessageCalendarDetailView::onAlldayEventClicked()
{
    if (m_dwCalViewFlags & AppointmentKind::Timer)
        return;
    const bool on = m_AllDay->isChecked();
    m_StartTime->setVisible(!on && !(m_dwCalViewFlags & AppointmentKind::Anniversary));
    m_StopTime->setVisible(!on);
    m_AllDaySymbol->setVisible(on && !(m_dwCalViewFlags & AppointmentKind::Anniversary));
    m_AllDayNoWorkDay->setVisible(on);
}

void CMessageCalendarDetailView::setDateYear()
{
    const QSignalBlocker quiet(m_Year);
    m_Year->setEditText(QString::number(startDay().year()));
    m_Year->setCurrentIndex(m_Year->findText(QString::number(startDay().year())));
}

// Applies the chosen year to both dates, so an anniversary starts and stops on the same day. A
// year that is not accepted puts the box back to the year of the start day and changes nothing
// else.
void CMessageCalendarDetailView::onSelEndOkYear()
{
    const std::optional<int> year = AppointmentFormRules::acceptedAnniversaryYear(m_Year->currentText());
    if (!year) {
        setDateYear();
        return;
    }
    // Keeps the two setDate() calls from running the date handlers, which would recalculate the
    // stop day or duration in between. The count is lowered again before modified(), which would
    // otherwise be swallowed.
    ++m_quiet;
    const QDate day = AppointmentFormRules::sameDayInYear(startDay(), *year);
    m_StartDate->setDate(day);
    m_StopDate->setDate(day);
    --m_quiet;
    modified();
}
