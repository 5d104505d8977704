/*
 * Edits one appointment across a form tab, an options tab and a body, and stores it through a
 * chain of steps that alternate between the GUI and the worker. A start call sets the item and its
 * calendar and fills the views. Saving runs through runSave(), askAndSave(), chooseDestination(),
 * checkAndStore() and store(), which pass `done` along and stop the chain by calling it with
 * false. m_bodyText and m_dest carry the body and the chosen calendars between the steps. In
 * meeting mode the attendees exist both as form text and as the options tab's list, and are copied
 * across when the tab changes.
 */
#include "Client/Calendar/AppointmentEditor.h"
#include "QVAPI/foundation/StringCategories.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/AccountUsers.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/Calendar/ReminderLeadTimes.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/ComposerKeys.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/ContactTokenField.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogRecurrence.h"
#include "Client/Dialogs/DialogStoreIn.h"
#include "Client/SessionWorker.h"
#include "Common/Notification.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/ItemBody.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPriority = 2;
constexpr uint32_t kRightCreate = 0x08;
constexpr uint32_t kRightChange = 0x02;
constexpr uint32_t kRightsMask = 0x2000000;
constexpr char kCalendarSettings[] = "MessageEditor\\CalendarSettings";
constexpr char kNoQueryOverwrite[] = "NoQueryOverwrite";

// Hour and minute are forced into range, so 25:70 becomes 23:59. The day is not corrected: an
// invalid one gives an invalid moment, which datesStorable() refuses.
QDateTime localMoment(const QDate& day, long hour, long minute)
{
    return QDateTime(day, QTime(int(std::clamp(hour, 0L, 23L)), int(std::clamp(minute, 0L, 59L))), Qt::LocalTime);
}

// A shared calendar's owner as the owner address of the copy stored there.
std::shared_ptr<CApiAddress> ownerAddress(CAccount& account, const std::shared_ptr<CApiArchive>& archive)
{
    if (!archive)
        return nullptr;
    // An id of 0 or the user's own id gives no owner, and the item is then stored without an owner
    // address. A user who is not a local address also ends as null through the cast.
    const int32_t id = account.extractUserIDFromSpecialArchive(archive->archivePath(), QStringLiteral("cal"));
    if (id == 0 || id == account.getUserID())
        return nullptr;
    return std::dynamic_pointer_cast<CApiLocalAddress>(account.users().copyFindLocalUserByID(id, true));
}

}  // namespace

CMessageViewCalendarEditor::CMessageViewCalendarEditor(CAccount& account, CSessionWorker* worker, QWidget* parent)
    : CItemEditorView(account, worker, parent)
{
    auto* first = new QWidget(mTabView);
    m_CalDetailView = new CMessageCalendarDetailView(first);
    m_CalDetailView->setAddressBookAccount(&account);
    addFormPage(first, m_CalDetailView, QStringLiteral("appointmentAttachments"), QStringLiteral("IDS_TERMIN"));
    m_Body = m_BodyPane->body();
    mOptionsView = new CCalOptionsView(account, mTabView);
    mTabView->addTab(mOptionsView, StringCustom::newWithResourceKey(QStringLiteral("IDS_OPTIONS")));

    // Edits in either tab end in this one flag. Filling the views may set it too, which is why
    // initializeContent() clears it at its end.
    m_CalDetailView->onModified = [this] { m_fModified = true; };
    mOptionsView->onModified = [this] { m_fModified = true; };
    mOptionsView->onAttendeeRemoved = [this](const std::shared_ptr<CApiAttendee>& a) { addRemovedAttendee(a); };
    // 8 stands for the body in the keyboard walk, beside the tags of the form's controls.
    m_Body->onTabOut = [this](int direction) { changeKeyView(8, direction); };
    // The answer is kept because checkShowButtonBar() needs it again after each load, when the
    // body's format is known.
    m_barAttached = m_Body->attachFormattingBar(m_ButtonBar);
    setFormattingEnabled(false);
    checkShowButtonBar();
    // A click into the body turns the formatting on as the walk does; the focus on another view of
    // the editor turns it off. The bar's own pop-ups leave it as it is.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // No widget has the focus when, for instance, the user goes to another program; the
        // formatting state is then kept for the return.
        if (!now || !isAncestorOf(now) || m_ButtonBar->isAncestorOf(now))
            return;
        const bool inBody = m_Body->hasFocusWithin();
        // Compared first, so that moving the focus between two form fields does not switch the bar
        // again.
        if (inBody != mEnabledFormatingButtons)
            setFormattingEnabled(inBody);
    });
    // Connected after both tabs were added: QTabWidget reports a change when it selects its first
    // page, and that must not start a copy of attendees.
    connect(mTabView, &QTabWidget::currentChanged, this, [this](int index) { tabviewDidChange(index); });
}

CMessageViewCalendarEditor::TextModuleDialog& CMessageViewCalendarEditor::textModuleDialog()
{
    return CEditorBodyPane::textModuleDialog();
}

CMessageViewCalendarEditor::~CMessageViewCalendarEditor()
{
    // The body and the list outlive the members during the children's deletion.
    disconnect(m_focusWatch);
    m_Body->onTabOut = nullptr;
}

std::shared_ptr<CApiMailItem> CMessageViewCalendarEditor::editedItem() const { return m_CurrentMessage; }

IContactTokenField* CMessageViewCalendarEditor::recipientField() const
{
    return m_CalDetailView ? m_CalDetailView->toField() : nullptr;
}

// The form and the body share the first tab, the same index that tabviewDidChange() tests.
bool CMessageViewCalendarEditor::bodyShown() const { return mTabView->currentIndex() == 0; }

// The list is the Tab order from the subject to the body, and focusNextPrevChild() also uses it to
// tell which controls belong to the walk.
const QList<int32_t> CMessageViewCalendarEditor::kKeyViews = {
    CMessageCalendarDetailView::TagSubject,   CMessageCalendarDetailView::TagLocation, CMessageCalendarDetailView::TagStartDate,
    CMessageCalendarDetailView::TagStartTime, CMessageCalendarDetailView::TagAllDay,   CMessageCalendarDetailView::TagStopDate,
    CMessageCalendarDetailView::TagStopTime,  8};

QWidget* CMessageViewCalendarEditor::keyView(int32_t tag) const
{
    // Null for a control that is hidden or disabled, which makes the walk pass over it. Visibility
    // is asked relative to the editor, so the answer also holds before the window is on screen.
    QWidget* view = tag == 8 ? m_Body->widget() : m_CalDetailView->control(tag);
    return view && view->isVisibleTo(const_cast<CMessageViewCalendarEditor*>(this)) && view->isEnabled() ? view : nullptr;
}

bool CMessageViewCalendarEditor::changeKeyView(int32_t fromTag, int direction)
{
    // A tag of 0 means that no view can take the focus in that direction; the caller then gets
    // false and may fall back on Qt's order.
    const int32_t tag = nextKeyViewTag(kKeyViews, fromTag, direction, [this](int32_t t) { return keyView(t) != nullptr; });
    QWidget* view = tag ? keyView(tag) : nullptr;
    if (!view)
        return false;
    // Switched before the focus moves, so the bar and the body are ready when the caret arrives;
    // leaving the body switches them off on the same line.
    setFormattingEnabled(tag == 8);
    const Qt::FocusReason reason = direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (tag == 8)
        m_Body->takeFocus(direction);
    else
        view->setFocus(reason);
    return true;
}

void CMessageViewCalendarEditor::setFormattingEnabled(bool on)
{
    // The flag, the bar and the body change together here; the focus watch compares against the
    // flag and would misjudge if one were set alone.
    mEnabledFormatingButtons = on;
    m_ButtonBar->enableFormattingButtons(on);
    m_Body->setFormattingEnabled(on);
}

void CMessageViewCalendarEditor::checkShowButtonBar()
{
    // A body that cannot format never shows the bar, and one that can shows it for HTML items
    // alone.
    m_ButtonBar->setVisible(m_barAttached && m_Body->isFormatHtml());
}

bool CMessageViewCalendarEditor::focusNextPrevChild(bool next)
{
    // Tab from a view of the walk follows the walk; elsewhere (the options tab) Qt's order holds.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        // The search climbs from the focused widget because the focus may sit in an inner part of
        // a control, such as the line edit of a combo box.
        const int32_t tag = w == m_Body->widget() ? 8 : ViewCustom::tag(w);
        // A widget elsewhere may carry the same tag number, so the form's own control must be this
        // very widget. When the walk has nowhere to go, Qt's order takes over.
        if (kKeyViews.contains(tag) && (tag == 8 || w == m_CalDetailView->control(tag)))
            return changeKeyView(tag, next ? 1 : -1) || QWidget::focusNextPrevChild(next);
    }
    return QWidget::focusNextPrevChild(next);
}

void CMessageViewCalendarEditor::startEditorNew(const std::shared_ptr<CApiArchive>& calendar)
{
    m_fIsNewMessage = true;
    m_strOrigArchive.clear();
    // The item must exist, with its private mark set, before initializeContent(), which fills the
    // views from it.
    m_CurrentMessage = std::make_shared<CApiCalendarItem>(nullptr, m_account.getApiAccount());
    // The options tab offers a new appointment as private.
    m_CurrentMessage->setPrivate(1);
    m_CurrentArchive = calendar;
    initializeContent();
    // Typing goes to the form at once, not to the window's first button.
    setInitialFirstResponder();
}

void CMessageViewCalendarEditor::startEditorItem(const std::shared_ptr<CApiCalendarItem>& item,
                                                 const std::shared_ptr<CApiArchive>& archive, const QString& path)
{
    m_fIsNewMessage = false;
    // The path is kept for store(), which uses it to find out whether the appointment was opened
    // from the reminders and has a copy there to update.
    m_strOrigArchive = path;
    m_CurrentMessage = item;
    m_CurrentArchive = archive;
    initializeContent();
    setInitialFirstResponder();
}

void CMessageViewCalendarEditor::setInitialFirstResponder()
{
    // A meeting without recipients starts in the recipient row. Otherwise an appointment that
    // already has a subject starts in the body, and one without starts in the subject.
    if (m_fInvitation && m_CalDetailView->toText().isEmpty())
        m_CalDetailView->toField()->widget()->setFocus();
    else if (!m_CalDetailView->subject()->text().isEmpty())
        m_Body->takeFocus(1);
    else
        m_CalDetailView->subject()->setFocus();
}

void CMessageViewCalendarEditor::initializeContent()
{
    // A new appointment's body is HTML.
    m_BodyPane->load(m_CurrentMessage);
    checkShowButtonBar();
    // The form and the options are filled before the switch to meeting mode below, which copies
    // the options tab's attendees into the form.
    m_CalDetailView->initializeContentForItem(m_CurrentMessage, m_dwCalViewFlags, m_fIsNewMessage);
    mOptionsView->initializeContentForItem(m_CurrentMessage);
    mOptionsView->setOptionsLocked(m_fInvitation || isOrganiserCopy());
    if (m_dwCalViewFlags & AppointmentKind::Meeting)
        switchInvitation(true);
    // Cleared last: filling the views can count as an edit, and a freshly opened appointment would
    // otherwise pass for a changed one.
    m_fModified = false;
    attachmentList()->setIsModified(false);
}

bool CMessageViewCalendarEditor::onOpenTextModules()
{
    // Refused while work is under way, as a save goes on with the body text it has already taken
    // and would miss a later insertion.
    return !m_busy && m_BodyPane->openTextModules();
}

void CMessageViewCalendarEditor::onAttachmentsAdd()
{
    if (!m_busy)
        m_BodyPane->chooseAttachments();
}

void CMessageViewCalendarEditor::addAttachmentFiles(const QStringList& files) { m_BodyPane->addAttachmentFiles(files); }

bool CMessageViewCalendarEditor::isOrganiserCopy() const
{
    // False as well when no item is set, so callers need no test of their own.
    return m_CurrentMessage && m_CurrentMessage->getNotificationType() == CALNOTIFY_ORIGINAL;
}

void CMessageViewCalendarEditor::switchInvitation(bool on)
{
    // Asking for the present state does nothing; the recipient row keeps what was typed and the
    // toolbar is not rebuilt.
    if (on == m_fInvitation)
        return;
    m_fInvitation = on;
    // An organiser's copy stays locked even when meeting mode is switched off.
    mOptionsView->setOptionsLocked(on || isOrganiserCopy());
    m_CalDetailView->setInvitation(on);
    m_CalDetailView->setToText(on ? mOptionsView->attendeeText() : QString());
    if (onToolbarChange)
        onToolbarChange();
}

void CMessageViewCalendarEditor::tabviewDidChange(int index)
{
    // The attendees are copied from the tab being left to the tab being shown, so the later edit
    // wins. mOptionsViewEnabled records which side is current, and doPrepareFileSave() reads it to
    // decide whether the form's text still has to be taken over.
    if (index == 0) {
        mOptionsViewEnabled = false;
        if (m_fInvitation)
            m_CalDetailView->setToText(mOptionsView->attendeeText());
    } else {
        mOptionsViewEnabled = true;
        if (m_fInvitation)
            mOptionsView->resetAttendeesFromText(m_CalDetailView->toText());
    }
}

void CMessageViewCalendarEditor::addRemovedAttendee(const std::shared_ptr<CApiAttendee>& attendee)
{
    // A new appointment has invited nobody yet, so a removed attendee needs no notice.
    if (!attendee || m_fIsNewMessage)
        return;
    // An attendee removed, added and removed again is kept once; addresses that differ in letter
    // case count as one.
    for (const std::shared_ptr<CApiAttendee>& known : m_RemoveAttendees)
        if (known->emailAddress().compare(attendee->emailAddress(), Qt::CaseInsensitive) == 0)
            return;
    m_RemoveAttendees.push_back(attendee);
}

void CMessageViewCalendarEditor::doPrepareFileSave()
{
    CApiCalendarItem& item = *m_CurrentMessage;
    CMessageCalendarDetailView& form = *m_CalDetailView;
    // The options tab's values hold whichever tab is showing; in meeting mode on the first tab the
    // invitation row is the attendee list.
    if (!mOptionsViewEnabled && m_fInvitation)
        mOptionsView->resetAttendeesFromText(form.toText());
    // Comes after the row was read into the options tab, since the item gets its attendees from
    // that tab alone.
    mOptionsView->transferAttendees(item);
    // -1 stands for no reminder, and timers get none whatever the box says. Otherwise the list
    // index picks the minutes from a table; it is held to 0 to 34 because a combo box without a
    // selection answers -1.
    if (!form.reminder()->isChecked() || (m_dwCalViewFlags & AppointmentKind::Timer))
        item.setReminder(-1);
    else
        item.setReminder(int32_t(GetMinutesFromTable(std::clamp(form.reminderList()->currentIndex(), 0, 34))));
    long startHour = 0, startMinute = 0, stopHour = 0, stopMinute = 0;
    form.getStartTime(startHour, startMinute);
    form.getStopTime(stopHour, stopMinute);
    const bool allDay = form.allDay()->isChecked();
    item.setAllDayEvent(allDay);
    // An all-day appointment runs from 00:00 on its first day to 23:59 on its last, whatever the
    // time boxes still hold.
    if (allDay) {
        item.setAllDayEventNoWorkDay(form.allDayNoWorkDay()->isChecked());
        startHour = startMinute = 0;
        stopHour = 23;
        stopMinute = 59;
    }
    item.setStartTime(localMoment(form.startDay(), startHour, startMinute));
    // A timer whose recurrence dialog gave a valid stop keeps the stop that onCalRecurrence() put
    // in the item; the form's value would overwrite it.
    if (!(m_dwCalViewFlags & AppointmentKind::Timer) || !m_fValidStopDate)
        item.setStopTime(localMoment(form.stopDay(), stopHour, stopMinute));
    item.setSubject(form.subject()->text());
    item.setLocation(form.location()->text());
    item.setLabelIndex(form.labelPopUp()->currentIndex());
    if (m_dwCalViewFlags & AppointmentKind::Anniversary) {
        // Replaces the stop set above: an anniversary ends on the day it starts, whatever stop day
        // the form holds.
        item.setStopTime(localMoment(form.startDay(), 23, 59));
        if (std::unique_ptr<CRecurrencePattern> pattern = item.copyRecurrencePattern()) {
            pattern->setRecurrenceType(4);
            pattern->setNoEndDate(true);
            pattern->setRecurrenceSubType(0);
            pattern->setMonthOfYear(unsigned(form.startDay().month() - 1));
            pattern->setDayOfMonth(unsigned(form.startDay().day()));
        }
    }
}

// ---- commands ------------------------------------------------------------------------------------------

void CMessageViewCalendarEditor::onFileSave(std::function<void(bool)> done) { runSave(std::move(done)); }

void CMessageViewCalendarEditor::saveUnasked(std::function<void(bool)> done)
{
    // With this set, askAndSave() takes No for the question about notifying, and
    // chooseDestination() stores a new appointment in its own calendar without offering the
    // sub-calendars.
    m_unasked = true;
    runSave(std::move(done));
}

void CMessageViewCalendarEditor::sendMessage(std::function<void(bool)> done)
{
    mOptionsView->resetAttendeesFromText(m_CalDetailView->toText());
    // Marks the options tab's list, just filled from the recipient row, as the current one, so
    // doPrepareFileSave() does not read the row again.
    mOptionsViewEnabled = true;
    runSave(std::move(done));
}

void CMessageViewCalendarEditor::onCalSendUpdate(std::function<void(bool)> done)
{
    // askAndSave() takes this as the answer OK, so the attendees are told without a question, and
    // clears it when it does so.
    m_fNoAskSendUpdate = true;
    runSave(std::move(done));
}

void CMessageViewCalendarEditor::saveBeforeClose(std::function<void(bool)> done) { runSave(std::move(done)); }

void CMessageViewCalendarEditor::onCalRecurrence()
{
    if (!m_CurrentMessage)
        return;
    CDialogRecurrence dialog;
    dialog.setCalViewFlags(m_dwCalViewFlags);
    // The item otherwise gets the form's values at the time of saving; the dialog works on the
    // item and needs the present all-day state now.
    m_CurrentMessage->setAllDayEvent(m_CalDetailView->allDay()->isChecked());
    dialog.setCalendarItem(m_CurrentMessage);
    long h = 0, m = 0, sh = 0, sm = 0;
    m_CalDetailView->getStartTime(h, m);
    m_CalDetailView->getStopTime(sh, sm);
    dialog.setStartDate(localMoment(m_CalDetailView->startDay(), h, m));
    // A timer's stop comes from the item, not from the form's stop boxes; other kinds take what
    // the form shows.
    dialog.setStopDate((m_dwCalViewFlags & AppointmentKind::Timer)
                           ? m_CurrentMessage->getStopTime()
                           : localMoment(m_CalDetailView->stopDay(), sh, sm));
    dialog.setDuration(m_CalDetailView->duration());
    // Reset before the dialog, so leaving it without OK does not keep an earlier answer and the
    // block at the end is skipped.
    m_fValidStopDate = false;
    if (dialog.runModal() == DialogResult::OK) {
        // The form shows the rule's all-day state on its all-day box.
        if (m_CurrentMessage->getAllDayEvent() != m_CalDetailView->allDay()->isChecked()) {
            m_CalDetailView->allDay()->setChecked(m_CurrentMessage->getAllDayEvent());
            // Called by hand because setChecked() does not emit the clicked signal, and the form's
            // fields would not follow the box.
            m_CalDetailView->onAlldayEventClicked();
        }
        m_CalDetailView->setDuration(dialog.getDuration());
        m_CalDetailView->setStartDate(dialog.getStartDate());
        m_CalDetailView->setEndDate(dialog.getStopDate());
        // The rule's summary names the series' start: a new appointment has none stored yet.
        m_CurrentMessage->setStartTime(dialog.getStartDate());
        if (!(m_dwCalViewFlags & AppointmentKind::Timer))
            m_CurrentMessage->setStopTime(dialog.getStopDate());
        if (m_CurrentMessage->isRecurring() && !m_CalDetailView->recurringFlag())
            m_CalDetailView->setRecurringFlag(true);
        m_CalDetailView->setCurrentCalendarItem(m_CurrentMessage);
        m_fValidStopDate = dialog.getValidStopDate();
        m_CalDetailView->setRecurring(m_CurrentMessage->isRecurring());
        m_fModified = true;
    } else if (!m_CurrentMessage->isRecurring() && m_CalDetailView->recurringFlag()) {
        // The dialog ended without OK and the item has no rule, so the form's recurring mark is
        // taken back.
        m_CalDetailView->setRecurringFlag(false);
        m_CalDetailView->setRecurring(false);
    }
    if (m_fValidStopDate) {
        // Also reached for timers, whose stop was left out above. doPrepareFileSave() later leaves
        // this value alone because m_fValidStopDate is set.
        m_CurrentMessage->setStopTime(dialog.getStopDate());
        if (dialog.getTypePattern() == CDialogRecurrence::Minutes) {
            const QDateTime stop = dialog.getStopDate().toLocalTime();
            m_CalDetailView->stopDate()->setDate(stop.date());
            // Hour and minute are padded to two digits: five past nine is written as 09:05.
            m_CalDetailView->stopTime()->setEditText(QStringLiteral("%1:%2")
                                                         .arg(stop.time().hour(), 2, 10, QLatin1Char('0'))
                                                         .arg(stop.time().minute(), 2, 10, QLatin1Char('0')));
        }
    }
}

// Work on the session's worker while the window waits; `then` runs only while the editor lives, and
// a run that cannot start or fails ends the command with false.
template <typename T>
void CMessageViewCalendarEditor::runBusy(std::function<T(CAccount&)> work, std::function<void(T)> then,
                                         std::function<void(bool)> done)
{
    // Set before the run starts, so a second command cannot slip in between.
    setBusy(true);
    const QPointer<CMessageViewCalendarEditor> self(this);
    const bool started = m_worker->runAwaited<T>(
        kPriority, std::move(work),
        [self, then](T result) {
            if (!self)
                return;
            // Lifted before the next step, which may open a question or start a busy run of its
            // own; lifting it afterwards would cancel that run's mark.
            self->setBusy(false);
            then(std::move(result));
        },
        [self, done] {
            if (self)
                self->setBusy(false);
            done(false);
        });
    // Nothing is running in this case, so the busy state is taken back here.
    if (!started) {
        setBusy(false);
        done(false);
    }
}

// ---- the save road ---------------------------------------------------------------------------------------

void CMessageViewCalendarEditor::runSave(std::function<void(bool)> done)
{
    // A save already under way, a missing item or a missing worker ends the command at once; the
    // steps that follow use the item and the worker without testing them again.
    if (m_busy || !m_CurrentMessage || !m_worker) {
        done(false);
        return;
    }
    // What was typed into the time boxes counts as chosen, and the form shows what will be stored.
    m_CalDetailView->commitTypedTimes();
    // A record holds times from 1970 to 2106 only: a date outside them would be stored as another.
    if (!datesStorable()) {
        messageBox("IDS_CAL_DATE_OUT_OF_RANGE", 16);
        done(false);
        return;
    }
    // The body editor answers later; nothing else may start a save meanwhile.
    setBusy(true);
    const QPointer<CMessageViewCalendarEditor> self(this);
    m_Body->take([self, done](ComposerBodyText text) {
        if (!self)
            return;
        // The body has arrived, and the next steps set the busy state again for their own server
        // work.
        self->setBusy(false);
        // A body the editor could not deliver stops the save; going on would replace the stored
        // text with an incomplete one.
        if (text.lost) {
            self->messageBox("IDS_CAL_BODY_LOST", 16);
            done(false);
            return;
        }
        // Kept in a member because questions and worker runs lie between here and store(), where
        // it goes into the item.
        self->m_bodyText = std::move(text);
        self->askAndSave(done);
    });
}

bool CMessageViewCalendarEditor::datesStorable() const
{
    // The form is checked rather than the item, which gets these values only in
    // doPrepareFileSave(). The limit is 2^32 - 1, itself excluded, and start and stop must both
    // lie below it.
    long h = 0, m = 0;
    const auto storable = [](const QDateTime& moment) {
        const double t = DateCustom::qorvelTime(moment);
        return moment.isValid() && t >= 0 && t < 4294967295.0;
    };
    m_CalDetailView->getStartTime(h, m);
    if (!storable(localMoment(m_CalDetailView->startDay(), h, m)))
        return false;
    m_CalDetailView->getStopTime(h, m);
    return storable(localMoment(m_CalDetailView->stopDay(), h, m));
}

void CMessageViewCalendarEditor::askAndSave(std::function<void(bool)> done)
{
    CApiCalendarItem& item = *m_CurrentMessage;
    if (isOrganiserCopy()) {
        // OK tells the attendees, No saves without telling them, and Cancel ends the save before
        // anything was written to the item.
        int answer = DialogResult::OK;
        if (m_unasked)
            answer = DialogResult::No;  // the attendees hear of it once the user sends it
        else if (m_fNoAskSendUpdate)
            m_fNoAskSendUpdate = false;
        else
            answer = messageBox("IDS_CAL_CHECK_NOTIFY", 78);
        if (answer == DialogResult::Cancel) {
            done(false);
            return;
        }
        // The value is turned round: the command gets false when the attendees are to be told and
        // true when they are not.
        item.execCommand(1, QVariant(answer != DialogResult::OK), QVariant(), nullptr);
        // The removed attendees are handed to the item only when the notice goes out.
        if (answer == DialogResult::OK)
            for (const std::shared_ptr<CApiAttendee>& attendee : m_RemoveAttendees)
                item.execCommand(10, QVariant::fromValue(attendee), QVariant(), nullptr);
    }
    doPrepareFileSave();
    chooseDestination(std::move(done));
}

void CMessageViewCalendarEditor::chooseDestination(std::function<void(bool)> done)
{
    // Cleared for each attempt, so calendars chosen in a save that was then given up do not carry
    // over.
    m_dest = Destination();
    // Without a calendar there is nothing to look up; checkAndStore() finds the empty target and
    // tells the user.
    if (!m_CurrentArchive) {
        checkAndStore(std::move(done));
        return;
    }
    // One of the two is filled: a new appointment needs the calendars below its own, an existing
    // one the user's rights on its calendar.
    struct Facts
    {
        std::shared_ptr<CApiArchives> subArchives;
        uint32_t rights = 0;
    };
    // The worker's function gets copies of what it needs and does not touch the editor, which
    // belongs to the GUI thread.
    const std::shared_ptr<CApiArchive> archive = m_CurrentArchive;
    const bool isNew = m_fIsNewMessage;
    runBusy<Facts>(
        [archive, isNew](CAccount&) {
            Facts facts;
            if (isNew) {
                facts.subArchives = archive->copyArchives();
            } else {
                facts.rights = archive->getAccessRights();
            }
            return facts;
        },
        [this, done](Facts facts) {
            if (m_fIsNewMessage) {
                m_dest.target = m_CurrentArchive;
                m_dest.createNew = true;
                if (facts.subArchives && facts.subArchives->getCount() > 0 && !m_unasked) {
                    CDialogCalStore dialog(m_account);
                    dialog.setSubArchives(facts.subArchives);
                    dialog.setParentArchive(m_CurrentArchive);
                    // An OK with no calendar ticked counts as giving up; this also guarantees the
                    // first element that the lines below take.
                    if (dialog.runModal() != DialogResult::OK || dialog.destArchives().empty()) {
                        done(false);
                        return;
                    }
                    m_dest.forOwner = dialog.forUser();
                    m_dest.target = dialog.destArchives().front();
                    m_CurrentArchive = m_dest.target;
                    // The first choice is the appointment's own calendar, and the others receive
                    // copies: with A, B and C chosen, A is the target and B and C are additional.
                    m_dest.additional.assign(dialog.destArchives().begin() + 1, dialog.destArchives().end());
                }
            } else if (facts.rights & kRightChange) {
                m_dest.target = m_CurrentArchive;
            } else {
                // No change rights here: the user picks a calendar to store a new copy in.
                CDialogArchiveSelection chooser(&m_account);
                chooser.setShouldCheckCreate(true);
                // Leaving the dialog and choosing nothing both give an empty path and end the
                // save.
                const QString path = chooser.runModal() == DialogResult::OK ? chooser.getSelectedPath() : QString();
                if (path.isEmpty()) {
                    done(false);
                    return;
                }
                // The chosen folder is looked up on the worker.
                runBusy<std::shared_ptr<CApiArchive>>(
                    [path](CAccount& a) { return a.copyArchiveFromID(path); },
                    [this, done](std::shared_ptr<CApiArchive> chosen) {
                        if (!chosen) {
                            done(false);
                            return;
                        }
                        m_dest.target = chosen;
                        // Makes checkAndStore() ask for the right to create and store() make a new
                        // entry, although the appointment was opened as an existing one.
                        m_dest.createNew = true;
                        checkAndStore(done);
                    },
                    done);
                // The lookup just started carries the save on; without this return the check below
                // would run before a target is known.
                return;
            }
            checkAndStore(done);
        },
        done);
}

void CMessageViewCalendarEditor::checkAndStore(std::function<void(bool)> done)
{
    if (!m_dest.target) {
        // No calendar at all: nothing can be stored.
        messageBox("IDS_CAL_SAVE_FAILED", 16);
        done(false);
        return;
    }
    // The worker answers with the first obstacle it meets, in the order rights, packed calendar,
    // collision; the messages belong to the GUI side.
    enum class Check { Go, NoRights, NoAnswer, Packed, Collision };
    const std::shared_ptr<CApiArchive> target = m_dest.target;
    // The list serves the collision check. Rights are asked for the target alone; a further
    // calendar that refuses its copy is reported by store().
    std::vector<QString> calendars{target->archivePath()};
    for (const std::shared_ptr<CApiArchive>& a : m_dest.additional)
        calendars.push_back(a->archivePath());
    const bool isNew = m_fIsNewMessage;
    // A save in place changes an entry: it needs the right to change, not to add.
    const uint32_t needed = (isNew || m_dest.createNew) ? kRightCreate : kRightChange;
    // Series and all-day appointments are not checked, nor is anything once the user said so.
    const bool collisionCheck = isNew && !(m_dwCalViewFlags & AppointmentKind::Timer) && !m_CurrentMessage->isRecurring()
                                && !m_CurrentMessage->getAllDayEvent()
                                && GetProfileInt32(kCalendarSettings, kNoQueryOverwrite, 0) == 0;
    // A copy of the record as doPrepareFileSave() left it, so the worker compares the times that
    // will be stored.
    const TSendRec record = *m_CurrentMessage->sendRec();
    const std::shared_ptr<CApiArchive> current = m_CurrentArchive;
    runBusy<Check>(
        [target, calendars, isNew, needed, collisionCheck, record, current](CAccount& a) {
            // A question the server did not answer is no refusal.
            const std::optional<uint32_t> rights = a.files().answeredEffectiveRights(target->archivePath(), kRightsMask);
            if (!rights)
                return Check::NoAnswer;
            if (!(*rights & needed))
                return Check::NoRights;
            // Applies to appointments that already exist; the calendar meant is the one the
            // appointment was opened from, even when the target is another.
            if (!isNew && current && current->isPacked())
                return Check::Packed;
            if (collisionCheck
                && CalendarsHoldCollision(a.getApiAccount(), calendars,
                                          MakeCollisionWindow(record.SendTime(), record.StopTime()),
                                          CApplicationPreferences::kDefaultDisplayFilter))
                return Check::Collision;
            return Check::Go;
        },
        [this, done](Check check) {
            switch (check) {
            case Check::NoRights:
                messageBox("IDS_NOTSUFFICIENT_RIGHTS", 16);
                done(false);
                return;
            case Check::NoAnswer:
                messageBox("IDS_CAL_SAVE_FAILED", 16);
                done(false);
                return;
            case Check::Packed:
                messageBox("IDS_DELETEPACKEDARCHIVE", 16);
                done(false);
                return;
            case Check::Collision: {
                bool never = false;
                const int answer = PelquinCheckMessageBox(window(), QStringLiteral("IDS_CALENTRY_OVERWRITE"),
                                                          QStringLiteral("IDS_DONOT_DISPLAY_AGAIN"), 0x102E, &never);
                // Written before the answer is looked at, so it holds for Cancel and No as well.
                // Later saves then leave out the collision check itself, not just the question.
                if (never)
                    WriteProfileInt32(kCalendarSettings, kNoQueryOverwrite, 1);
                if (answer == DialogResult::Cancel) {
                    done(false);
                    return;
                }
                if (answer == DialogResult::No) {
                    // The new appointment is dropped: nothing is stored and the window may close.
                    m_fModified = false;
                    attachmentList()->setIsModified(false);
                    done(false);
                    return;
                }
                break;
            }
            case Check::Go:
                break;
            }
            store(done);
        },
        done);
}

void CMessageViewCalendarEditor::store(std::function<void(bool)> done)
{
    // The worker's function works on copies of the editor's state. The item is shared, not copied,
    // so what the save changes in it is there for the next save.
    const std::shared_ptr<CApiCalendarItem> item = m_CurrentMessage;
    const Destination dest = m_dest;
    const bool isNew = m_fIsNewMessage;
    const bool invite = m_fInvitation;
    const QString origArchive = m_strOrigArchive;
    const ComposerBodyText body = m_bodyText;
    // What a save stored: the appointment itself, and the names of further calendars that refused
    // their copy.
    struct Stored
    {
        bool saved = false;
        QStringList refused;
    };
    runBusy<Stored>(
        [item, dest, isNew, invite, origArchive, body](CAccount& a) {
            Stored out;
            // The body goes in first, because the invitation or save below sends the item as it
            // stands; a failure here counts as not saved.
            if (!putComposerBody(*item, a.getApiAccount(), body))
                return out;
            const std::shared_ptr<CApiAddress> owner = dest.forOwner ? ownerAddress(a, dest.target) : nullptr;
            int32_t result = 0;
            if (isNew || dest.createNew) {
                // A new meeting may go out in the name of the calendar's owner. A copy of an
                // existing meeting is sent in the user's own name, and everything else is saved
                // without invitations.
                if (invite && isNew)
                    result = owner ? item->inviteOnBehalf(dest.target.get(), owner) : item->invite(dest.target.get());
                else if (invite)
                    result = item->invite(dest.target.get());
                else
                    result = item->save(dest.target.get(), owner, true);
                // Without the appointment itself no copy is made: saving again would double them.
                out.saved = result == 1;
                if (!out.saved)
                    return out;
                // The further calendars get plain copies, never invitations.
                for (const std::shared_ptr<CApiArchive>& archive : dest.additional) {
                    const std::shared_ptr<CApiAddress> copyOwner = dest.forOwner ? ownerAddress(a, archive) : nullptr;
                    if (item->save(archive.get(), copyOwner, true) != 1) {
                        // A calendar without a display name is listed by its path, so the message
                        // names it either way.
                        QString name;
                        archive->getDisplayName(name);
                        out.refused << (name.isEmpty() ? archive->archivePath() : name);
                    }
                }
                return out;
            }
            // No calendar is passed for an invitation here, as the item stays where it is. Success
            // is 0 on this branch, while storing a new entry above answers 1; the two tests must
            // not be merged.
            result = invite ? item->invite(nullptr) : item->save(dest.target.get(), nullptr, false);
            if (result != 0)
                return out;
            out.saved = true;
            // A reminder's copy of the appointment takes the new subject.
            if (!origArchive.isEmpty() && a.isSpecialArchive(SpecialArchive::Reminders, origArchive)) {
                // The copy is read at the item's record number, given the subject and written back
                // whole, so its other fields stay as the server had them. A copy with status bit
                // 0x0400 is left alone, and a failure here does not undo the save.
                TSendRec copy;
                const int32_t position = int32_t(item->sendRec()->recno());
                if (a.records().getNewSysRecAbsolute(origArchive, 34, position, copy.bytes(), TSendRec::kSize)) {
                    SetSRSubjectUnicode(&copy, item->subject());
                    if (!(copy.Status() & 0x0400))
                        a.records().setSysRecAbsolute(origArchive, 34, position, copy.bytes(), TSendRec::kSize);
                }
            }
            return out;
        },
        [this, done, isNew, item](Stored stored) {
            m_strOrigArchive.clear();
            if (!stored.saved) {
                messageBox("IDS_CAL_SAVE_FAILED", 16);
                done(false);
                return;
            }
            // Saved: a later save changes this appointment instead of storing another.
            m_fModified = false;
            attachmentList()->setIsModified(false);
            m_fIsNewMessage = false;
            // Uses the value from before the save, since m_fIsNewMessage has just been cleared.
            if (isNew)
                PostMainThreadMessage(kNotifyEditor, EditorMessage::AppointmentCreated, QVariant());
            else
                PostMainThreadMessage(kNotifyEditor, EditorMessage::ItemSaved,
                                      QVariant::fromValue(std::static_pointer_cast<CApiMailItem>(item)));
            if (!stored.refused.isEmpty()) {
                // The window stays, so that the user reads what went where.
                PelquinMessageBox(window(), QStringLiteral("IDS_CAL_SAVE_PARTLY"), 16,
                                  stored.refused.join(QStringLiteral(", ")), MessageBoxLevel::Normal);
                // The appointment itself is stored and the editor counts as unchanged, although
                // the caller gets false.
                done(false);
                return;
            }
            done(true);
        },
        done);
}
