/*
 * Opens one appointment in an editor window, chooses its toolbar and deletes it. Both ways of
 * opening set dwFlags, then build the editor view, fill it and call finishOpening. A stored
 * appointment is read in worker jobs, with a possible question about occurrence or series between
 * them. Results come back to callbacks that first check a QPointer, because the window may have
 * been closed meanwhile. The toolbar is worked out from dwFlags and the state of the view, and the
 * view asks for a new one through onToolbarChange.
 */
#include "Client/Calendar/AppointmentWindow.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Calendar/AppointmentDelete.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogOccurrence.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPriority = 2;
const QString kInvite = QStringLiteral("DLG_CALENDAREDIT_INVITE");
const QString kCancelInvite = QStringLiteral("DLG_CALENDAREDIT_CANCEL_INVITE");
const QString kSendUpdate = QStringLiteral("DLG_CALENDAREDIT_SENDUPDATE");
const QString kSave = QStringLiteral("DLG_CALENDAREDIT_SAVEANDCLOSE");
const QString kSend = QStringLiteral("DLG_MESSAGEEDIT_SEND");
const QString kRecurrence = QStringLiteral("DLG_CALENDAREDIT_RECURRENCE");
const QString kDelete = QStringLiteral("DLG_CALENDAREDIT_DELETE");
const QString kMargin = QStringLiteral("DLG_CALENDAREDIT_MARGIN");

// The last conversion wraps modulo 2^32, so a time of -1 would become 4294967295.
uint32_t serverTime(const QDateTime& date) { return uint32_t(int64_t(DateCustom::qorvelTime(date))); }

}  // namespace

CDocumentCalendar::CDocumentCalendar(CAccount& account)
    : CDocumentItemEditor(account, kToolbarLabel,
                          {QStringLiteral("DLG_CALENDAREDIT_TEXTMODULE"), QStringLiteral("DLG_CALENDAREDIT_ATTACHMENTS"), kMargin})
{
}

CDocumentCalendar::~CDocumentCalendar() = default;

// dwFlags must be set before this is called, since the view gets it here. The window comes first
// because the view is created inside its content view.
void CDocumentCalendar::initializeEditorView()
{
    initializeWindow();
    m_EditorView = new CMessageViewCalendarEditor(m_account, m_worker, window()->contentView());
    installEditor(m_EditorView, m_EditorView);
    m_EditorView->setCalViewFlags(dwFlags);
    m_EditorView->onToolbarChange = [this] { initializeToolbar(); };
    connect(m_EditorView->tabView(), &QTabWidget::currentChanged, this, [this] { updateBodyItems(); });
}

void CDocumentCalendar::toolbarBuilt()
{
    // A single occurrence can't be given a recurrence of its own, so the item stays visible but
    // disabled. A toolbar without it gives null.
    if (QAction* recurrence = qobject_cast<QAction*>(window()->toolbarItem(kRecurrence, false)))
        recurrence->setEnabled(!(dwFlags & AppointmentKind::Occurrence));
}

// The view is tested for null because initializeWindow runs before it exists. A new plain
// appointment gets save, print, text module, attachments, recurrence and invite, and the margin
// item if its body is plain text; once it is an invitation, send replaces save and cancel
// invitation replaces invite.
QStringList CDocumentCalendar::toolbarDefaultItemIdentifiers(CToolbar*)
{
    const bool meeting = m_EditorView && m_EditorView->isInvitation();
    const bool anniversary = dwFlags & AppointmentKind::Anniversary;
    QStringList ids{meeting ? kSend : kSave, QStringLiteral("DLG_CALENDAREDIT_PRINT"),
                    QStringLiteral("DLG_CALENDAREDIT_TEXTMODULE"), QStringLiteral("DLG_CALENDAREDIT_ATTACHMENTS")};
    if (!anniversary) {
        ids << kRecurrence;
        if (meeting)
            ids << kCancelInvite;
        else
            ids << (m_EditorView && m_EditorView->isOrganiserCopy() ? kSendUpdate : kInvite);
    }
    // A new appointment has nothing to delete yet.
    if (m_EditorView && !m_EditorView->isNew())
        ids << kDelete;
    // Only a plain-text body has a margin.
    if (bodyIsPlainText())
        ids << kMargin;
    return ids;
}

// Takes the default set for the present state and adds what that state may leave out, testing
// first so that no identifier is listed twice.
QStringList CDocumentCalendar::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    QStringList ids = toolbarDefaultItemIdentifiers(toolbar);
    if (!(dwFlags & AppointmentKind::Anniversary) && !ids.contains(kCancelInvite))
        ids << kCancelInvite;
    if (!ids.contains(kMargin))
        ids << kMargin;
    return ids << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

// start and stop are server times in seconds. The window is built only when the calendar folder
// has been opened, and done is called after that.
void CDocumentCalendar::startNewCalendar(const QString& path, int32_t start, int32_t stop, uint32_t flags,
                                         std::function<void()> done)
{
    dwFlags = flags;
    const QPointer<CDocumentCalendar> self(this);
    auto open = [self, start, stop, done](std::shared_ptr<CApiArchive> calendar) {
        if (!self)
            return;
        self->initializeEditorView();
        CMessageViewCalendarEditor* view = self->m_EditorView;
        view->startEditorNew(calendar);
        CMessageCalendarDetailView* form = view->calDetailView();
        form->setStartDate(DateCustom::dateWithQorvelTime(start), false);
        // Seconds to whole minutes: a span of 5400 gives 90.
        form->setDuration((stop - start) / 60);
        form->setEndDate(DateCustom::dateWithQorvelTime(stop));
        // A span one second short of a day means an all-day event; a span of exactly kCalendarDay
        // stays a timed appointment.
        if (stop - start == int32_t(kCalendarDay) - 1)
            form->setAllDayEvent();
        // Has to follow the setters above, so that the prefilled times do not count as the user's
        // changes.
        view->setModified(false);
        self->finishOpening(true);
        if (done)
            done();
    };
    openFolder(path, SpecialArchive::Calendar, open);
}

// Works in two jobs: the first reads the item, the GUI side then asks what to open if that is
// unclear, and the second prepares the choice. done gets true once the editor is filled and false
// on failure or cancel; if the window has gone by the time a result arrives, it is not called.
void CDocumentCalendar::startCalendarEditor(const TSendRec& record, const QString& path,
                                            const std::optional<QDateTime>& date, std::function<void(bool)> done)
{
    auto fail = [done] {
        if (done)
            done(false);
    };
    if (path == QLatin1String(".") || !(IsEMail(record) || IsSMS(record) || IsDIrov(record))) {
        fail();
        return;
    }
    // Carries the result from the first job to the GUI side and on into the second job. A null
    // item means that loading failed; flags collects AppointmentKind bits.
    struct Loaded
    {
        std::shared_ptr<CApiArchive> archive;
        std::shared_ptr<CApiCalendarItem> item;
        uint32_t flags = 0;
        bool exception = false;
    };
    // Copied out of the record, which is a reference and may not last until the job runs.
    const int32_t position = int32_t(record.recno());
    const QPointer<CDocumentCalendar> self(this);
    // Failure has two ways in: the handler passed as the last argument, and a false return when
    // the job was not started at all.
    const bool started = m_worker->runAwaited<Loaded>(
        kPriority,
        [path, position](CAccount& a) {
            Loaded out;
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            out.archive = api ? api->copyArchiveFromID(path) : nullptr;
            if (!out.archive)
                return out;
            // The cast gives null when the record is no calendar item, which the callback treats
            // like a missing archive.
            out.item = std::dynamic_pointer_cast<CApiCalendarItem>(out.archive->newItemFromID(QVariant(position), 34));
            if (!out.item)
                return out;
            if (a.isSpecialArchive(SpecialArchive::AutomationTimers, out.archive->archivePath()))
                out.flags |= AppointmentKind::Timer;
            // -1 means the item has no record yet, so HasAttendees is set only together with
            // Stored.
            if (out.item->recordNo() != -1) {
                out.flags |= AppointmentKind::Stored;
                const std::shared_ptr<CApiAttendees> attendees = out.item->copyAttendees();
                if (attendees && attendees->getCount() > 0)
                    out.flags |= AppointmentKind::HasAttendees;
            }
            // The returned text is dropped on purpose; the call is there to have the body read in
            // the job.
            out.item->copyBodyText();
            // The editor shows the attachment list: read it here, not on the GUI thread.
            if (const auto list = out.item->copyAttachments())
                list->getCount();
            if (std::unique_ptr<CRecurrencePattern> pattern = out.item->copyRecurrencePattern())
                out.exception = pattern->isExclusion();
            return out;
        },
        [self, path, date, done, fail](Loaded loaded) {
            if (!self)
                return;
            if (!loaded.item) {
                fail();
                return;
            }
            enum class Open { Whole, Occurrence, Series };
            Open choice = Open::Whole;
            // Asks when a recurring item was opened on a certain date, or when the item is itself
            // an exception to a series. A recurring item without a date opens whole, with no
            // question.
            if ((loaded.item->isRecurring() && date) || loaded.exception) {
                CDialogOpenRecurrence dialog;
                dialog.setTitle(loaded.item->subject());
                if (dialog.runModal() != DialogResult::OK) {
                    fail();
                    return;
                }
                // If the user wants the series, an exception has to fetch it first (Series), while
                // a recurring item already is the series (Whole).
                choice = dialog.openOccurrence() ? Open::Occurrence : (loaded.exception ? Open::Series : Open::Whole);
            }
            // The date can be missing here for an occurrence only if the item is an exception, and
            // then the job below does not use it.
            const QDateTime day = date.value_or(QDateTime());
            const bool exception = loaded.exception;
            // Runs for Whole too, passing the item through unchanged, so that the three choices
            // share one way of opening the editor.
            const bool started = self->m_worker->runAwaited<Loaded>(
                kPriority,
                [loaded, choice, day, exception](CAccount&) {
                    Loaded out = loaded;
                    if (choice == Open::Occurrence) {
                        // An exception already stands for its one day. Otherwise asOccurrence
                        // turns the item into that day's occurrence, and 0 means it worked; with
                        // another result the flag stays unset.
                        if (exception || out.item->asOccurrence(day) == 0)
                            out.flags |= AppointmentKind::Occurrence;
                    } else if (choice == Open::Series) {
                        // If no series is found, the exception itself is opened. A series that is
                        // found needs its body and attachments read again, as the first job read
                        // those of the exception.
                        if (std::shared_ptr<CApiCalendarItem> series = out.item->copyOriginalSeries()) {
                            out.item = series;
                            out.item->copyBodyText();
                            // The editor shows the attachment list: read it here, not on the GUI thread.
                            if (const auto list = out.item->copyAttachments())
                                list->getCount();
                        }
                    }
                    return out;
                },
                [self, path, done](Loaded ready) {
                    if (!self)
                        return;
                    // Set before initializeEditorView, which hands the flags to the view.
                    self->dwFlags = ready.flags;
                    self->m_path = path;
                    // Taken before the user can edit the times, because deleting the occurrence
                    // later needs the times it was opened with.
                    self->m_occurrenceStart = serverTime(ready.item->getStartTime());
                    self->m_occurrenceStop = serverTime(ready.item->getStopTime());
                    self->initializeEditorView();
                    self->m_EditorView->startEditorItem(ready.item, ready.archive, path);
                    self->finishOpening(false);
                    if (done)
                        done(true);
                },
                fail);
            if (!started)
                fail();
        },
        fail);
    if (!started)
        fail();
}

void CDocumentCalendar::onCalRecurrence()
{
    if (m_EditorView)
        m_EditorView->onCalRecurrence();
}

void CDocumentCalendar::onCalInvite()
{
    if (m_EditorView)
        m_EditorView->switchInvitation(true);
}

void CDocumentCalendar::onCalCancelInvite()
{
    if (m_EditorView)
        m_EditorView->switchInvitation(false);
}

// closeOnSuccess supplies the callback that gets the outcome of the update.
void CDocumentCalendar::onCalSendUpdate()
{
    if (m_EditorView)
        m_EditorView->onCalSendUpdate(closeOnSuccess());
}

// An occurrence goes to AppointmentDelete; other items pass a rights check, an optional question
// and then the main view. The window closes only after a deletion that succeeded.
void CDocumentCalendar::onMessagePreviewDelete()
{
    if (!m_EditorView || !m_EditorView->currentMessage() || m_EditorView->isNew())
        return;
    CApplicationDelegate* app = GetCurrentApplication();
    // Without an application object there are no preferences to read, so the user is asked.
    const bool ask = !app || app->preferences().isQueryDeleteEntry();
    const int32_t position = m_EditorView->currentMessage()->recordNo();
    const QPointer<CDocumentCalendar> self(this);
    if (dwFlags & AppointmentKind::Occurrence) {
        AppointmentDelete::deleteOccurrence(window(), m_worker, m_path, position, m_occurrenceStart, m_occurrenceStop, ask,
                                            [self](bool removed) {
                                                if (self && removed)
                                                    self->closeNow();
                                            });
        return;
    }
    const std::shared_ptr<CApiArchive> archive = m_EditorView->currentArchive();
    const QString path = m_path;
    // The check runs as a job and the rest follows in its callback. Deletion is allowed if there
    // is no archive, or if status bit 0x8000 is clear and rights bit 0x10 is set; a status of
    // 0x8000 refuses it whatever the rights are.
    m_worker->runAwaited<bool>(
        kPriority,
        [archive](CAccount&) { return !archive || (!(archive->getStatus() & 0x8000) && (archive->getAccessRights() & 0x10)); },
        [self, ask, path, position](bool allowed) {
            if (!self)
                return;
            if (!allowed) {
                PelquinMessageBox(self->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                return;
            }
            // Asked after the rights check, so the user does not confirm a deletion that is then
            // refused.
            if (ask && PelquinMessageBox(self->window(), QStringLiteral("IDS_DUSTBIN1"), 76) != DialogResult::OK)
                return;
            IMainView* view = GetMainView();
            if (!view) {
                PelquinMessageBox(self->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                return;
            }
            // The main view does the deleting and reports back later, hence another check that the
            // window still exists. On failure the window stays open with its content.
            view->deleteEntry(path, position, 1, [self](bool ok) {
                if (!self)
                    return;
                if (!ok) {
                    PelquinMessageBox(self->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                    return;
                }
                self->closeNow();
            });
        });
}
