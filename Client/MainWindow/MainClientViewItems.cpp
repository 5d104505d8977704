// The main view's commands on items: open and answer, mark read or unread, hide, delete into the
// trash or for good, release held jobs, drops of records on folders, and the keys that run them.
#include "Client/MainWindow/MainClientViewItems.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeDropItem.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Common/Notification.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <ctime>

namespace {

// The bit passed to checkAccess on a row's folder descriptor. deleteRows tests it for the first
// selected row, deleteAllowed for a single row in the calendar view.
constexpr uint32_t kDeleteRight = 16;
constexpr uint32_t kJobMoveRight = 0x2000000;
// Calls for jobs pair this type with an empty folder path, or use the system record calls, which
// take no path. Records in folders go with their folder path instead.
constexpr uint32_t kJobType = CAccount::kJobType;
constexpr uint32_t kItemType = CAccount::kItemType;
// Iteration flags: rows in reverse order.
constexpr uint32_t kReverse = 0x04;

// Record marks, as the server sets them: (status AND and-mask) OR or-mask.
struct StatusMasks
{
    // Bits missing from the and-mask are cleared, then the or-mask is set. With kShown a status of
    // 0x0900 becomes 0x0100: only 0x800 goes.
    uint32_t andMask, orMask;
};
// The and-mask also clears the upper 16 bits, so 0x00010020 becomes 0x0120, not 0x00010120.
constexpr StatusMasks kRead{0xFFFF, 0x100};
// Clears the one bit that kRead sets and keeps the upper half: 0x0120 becomes 0x0020.
constexpr StatusMasks kUnread{0xFFFFFEFF, 0};
constexpr StatusMasks kHidden{0xFFFFFFFF, 0x800};
constexpr StatusMasks kShown{0xFFFFF7FF, 0};
// Sets 0x400 together with 0x800, the bit that kHidden sets, and clears the upper half: 0x00010100
// becomes 0x0D00.
constexpr StatusMasks kDeleted{0xFFFF, 0xC00};
// Sets the same two bits but keeps the upper half: 0x00010100 becomes 0x00010D00. deleteOne uses
// it when flag 0x08 is given.
constexpr StatusMasks kDeletedWhole{0xFFFFFFFF, 0xC00};

// Folder paths differ only by more than letter case, so a trash path written in other case still
// counts as the trash.
bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Seconds since 1970 by this machine's clock; no request goes to the server. The result is
// compared with a record's send time, which is in the same unit.
int32_t serverNow() { return int32_t(std::time(nullptr)); }

// The record that names the other half of a series exception.
constexpr uint32_t kSeriesProperty = 313;

// Picks the string tagged as the file name out of the record's text area and converts it from the
// DOS character set. The result gives the folder for the rights check on jobs and the file that
// holds the series property.
QString recordFileName(TSendRec record)
{
    QString text;
    ConvertDOSLatinUTF8(_getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), text);
    return text;
}

// The same 0x2000 bit decides in dropMessageItem whether a second record has to move along with
// this one.
bool isLinkedRecurrence(const TSendRec& r) { return r.FlagsEx() & 0x2000; }

// A row's record as the server has it.
TSendRec readRecord(const MessageRowPtr& row)
{
    // The callers run this inside a server step and take the record back by value, so the code
    // after the wait works on a snapshot and not on the row's current state.
    TSendRec record;
    row->loadSendRec(&record);
    return record;
}

}  // namespace

CMainClientViewItems::CMainClientViewItems(CMainClientView& view) : CMainClientViewPart(view) {}

// The button bars offer the command again (or no longer) once they are redrawn.
CMainClientViewItems::CommandBusy::CommandBusy(CMainClientViewItems& i) : items(i)
{
    items.m_commandRunning = true;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

// The guard is a local of the command's coroutine, so every early co_return ends the refusal too.
// A command that must not overlap others needs the guard before its first wait.
CMainClientViewItems::CommandBusy::~CommandBusy()
{
    items.m_commandRunning = false;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

// Without a right pane the result is empty, which the item handlers take as nothing to do.
CMainClientViewItems::Rows CMainClientViewItems::selectedRows() const
{
    Rows rows;
    if (rightPane())
        rightPane()->list().getSelectedItems(rows);
    return rows;
}

// ---- Dispatch ---------------------------------------------------------------------------------------------

void CMainClientViewItems::onItemsAction(MessageGridAction action, const Rows& rows)
{
    switch (action) {
    case MessageGridAction::Open: onItemsOpen(rows); break;
    case MessageGridAction::Edit: onItemsEdit(rows); break;
    case MessageGridAction::Reply: onItemsReply(rows, false); break;
    case MessageGridAction::ReplyAll: onItemsReply(rows, true); break;
    case MessageGridAction::Forward: onItemsForward(rows); break;
    case MessageGridAction::MarkAsUnread: onItemsMarkAsUnread(rows); break;
    case MessageGridAction::MarkAsRead: onItemsMarkAsRead(rows); break;
    case MessageGridAction::Unhide: onItemsUnhide(rows); break;
    case MessageGridAction::Hide: onItemsHide(rows); break;
    case MessageGridAction::Delete: onItemsDelete(rows); break;
    case MessageGridAction::RemoveUserHold: onItemsRemoveUserHold(rows); break;
    case MessageGridAction::AddressOpen: onAddressOpen(rows); break;
    }
}

// The wizard is the one action refused here, and perform does nothing for it. The two must stay in
// step, or a bar would offer a command without effect.
bool CMainClientViewItems::respondsTo(MessageViewAction action) const
{
    switch (action) {
    case MessageViewAction::CalendarStartWizard: return false;
    default: return true;
    }
}

void CMainClientViewItems::perform(MessageViewAction action)
{
    // The answer commands act on the message in the reading pane, while delete, release and the
    // status change of Read act on the rows selected in the list. The result is empty when there
    // is no content, no preview or no message.
    const auto shown = [this]() -> std::optional<PreviewMessage> {
        IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr;
        return preview ? preview->currentMessage() : std::nullopt;
    };
    switch (action) {
    case MessageViewAction::Reply:
    case MessageViewAction::ReplyAll:
    case MessageViewAction::Forward: {
        if (const std::optional<PreviewMessage> item = shown())
            replyFromPreview(*item, action);
        return;
    }
    case MessageViewAction::Quote:
        if (IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr)
            preview->doQuote();
        return;
    case MessageViewAction::LiveComments:
        if (IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr)
            preview->isChatExpanded() ? preview->collapseChatView(true) : preview->expandChatView(true);
        return;
    // The message in the reading pane gives the direction and the selected rows get it together.
    // If that message is read, the whole selection becomes unread, even rows that were unread
    // already; with no message shown the rows are marked read.
    case MessageViewAction::Read: {
        const std::optional<PreviewMessage> item = shown();
        toggleRead(selectedRows(), item && item->viewed);
        return;
    }
    case MessageViewAction::Delete:
    case MessageViewAction::CalendarDelete: onItemsDelete(selectedRows()); return;
    case MessageViewAction::RemoveUserHold: onItemsRemoveUserHold(selectedRows()); return;
    case MessageViewAction::Print:
    case MessageViewAction::CalendarPrint: commands().doPrint(nullptr); return;
    case MessageViewAction::CalendarToday: layout().switchToCalenderDate(QDateTime::currentDateTime()); return;
    // The preference is flipped first and the selected folder is then handed over again as a
    // changed selection, so that the folder is handled under the new setting.
    case MessageViewAction::CalendarToggleShared:
        if (CApplicationDelegate* app = GetCurrentApplication()) {
            app->preferences().setSharedCalendars(!app->preferences().isSharedCalendars());
            if (const std::optional<CArchiveTreeCtrlData> folder = folders().getSelectedFolder())
                folders().setArchiveSelectionChanged(*folder);
        }
        return;
    case MessageViewAction::CalendarStartWizard: return;
    }
}

// The pane gives a record number and a path, not a row, so the mark is set directly and not
// through changeStatus. The list entry is then looked up by the same path and number, and the
// editor opens only after the mark is done.
ServerSteps::Command CMainClientViewItems::replyFromPreview(PreviewMessage item, MessageViewAction action)
{
    const QString path = item.archivePath;
    const int32_t recordNo = item.recordNo;
    auto markedRead = steps().run([path, recordNo](CAccount& s) { s.records().setSysStatus(path, kItemType, recordNo, kRead.andMask, kRead.orMask); });
    co_await markedRead;
    if (rightPane())
        rightPane()->list().updateEntry(path, uint32_t(recordNo));
    // The window functions are slots that may be empty, so each is tested before its call.
    const MainViewWindows& windows = MainViewWindows::installed();
    if (action == MessageViewAction::Forward) {
        if (windows.startEditorForward)
            windows.startEditorForward(item.sendRec, kItemType, path);
    } else if (windows.startEditorReply) {
        windows.startEditorReply(item.sendRec, kItemType, path, action == MessageViewAction::ReplyAll);
    }
}

// `viewed` is the state before the toggle: true picks the unread masks, false the read ones.
ServerSteps::Command CMainClientViewItems::toggleRead(Rows rows, bool viewed)
{
    auto readToggled = changeStatus(std::move(rows), viewed ? kUnread.andMask : kRead.andMask, viewed ? kUnread.orMask : kRead.orMask);
    co_await readToggled;
    // changeStatus updates the rows in the list but not the reading pane, so the pane is refreshed
    // here, after the status has been set.
    if (IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr)
        preview->refresh();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

// ---- Opening and answering --------------------------------------------------------------------------------

ServerSteps::Task<> CMainClientViewItems::changeStatus(Rows rows, uint32_t andMask, uint32_t orMask)
{
    // The whole selection is marked in one server step. Null rows and rows with position -1 have
    // no record to mark and are skipped. The step returns the rows it handled, whatever
    // setSysStatus answered for them, and only those are redrawn.
    auto statusSet = steps().run([rows, andMask, orMask](CAccount& s) {
        Rows done;
        for (const MessageRowPtr& row : rows)
            if (row && row->getPosition() != uint32_t(-1)) {
                // The path comes from each row, so the rows may lie in different folders.
                s.records().setSysStatus(row->getArchivePathFromItem(), kItemType, int32_t(row->getPosition()), andMask, orMask);
                done.push_back(row);
            }
        return done;
    });
    // The pane is asked for again after the wait and not kept across it, because the view can
    // change while the step runs.
    const Rows changed = co_await statusSet;
    if (rightPane())
        rightPane()->list().updateItems(changed);
    Q_EMIT view().commandFinished();
}

// The plain void handlers cannot wait, so they start this command and drop its result. It takes
// the rows by value because the caller's list may be gone before the step ends.
ServerSteps::Command CMainClientViewItems::setStatus(Rows rows, uint32_t andMask, uint32_t orMask)
{
    auto statusChanged = changeStatus(std::move(rows), andMask, orMask);
    co_await statusChanged;
}

// Only changes the status, so the rows stay in the list. The calendar's command goes through
// doHide instead, which may also take the row out.
ServerSteps::Command CMainClientViewItems::hideOrShow(Rows rows, bool show)
{
    auto hiddenOrShown = changeStatus(std::move(rows), show ? kShown.andMask : kHidden.andMask, show ? kShown.orMask : kHidden.orMask);
    co_await hiddenOrShown;
}

void CMainClientViewItems::onItemsMarkAsRead(const Rows& rows) { setStatus(rows, kRead.andMask, kRead.orMask); }
void CMainClientViewItems::onItemsMarkAsUnread(const Rows& rows) { setStatus(rows, kUnread.andMask, kUnread.orMask); }
void CMainClientViewItems::onItemsHide(const Rows& rows) { hideOrShow(rows, false); }
void CMainClientViewItems::onItemsUnhide(const Rows& rows) { hideOrShow(rows, true); }

// Opens the first row only, however many are given.
void CMainClientViewItems::onItemsOpen(const Rows& rows)
{
    if (!rows.empty() && rows.front())
        openItem(rows.front());
}

// The kind of item is tested in a fixed order: appointment, task, received document, and last the
// editor for what remains. Each earlier kind ends the command, so a received task goes by the task
// rules and never reaches the document viewer.
ServerSteps::Command CMainClientViewItems::openItem(MessageRowPtr row)
{
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    const TSendRec record = co_await storedRecord;
    const QString path = row->getArchivePathFromItem();
    // A row without a folder descriptor counts as an ordinary item.
    const uint32_t type = row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (row->isAppointment()) {
        // The mark is set only if onCalendarOpen took the appointment. A private one that is
        // refused keeps its unread state.
        if (onCalendarOpen(record, path, 0)) {
            auto appointmentRead = changeStatus(Rows(1, row), kRead.andMask, kRead.orMask);
            co_await appointmentRead;
        }
        co_return;
    }
    if (row->isTask()) {
        const uint32_t command = record.Task().Command();
        // A received task goes to the viewer unless its command is 0 or 7. Command 3 opens the
        // viewer, command 7 the editor, and a task that was not received always takes the editor
        // branch.
        if (IsReceived(record) && command != 0 && command != 7) {
            if (windows.openTaskViewer)
                windows.openTaskViewer(record, path);
        } else if (windows.startTaskEditor) {
            windows.startTaskEditor(record, path, 0);
        }
        auto taskRead = changeStatus(Rows(1, row), kRead.andMask, kRead.orMask);
        co_await taskRead;
        co_return;
    }
    // One of the three conditions is enough for the viewer. The item is marked read before the
    // viewer opens; an item that falls through to the editor below keeps its status.
    if (IsReceived(record) || (record.SpamStatus().raw & 0x20) || row->isFax()) {
        auto documentRead = changeStatus(Rows(1, row), kRead.andMask, kRead.orMask);
        co_await documentRead;
        if (windows.openDocumentViewer)
            windows.openDocumentViewer(record, type, path);
        co_return;
    }
    if (windows.startEditor)
        windows.startEditor(record, type, path);
}

void CMainClientViewItems::onItemsEdit(const Rows& rows)
{
    if (!rows.empty() && rows.front())
        editItem(rows.front());
}

// Unlike openItem this goes to the editor whatever the kind of item, and does not mark it as read.
ServerSteps::Command CMainClientViewItems::editItem(MessageRowPtr row)
{
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    const TSendRec record = co_await storedRecord;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startEditor)
        windows.startEditor(record, row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType, row->getArchivePathFromItem());
}

void CMainClientViewItems::onItemsReply(const Rows& rows, bool all)
{
    if (!rows.empty() && rows.front())
        answerItem(rows.front(), all ? 2 : 1);
}

void CMainClientViewItems::onItemsForward(const Rows& rows)
{
    if (!rows.empty() && rows.front())
        answerItem(rows.front(), 0);
}

// `how`: 0 forward, 1 reply, 2 reply to all.
ServerSteps::Command CMainClientViewItems::answerItem(MessageRowPtr row, int how)
{
    // The record is read before the mark is set, so the editor gets the record with the status it
    // had before this command.
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    const TSendRec record = co_await storedRecord;
    auto markedRead = changeStatus(Rows(1, row), kRead.andMask, kRead.orMask);
    co_await markedRead;
    const MainViewWindows& windows = MainViewWindows::installed();
    const uint32_t type = row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType;
    if (how == 0) {
        if (windows.startEditorForward)
            windows.startEditorForward(record, type, row->getArchivePathFromItem());
    } else if (windows.startEditorReply) {
        windows.startEditorReply(record, type, row->getArchivePathFromItem(), how == 2);
    }
}

void CMainClientViewItems::onAddressOpen(const Rows& rows)
{
    if (!rows.empty() && rows.front())
        openAddress(rows.front());
}

// The address editor gets the folder path and position, not a record, so no record is read first.
ServerSteps::Command CMainClientViewItems::openAddress(MessageRowPtr row)
{
    auto markedRead = changeStatus(Rows(1, row), kRead.andMask, kRead.orMask);
    co_await markedRead;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.openAddressEditor)
        windows.openAddressEditor(row->getArchivePathFromItem(), int32_t(row->getPosition()));
}

// The answer tells whether the appointment was taken, and openItem marks it read on true. False
// comes only without a session or for a private appointment. A window slot that is empty still
// gives true.
bool CMainClientViewItems::onCalendarOpen(const TSendRec& record, const QString& path, int32_t)
{
    CAccount* account = session();
    if (!account || IsPrivateCalendar(record, uint32_t(account->getUserID())))
        return false;
    const MainViewWindows& windows = MainViewWindows::installed();
    // Invitations and notifications get their viewers only when received. The sender's own copy
    // falls through to the calendar editor.
    if (IsCalendarInvitation(record) && IsReceived(record)) {
        if (windows.openCalendarInviteViewer)
            windows.openCalendarInviteViewer(record, path);
        return true;
    }
    if (IsCalendarNotify(record) && IsReceived(record)) {
        if (windows.openCalendarNotifyViewer)
            windows.openCalendarNotifyViewer(record, path);
        return true;
    }
    // The editor gets a date only while the calendar is shown, namely the one the calendar stands
    // on. From another list it gets no date.
    const bool calendar = layout().isCalendarView();
    const std::optional<QDateTime> date = calendar && rightPane() && rightPane()->calendarView()
                                              ? std::optional<QDateTime>(rightPane()->calendarView()->currentDate())
                                              : std::nullopt;
    // The third argument is true only outside the calendar view, for a received record whose
    // option bit 0x8000 is clear. The same record opened from the calendar gives false.
    if (windows.startCalendarEditor)
        windows.startCalendarEditor(record, path, !calendar && IsReceived(record) && !(record.Options() & 0x8000), date);
    return true;
}

// ---- Releasing held jobs ----------------------------------------------------------------------------------

void CMainClientViewItems::onItemsRemoveUserHold(const Rows& rows)
{
    // A second release or delete is refused while one is still running, since m_commandRunning is
    // shared by both.
    if (rows.empty() || m_commandRunning)
        return;
    if (PelquinMessageBox(&view(), QStringLiteral("IDS_REMOVEUSERHOLD1"), QStringLiteral("IDS_REMOVEUSERHOLD2"), long(rows.size())) !=
        DialogResult::OK)
        return;
    releaseHeld(rows);
}

// The rows are released one after another, each wait ending before the next row starts. The list
// is reloaded once at the end.
ServerSteps::Command CMainClientViewItems::releaseHeld(Rows rows)
{
    const CommandBusy busy(*this);
    for (const MessageRowPtr& row : rows)
        if (row) {
            auto holdRemoved = removeUserHold(int32_t(row->getPosition()));
            co_await holdRemoved;
        }
    if (rightPane())
        rightPane()->list().reloadData();
    Q_EMIT view().commandFinished();
}

// Takes a position and fetches the row from the list again. A position of -1, a missing pane or a
// row no longer in the list ends it without a change.
ServerSteps::Task<> CMainClientViewItems::removeUserHold(int32_t position)
{
    if (position == -1 || !rightPane())
        co_return;
    const MessageRowPtr row = rightPane()->list().copyItemWithRecordRetained(uint32_t(position));
    if (!row)
        co_return;
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    const TSendRec record = co_await storedRecord;
    // A record with SpamStatus bit 0x20 needs its schedule rewritten as well, so the whole record
    // is written back. For the others clearing one status bit is enough.
    if (record.SpamStatus().raw & 0x20) {
        auto scheduled = doScheduleImmediate(row);
        co_await scheduled;
        co_return;
    }
    // The mask clears 0x20 and nothing else: a status of 0x0120 becomes 0x0100.
    auto holdCleared = steps().run([position](CAccount& s) { s.records().setSysStatus(QString(), kJobType, position, 0xFFFFFFDF, 0); });
    co_await holdCleared;
    if (rightPane())
        rightPane()->list().updateItem(row);
}

ServerSteps::Task<> CMainClientViewItems::doScheduleImmediate(MessageRowPtr row)
{
    // The record is read, changed and written in one step, so the write starts from the server's
    // present state and not from the copy removeUserHold read earlier. If the read fails, nothing
    // is written.
    auto rescheduled = steps().run([row](CAccount& s) {
        TSendRec record;
        if (!row->loadSendRec(&record))
            return;
        record.setStatusTime(uint32_t(serverNow()));
        record.setOptions(record.Options() | 0x40);
        record.setStatus(record.Status() & ~0x20);
        // The zeros take the old send time, account, duration and stop time out of the record
        // before it is written back whole.
        record.setSendTime(0);
        record.setAccount(0);
        record.setDuration(0);
        record.setStopTime(0);
        s.records().setSysRecAbsolute(QString(), kJobType, int32_t(row->getPosition()), record.bytes(), uint32_t(TSendRec::kSize));
    });
    co_await rescheduled;
    if (rightPane())
        rightPane()->list().updateItem(row);
}

// ---- Iteration --------------------------------------------------------------------------------------------

ServerSteps::Task<CMainClientViewItems::Rows> CMainClientViewItems::foreachSelectionItems(
    Rows rows, std::function<Task<bool>(MessageRowPtr, CCopyInfo&)> action, CCopyInfo& param, uint32_t flags)
{
    // Runs the action for one row at a time and returns the rows it answered true for. `param` is
    // one object shared by all rows: an answer given at the first row, such as taskChoice or
    // questionOneTime, holds for the later ones. It is a reference, so the caller has to keep it
    // alive until this task has ended.
    m_dwFESFlags = flags;
    // Only the 0x04 bit counts here. With flags 3 or 2 the test gives 0 and the rows keep their
    // order.
    if (flags & kReverse)
        std::reverse(rows.begin(), rows.end());
    Rows done;
    for (const MessageRowPtr& row : rows) {
        auto handled = action(row, param);
        if (co_await handled)
            done.push_back(row);
    }
    if (rightPane())
        rightPane()->list().reloadData();
    co_return done;
}

// A job's row goes from the job list; an item's record is marked on the server.
static void hideOnServer(CAccount& s, const MessageRowPtr& row, StatusMasks masks)
{
    // The type decides first, so the masks have no part in what happens to a job.
    if (row->getSAType() == kJobType)
        s.records().deleteSystemRecord(kJobType, int32_t(row->getPosition()));
    else
        row->setSysStatus(masks.andMask, masks.orMask);
}

// True means that the row has left the list; false leaves it there, redrawn with its new status.
ServerSteps::Task<bool> CMainClientViewItems::doHide(MessageRowPtr row, CCopyInfo&)
{
    if (!row)
        co_return false;
    auto hidden = steps().run([row](CAccount& s) { hideOnServer(s, row, kHidden); });
    co_await hidden;
    if (rightPane())
        rightPane()->list().updateItem(row);
    CApplicationDelegate* app = GetCurrentApplication();
    // With filter bit 0x100 set, hidden rows stay in view and the row is only redrawn. With the
    // bit clear the row is taken out.
    if (app && !(app->preferences().getDisplayFilter() & 0x100) && rightPane()) {
        rightPane()->list().deleteItem(row);
        co_return true;
    }
    co_return false;
}

// The row stays in the list whatever happens, so the answer is false even after a successful
// change.
ServerSteps::Task<bool> CMainClientViewItems::doUnHide(MessageRowPtr row, CCopyInfo&)
{
    if (!row)
        co_return false;
    auto shown = steps().run([row](CAccount& s) { hideOnServer(s, row, kShown); });
    co_await shown;
    if (rightPane())
        rightPane()->list().updateItem(row);
    co_return false;
}

// ---- Deleting ---------------------------------------------------------------------------------------------

void CMainClientViewItems::deleteSelection() { onItemsDelete(selectedRows()); }

// deleteRows uses the first row without testing it, so a null one has to be refused here, together
// with an empty selection and a command still running.
void CMainClientViewItems::onItemsDelete(const Rows& rows)
{
    if (rows.empty() || !rows.front() || m_commandRunning)
        return;
    deleteRows(rows);
}

ServerSteps::Command CMainClientViewItems::deleteRows(Rows rows)
{
    // The command stays refused until its last step has answered.
    const CommandBusy busy(*this);
    // The first row speaks for the whole selection: its folder gives the delete right, the record
    // type for the move and the test for being in the trash.
    const MessageRowPtr first = rows.front();
    const int selectedWhenAsked = rightPane() ? rightPane()->list().getSelectedRow() : -1;
    // The keys as they were when the command came (the key handler lets them go at once).
    bool permanent = mShiftPressed;
    // With Ctrl held a link is itself deleted in dropMessageItem and not moved to the trash.
    const bool control = mCtrlPressed;
    bool forceDeleteSeries = false;
    bool afterSeriesDialog = false;
    const MainViewWindows& windows = MainViewWindows::installed();
    // FlagsEx bit 0x8000000 picks the text about a packed archive; without it the general refusal
    // is shown.
    const auto deniedMessage = [this](uint32_t flagsEx) {
        PelquinMessageBox(&view(), flagsEx & 0x8000000 ? QStringLiteral("IDS_DELETEPACKEDARCHIVE") : QStringLiteral("IDS_DELETENOTALLOWED"),
                          16);
    };
    QString trash;
    if (CAccount* account = session())
        account->getSpecialArchive(SpecialArchive::Trash, trash);
    // What the questions below need from the server is gathered in one step, so that the user
    // waits once before being asked.
    struct First
    {
        TSendRec record;
        bool mayDelete = false;
        bool trashExists = false;
    };
    auto firstChecked = steps().run([first, trash](CAccount& s) {
        First out;
        first->loadSendRec(&out.record);
        // A row without a descriptor gives no right, so the delete is refused.
        out.mayDelete = first->descriptor() && first->descriptor()->checkAccess(kDeleteRight);
        out.trashExists = !trash.isEmpty() && s.files().existByString(trash);
        return out;
    });
    const First answer = co_await firstChecked;
    const TSendRec firstRecord = answer.record;
    const bool mayDelete = answer.mayDelete;
    // The series question comes only for a single row in the calendar view. Several rows, or the
    // same record in another list, go on to the ordinary question.
    if (rows.size() == 1 && layout().isCalendarView() && (RecordRules::isRecurring(firstRecord) || isLinkedRecurrence(firstRecord))) {
        // Without a dialog to ask with, the choice is Cancel and nothing is deleted.
        const SeriesChoice choice = windows.askSeriesDelete ? windows.askSeriesDelete(first->getText(1)) : SeriesChoice::Cancel;
        if (choice == SeriesChoice::Cancel)
            co_return;
        // A single occurrence of a true series has no record of its own to delete, so
        // deleteRecurrenceInstance handles it and the command ends. A linked exception does have
        // one and goes on below as an ordinary delete.
        if (choice == SeriesChoice::Occurrence && !isLinkedRecurrence(firstRecord)) {
            // The reason for the refusal is taken from the folder's own entry, which has to be
            // fetched first, and not from the appointment's record.
            if (!mayDelete) {
                const QString path = first->getArchivePathFromItem();
                auto folderEntry = steps().run([path](CAccount& s) {
                    TSendRec r;
                    s.records().getArchiveEntryIndex(path, &r);
                    return r;
                });
                const TSendRec own = co_await folderEntry;
                deniedMessage(own.FlagsEx());
            } else if (windows.deleteRecurrenceInstance) {
                // The chosen occurrence, not the series' first one.
                TSendRec occurrence = firstRecord;
                if (const auto data = first->data(); data && data->m_tStartTime > 0) {
                    occurrence.setSendTime(uint32_t(data->m_tStartTime));
                    occurrence.setStopTime(uint32_t(data->m_tStopTime));
                }
                windows.deleteRecurrenceInstance(occurrence, first->getArchivePathFromItem());
            }
            co_return;
        }
        // Only the move to the trash reads this flag, where it takes the linked record along.
        forceDeleteSeries = choice == SeriesChoice::Series;
        afterSeriesDialog = true;
    }
    if (!mayDelete) {
        deniedMessage(firstRecord.FlagsEx());
        co_return;
    }
    const QString shownPath = first->descriptor() ? first->descriptor()->strArchivePath : QString();
    // Without an existing trash folder, or when the row already lies in it, there is nowhere to
    // move to. The delete is then for good even without Shift, and the question below says so.
    if (!answer.trashExists || samePath(shownPath, trash))
        permanent = true;
    // The series dialog was already the confirmation. Otherwise the first case that fits decides:
    // stopping a recording, then deleting for good, then the user's preference. The first two ask
    // even if the preference is off.
    if (!afterSeriesDialog) {
        int asked = DialogResult::OK;
        const long count = long(rows.size());
        // Without an application object the setting is read from the profile, where a missing
        // entry counts as 1 and the question is asked.
        CApplicationDelegate* app = GetCurrentApplication();
        if (first->isMultimedia() && first->getSAType() == kJobType)
            asked = PelquinMessageBox(&view(), QStringLiteral("IDS_ASKSTOPRECORDING"), 76);
        else if (permanent)
            asked = PelquinMessageBox(&view(), QStringLiteral("IDS_ATTQUESTIONDELETE2"), QStringLiteral("IDS_ATTQUESTIONDELETE1"), count);
        else if (app ? app->preferences().isQueryDeleteEntry() : GetProfileInt32("Settings", "AskDeleteEntry", 1) != 0)
            asked = PelquinMessageBox(&view(), QStringLiteral("IDS_DUSTBIN1"), QStringLiteral("IDS_DUSTBIN2"), count);
        if (asked != DialogResult::OK)
            co_return;
    }
    // Lives in this coroutine's frame for the whole iteration, because the row actions get it by
    // reference.
    CCopyInfo param;
    param.forceDeleteSeries = forceDeleteSeries;
    Rows done;
    if (permanent) {
        auto deleted = foreachSelectionItems(rows, [this](MessageRowPtr r, CCopyInfo& p) { return doDelete(std::move(r), p); },
                                             param, 3);
        done = co_await deleted;
    } else {
        param.moveFlags = MoveFlag::Trash;
        param.destinationPath = trash;
        param.deleteLink = control;
        // moveSREntry gets this type for every row of the selection, so it is taken once from the
        // first row.
        param.saType = first->descriptor() ? uint32_t(first->descriptor()->saType) : kItemType;
        auto trashed = foreachSelectionItems(
            rows, [this](MessageRowPtr r, CCopyInfo& p) { return dropMessageItem(std::move(r), p); }, param, 2);
        done = co_await trashed;
    }
    // Only the rows whose record went leave the list.
    if (rightPane())
        rightPane()->list().deleteItems(done, selectedWhenAsked);
    // Comes after the rows have left the list, so that the reading pane follows the new selection
    // and not a deleted row.
    folders().previewFollowsSelection();
    Q_EMIT view().commandFinished();
}

// True lets the delete go on, false keeps the entry. Anything that is not the user's own task
// passes at once.
ServerSteps::Task<bool> CMainClientViewItems::taskBeforeDelete(MessageRowPtr row, TSendRec& record, CCopyInfo& param)
{
    if (!RecordRules::isOwnTask(record))
        co_return true;
    // A task with an answer set is deleted without a question, but the command to the server goes
    // first, while the entry still has its position. The step works on its own copy because the
    // call takes a pointer to it.
    if (record.Task().Answer()) {
        TSendRec task = record;
        auto commandSent = steps().run([row, task](CAccount& s) mutable { s.records().sendTaskCommand(&task, row->getPosition(), 0); });
        co_await commandSent;
        co_return true;
    }
    // Status 2 is what checkTaskDelete writes when it closes a task, so a task closed that way is
    // not asked about again.
    if (RecordRules::isAcceptedRequest(record) && IsReceived(record) && record.Task().Status() != 2) {
        auto confirmed = checkTaskDelete(row, record, param);
        co_return co_await confirmed;
    }
    co_return true;
}

ServerSteps::Task<bool> CMainClientViewItems::checkTaskDelete(MessageRowPtr row, TSendRec& record, CCopyInfo& param)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    // 0 means not asked yet. The answer stays in the shared param, so one dialog serves the whole
    // selection. Without a dialog the choice is 3, which keeps the entry.
    if (param.taskChoice == 0)
        param.taskChoice = uint32_t(windows.askTaskDelete ? windows.askTaskDelete() : 3);
    // As the choice is remembered, later tasks that reach this check are kept as well, without
    // another question.
    if (param.taskChoice == 3)
        co_return false;
    // A choice other than 1, 2 or 3 deletes the task with no report and no change of status.
    if (param.taskChoice != 1 && param.taskChoice != 2)
        co_return true;
    // The report is built from the entry while it is still there: a step before the entry changes.
    if (const auto report = param.taskChoice == 1 ? windows.reportTaskComplete : windows.declineTask) {
        const TSendRec entry = record;
        const QString entryPath = row->getArchivePathFromItem();
        const int32_t entryPosition = int32_t(row->getPosition());
        auto awaitedReport = steps().run(
            [report, entry, entryPath, entryPosition](CAccount& s) { report(s, entry, entryPath, entryPosition); });
        co_await awaitedReport;
    }
    // `record` is a reference, so the caller's copy gets the new status as well as the entry on
    // the server.
    TSRTaskRec task = record.Task();
    task.setStatus(2);
    record.setTask(task);
    const uint32_t type = row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType;
    // The step writes from its own copy, and is mutable because bytes() is called on it.
    TSendRec changed = record;
    auto taskClosed = steps().run([row, type, changed](CAccount& s) mutable {
        s.records().setSysRecAbsolute(row->getArchivePathFromItem(), type, int32_t(row->getPosition()), changed.bytes(),
                            uint32_t(TSendRec::kSize));
    });
    co_await taskClosed;
    co_return true;
}

// Checks the right of one row's folder. A missing descriptor counts as no right.
ServerSteps::Task<bool> CMainClientViewItems::deleteAllowed(MessageRowPtr row)
{
    auto deleteRight = steps().run(
        [row](CAccount&) { return bool(row->descriptor() && row->descriptor()->checkAccess(kDeleteRight)); });
    co_return co_await deleteRight;
}

// True means that the row may leave the list. False stands for a refusal by the rights, the user
// or the kind of job, and the row stays.
ServerSteps::Task<bool> CMainClientViewItems::doDelete(MessageRowPtr row, CCopyInfo& param)
{
    if (!row)
        co_return false;
    // deleteRows has checked only the first row's folder; in the calendar view the right is
    // checked again for each row.
    if (layout().isCalendarView()) {
        auto allowed = deleteAllowed(row);
        if (!co_await allowed)
            co_return false;
    }
    // There is no record on the server to delete, so the row can simply go from the list.
    if (row->getPosition() == uint32_t(-1))
        co_return true;
    const int32_t position = int32_t(row->getPosition());
    if (row->getSAType() == kJobType) {
        // Empty when the job cannot be read. The broadcast test is then passed over and the delete
        // is still tried.
        auto storedJob = steps().run([position](CAccount& s) -> std::optional<TSendRec> {
            TSendRec r;
            if (!s.records().getSystemRecord(kJobType, position, r.bytes(), TSendRec::kSize))
                return std::nullopt;
            return r;
        });
        const std::optional<TSendRec> job = co_await storedJob;
        // Broadcast jobs are kept. The message comes once per command, because questionOneTime
        // stays set for the later rows.
        if (job && RecordRules::isEmailBroadcast(*job)) {
            if (!param.questionOneTime)
                PelquinMessageBox(&view(), QStringLiteral("IDS_CANNOTDELETE_EMAILBCAST"), 17);
            param.questionOneTime = true;
            co_return false;
        }
        auto jobDeleted = steps().run([position](CAccount& s) { s.records().deleteSystemRecord(kJobType, position); });
        co_await jobDeleted;
        co_return true;
    }
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    TSendRec record = co_await storedRecord;
    // A meeting deleted for good is cancelled as one moved to the trash is.
    if (layout().isCalendarView()) {
        auto cancellationOffered = offerMeetingCancellation(record, row->getArchivePathFromItem(), position);
        if (!co_await cancellationOffered)
            co_return false;
    }
    // Runs after the meeting question and before the mark. A refusal at either point leaves the
    // record unmarked.
    auto taskHandled = taskBeforeDelete(row, record, param);
    if (!co_await taskHandled)
        co_return false;
    // The record is marked with kDeleted here, not removed as a job is.
    auto markedDeleted = steps().run([row](CAccount&) { row->setSysStatus(kDeleted.andMask, kDeleted.orMask); });
    co_await markedDeleted;
    co_return true;
}

// True means that the delete may go on, whether or not a cancellation was sent. False stops it and
// keeps the appointment.
ServerSteps::Task<bool> CMainClientViewItems::offerMeetingCancellation(TSendRec record, QString path, int32_t position)
{
    const bool meeting = (record.Flags() & SR_FLAG_CALENDAR) && record.Invite().InvOriginal();
    // A single meeting whose time has passed needs no cancellation: one that began an hour ago
    // goes without a question. A recurring meeting with the same start is still asked about.
    if (!meeting || !(RecordRules::isRecurring(record) || int32_t(record.SendTime()) > serverNow()))
        co_return true;
    const MainViewWindows& windows = MainViewWindows::installed();
    // If all attendees have declined, nobody is left to tell and the question is dropped.
    if (const auto check = windows.checkAllAttendeesDeclined) {
        auto declined = steps().run([check, path, position](CAccount& s) { return check(s, path, position); });
        if (co_await declined)
            co_return true;
    }
    const int answer = PelquinMessageBox(&view(), QStringLiteral("IDS_APPOINTMENT_CANCELLED"), 78);
    // OK cancels the meeting and deletes it, No deletes it without a cancellation, and any other
    // answer keeps it.
    if (answer != DialogResult::OK && answer != DialogResult::No)
        co_return false;  // Cancel, or unanswered when the program ends
    // Awaited before returning, so the entry is still in its folder while regenerate works on it;
    // the caller marks or moves it only afterwards.
    if (const auto regenerate = windows.regenerateEntry; answer == DialogResult::OK && regenerate) {
        auto cancelled = steps().run([regenerate, path, position](CAccount& s) { regenerate(s, path, position); });
        co_await cancelled;
    }
    co_return true;
}

// True means that the row is gone from its folder and may leave the list. In a copy, marked by
// controlPressed, the source stays and the answer is false, except where the row is handed on to
// doDelete.
ServerSteps::Task<bool> CMainClientViewItems::dropMessageItem(MessageRowPtr row, CCopyInfo& param)
{
    if (!row)
        co_return false;
    auto storedRecord = steps().run([row](CAccount&) { return readRecord(row); });
    TSendRec record = co_await storedRecord;
    if (row->getPosition() == uint32_t(-1))
        co_return !param.controlPressed;
    // A broadcast job may be copied but not moved. The message is shown once per command, as in
    // doDelete.
    if (row->getSAType() == kJobType && RecordRules::isEmailBroadcast(record) && !param.controlPressed) {
        if (!param.questionOneTime)
            PelquinMessageBox(&view(), QStringLiteral("IDS_CANNOTDELETE_EMAILBCAST"), 17);
        param.questionOneTime = true;
        co_return false;
    }
    // Deleting the link through doDelete leaves the destination folder out of it: nothing is
    // moved.
    if (param.deleteLink && row->isLink()) {
        auto deleted = doDelete(row, param);
        co_return co_await deleted;
    }
    const QString path = row->getArchivePathFromItem();
    const int32_t position = int32_t(row->getPosition());
    // The same checks and the same order as in doDelete, so that a meeting moved to the trash asks
    // the same question as one deleted for good.
    if (layout().isCalendarView()) {
        auto allowed = deleteAllowed(row);
        if (!co_await allowed)
            co_return false;
        auto cancellationOffered = offerMeetingCancellation(record, path, position);
        if (!co_await cancellationOffered)
            co_return false;
    }
    // Only moves whose flags hold this bit treat a task as being deleted. Others leave its status
    // alone and send no report.
    if (param.moveFlags & MoveFlag::TaskHandling) {
        auto taskHandled = taskBeforeDelete(row, record, param);
        if (!co_await taskHandled)
            co_return false;
    }
    // The step gets its own copy, since param is a reference shared with the other rows.
    const CCopyInfo move = param;
    auto movedOnServer = steps().run([move, path, position, record](CAccount& s) {
        const int32_t result = s.files().moveSREntry(move.saType, path, uint32_t(position), move.destinationPath, move.moveFlags);
        // A negative result is a failure. The linked record is touched only after the first one
        // has moved, so a failed move does not split the pair.
        if (result < 0 || !move.forceDeleteSeries || !(record.FlagsEx() & 0x2000))
            return result;
        // The series' other record: its number is the record's property 313.
        uint32_t other = 0;
        // The call has to return exactly the 4 bytes of a record number. With any other size
        // `other` is set to 0 and only the first record moves.
        if (SLGetProperty(s.getApiHandle().get(), recordFileName(record), kSeriesProperty, &other, sizeof other, 0) != int32_t(sizeof other))
            other = 0;
        TSendRec linked;
        // The linked record is read first, so that a number pointing to no record does not lead to
        // a move.
        if (other != 0 && s.records().getNewSysRecAbsolute(path, kItemType, int32_t(other), linked.bytes(), uint32_t(TSendRec::kSize)))
            s.files().moveSREntry(move.saType, path, other, move.destinationPath, move.moveFlags);
        return result;
    });
    const int32_t moved = co_await movedOnServer;
    if (moved < 0)
        co_return false;
    // Only a real move of an item takes the row out here. For a copy or a job the row is left to
    // the reload at the end of the iteration.
    if (!param.controlPressed && row->getSAType() != kJobType) {
        if (rightPane())
            rightPane()->list().deleteItemWithRecord(uint32_t(position));
        co_return true;
    }
    co_return false;
}

void CMainClientViewItems::deleteEntry(const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done)
{
    deleteOne(path, position, flags, std::move(done));
}

ServerSteps::Command CMainClientViewItems::deleteOne(QString path, int32_t position, uint32_t flags, std::function<void(bool)> done)
{
    // `done` is a parameter held in the coroutine's frame, so the reference stays valid across the
    // waits. An empty callback is allowed.
    const auto answer = [&done](bool went) {
        if (done)
            done(went);
    };
    if (path.isEmpty()) {
        answer(false);
        co_return;
    }
    // The list works by index, so the position and path are translated at the moment of removal.
    // An index looked up before the wait could point to another row by then.
    const auto removeRow = [&](uint32_t with) {
        if (rightPane())
            removeEntryFromList(rightPane()->list().positionToIndex(uint32_t(position), path), with);
    };
    // The flags combine: 0x04 removes only the list row with no server call, 0x08 marks the record
    // where it is, and 0x02 also takes the row out. So 0x0A marks the record in place and removes
    // its row.
    if (flags & 0x04) {
        removeRow(flags | 0x02);
        answer(true);
        co_return;
    }
    // The literal path "Jobs" stands for the job list. The server calls then get an empty path
    // with the job type.
    if (path == QLatin1String("Jobs")) {
        auto jobDeleted = steps().run([position, flags](CAccount& s) {
            if (flags & 0x08)
                s.records().setSysStatus(QString(), kJobType, position, kDeletedWhole.andMask, kDeletedWhole.orMask);
            else
                s.records().moveToTrashCan(position, QString(), kJobType);
        });
        co_await jobDeleted;
        if (flags & 0x02)
            removeRow(flags);
        answer(true);
        co_return;
    }
    // 1 the folder is locked, 2 the record went.
    QString trash;
    if (CAccount* account = session())
        account->getSpecialArchive(SpecialArchive::Trash, trash);
    auto entryDeleted = steps().run([path, position, flags, trash](CAccount& s) {
        TSendRec own;
        // Status bit 0x8000 of the folder's own entry is the lock. If the entry is not found, the
        // folder does not count as locked.
        if (s.records().getArchiveEntryIndex(path, &own) >= 0 && (own.Status() & 0x8000))
            return 1;
        if (flags & 0x08) {
            s.records().setSysStatus(path, kItemType, position, kDeletedWhole.andMask, kDeletedWhole.orMask);
            return 0;
        }
        // Without a trash folder (or inside it) every delete is for good.
        if (trash.isEmpty() || samePath(path, trash) || !s.files().existByString(trash))
            return s.records().setSysStatus(path, kItemType, position, kDeleted.andMask, kDeleted.orMask) ? 2 : 0;
        return s.records().moveToTrashCan(position, path) ? 2 : 0;
    });
    const int outcome = co_await entryDeleted;
    // A locked folder changes nothing: the row stays and the callback gets false.
    if (outcome == 1) {
        answer(false);
        co_return;
    }
    if (flags & 0x02)
        removeRow(flags);
    // Marking in place returns 0 from the step, so flag 0x08 is counted as success by itself.
    // Otherwise only outcome 2 gives true.
    answer(outcome == 2 || (flags & 0x08));
}

// Removes one row from the grid on show and then settles the selection. An index of kNotFound, as
// for an entry that is not in the list, changes nothing.
void CMainClientViewItems::removeEntryFromList(uint32_t index, uint32_t)
{
    if (!rightPane() || index == CMessageGrid::kNotFound)
        return;
    // The range test relies on the order of the view type values, with MessageList first and
    // Calendar last. A new list type has to lie between them to be served here.
    const int32_t view = rightPane()->getViewType();
    if (view < CMainClientSubViewRightPane::MessageList || view > CMainClientSubViewRightPane::Calendar)
        return;
    CMessageGrid* list = view == CMainClientSubViewRightPane::TaskList ? rightPane()->taskList()
                                                                       : rightPane()->messageList();
    if (!list)
        return;
    // Read before the row goes, because the deletion shifts the indexes that the tests below
    // compare.
    const int selected = rightPane()->list().getSelectedRow();
    list->deleteItemAtIndex(int(index));
    rightPane()->list().reloadData();
    // With row 5 selected and row 2 removed, the same mail is now row 4, so the reading pane needs
    // no change.
    if (selected >= 0 && int(index) < selected)
        return;  // the selection moved up with its row
    // An answered request leaves the list: the reading pane goes on with the next row, not with nothing.
    if (int(index) == selected && view != CMainClientSubViewRightPane::Calendar)
        rightPane()->list().selectInPlaceOf(selected);
    folders().previewFollowsSelection();
}

// ---- Drops on folders ---------------------------------------------------------------------------------------

bool CMainClientViewItems::onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop)
{
    const std::vector<TSendRec> records = RecordDrag::decodeRecords(drop.data);
    auto* tree = qobject_cast<CArchiveTree*>(drop.sender.data());
    if (records.empty() || !tree || !drop.destination)
        return false;
    // The source folder is the one selected in the tree, not something carried by the dragged
    // data.
    const CArchiveTreeItem* sourceRow = tree->getSelectedItem();
    const auto source = sourceRow ? sourceRow->archiveData() : nullptr;
    CCopyInfo param;
    param.saType = uint32_t(tree->getCurrentSAType());
    param.sourcePath = source ? source->archivePath() : QString();
    // Here the flag means a copy: Ctrl is held, or the operation does not include a move.
    // dropMessage then leaves the source row in the list.
    param.controlPressed = (drop.modifierFlags & RecordDrag::kControlKey) || !(drop.operation & RecordDrag::kMove);
    // Link and copy must match exactly. An operation that combines several kinds gets neither set
    // of flags and is moved as the default.
    if (drop.operation == RecordDrag::kLink)
        param.moveFlags |= MoveFlag::KeepSource | MoveFlag::MakeLink;
    else if (drop.operation == RecordDrag::kCopy)
        param.moveFlags |= MoveFlag::KeepSource;
    // Address and SQL folders on either side, and the job list as a target, are refused before
    // anything has started.
    if (drop.destination->isSQLAddressArchive() || (source && (source->isAnySQLArchive() || source->isSQLAddressArchive())) ||
        (drop.destination->flags() & NodeFlag::JobList))
        return false;
    param.moveFlags |= MoveFlag::WithDestination;
    param.destinationPath = drop.destination->archivePath();
    // Only jobs may come without a source path, since their records are not addressed by a folder.
    if (param.sourcePath.isEmpty() && param.saType != kJobType)
        return false;
    if (param.destinationPath.isEmpty())
        return false;
    // Started and not awaited: true means that the drop was accepted, not that the records have
    // moved.
    dropRecords(records, param, param.saType == kJobType);
    return true;
}

ServerSteps::Command CMainClientViewItems::dropRecords(std::vector<TSendRec> records, CCopyInfo param, bool checkJobRights)
{
    if (checkJobRights) {
        // All folders are checked before the first record moves, so one missing right stops the
        // whole drop and not half of it. The folder comes from the file name stored in each job's
        // record.
        auto moveRights = steps().run([records](CAccount& s) {
            for (const TSendRec& r : records) {
                const QString folder = StringCustom::justPathName(recordFileName(r));
                if (!(s.files().getEffectiveRights(folder, kJobMoveRight) & kJobMoveRight))
                    return false;
            }
            return true;
        });
        const bool allowed = co_await moveRights;
        if (!allowed) {
            PelquinMessageBox(&view(), QStringLiteral("IDS_ERRORJOBMOVE"), 17);
            co_return;
        }
    }
    // The records go from last to first, one wait after another. `param` is reused, and only
    // sendRec changes from record to record.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        param.sendRec = *it;
        auto dropped = dropMessage(param);
        co_await dropped;
    }
    if (rightPane())
        rightPane()->list().reloadData();
    Q_EMIT view().commandFinished();
}

// Works by record number, as the dragged records come without list rows. True means that the item
// was moved away from its folder; copies, jobs and failed moves give false.
ServerSteps::Task<bool> CMainClientViewItems::dropMessage(CCopyInfo& param)
{
    const TSendRec record = param.sendRec;
    const CCopyInfo move = param;
    auto movedOnServer = steps().run([move, record](CAccount& s) {
        return s.files().moveSREntry(move.saType, move.sourcePath, record.recno(), move.destinationPath, move.moveFlags);
    });
    const int32_t moved = co_await movedOnServer;
    bool answer = false;
    if (moved >= 0 && !param.controlPressed && param.saType != kJobType) {
        if (rightPane()) {
            // The selection is noted before the deletion. Afterwards the list could no longer tell
            // whether the removed record was the selected one, or at which row it stood.
            const MessageRowPtr selected = rightPane()->list().copySelectedItem();
            const int selectedRow = rightPane()->list().getSelectedRow();
            rightPane()->list().deleteItemWithRecord(record.recno());
            // The mail shown went to the folder: the reading pane goes on with the next row, not with nothing.
            if (selected && selected->getPosition() == record.recno())
                rightPane()->list().selectInPlaceOf(selectedRow);
        }
        answer = true;
    }
    folders().previewFollowsSelection();
    co_return answer;
}

// ---- Keys -------------------------------------------------------------------------------------------------

bool CMainClientViewItems::keyPressed(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // True tells the caller that the key was used. Forward and reply act on the message in the
    // reading pane, not on the selected rows.
    if (control && event->key() == Qt::Key_F) {
        perform(MessageViewAction::Forward);
        return true;
    }
    if (control && event->key() == Qt::Key_R) {
        perform(shift ? MessageViewAction::ReplyAll : MessageViewAction::Reply);
        return true;
    }
    // The press of a modifier key itself may not report its own modifier.
    mShiftPressed = shift || event->key() == Qt::Key_Shift;
    mCtrlPressed = control || event->key() == Qt::Key_Control;
    if (event->key() == Qt::Key_Delete) {
        onItemsDelete(selectedRows());
        // deleteRows copies both flags before its first wait, so clearing them here does not
        // change the delete under way. A wait added there ahead of those copies would lose a held
        // Shift and turn a delete for good into a move to the trash.
        mShiftPressed = mCtrlPressed = false;
        return true;
    }
    return false;
}

// The release of a key clears both flags, whichever key it was.
void CMainClientViewItems::keyReleased() { mShiftPressed = mCtrlPressed = false; }

// ---- Calendar --------------------------------------------------------------------------------------------------

void CMainClientViewItems::onCalendarHideUnhide(const Rows& rows)
{
    // The selected item gives the direction for all rows: if it is hidden they are shown,
    // otherwise they are hidden. Without a selection nothing happens.
    const MessageRowPtr selected = rightPane() ? rightPane()->list().copySelectedItem() : nullptr;
    if (!selected)
        return;
    calendarHideOrShow(rows, selected->isHidden());
}

ServerSteps::Command CMainClientViewItems::calendarHideOrShow(Rows rows, bool show)
{
    CCopyInfo param;
    // Goes through doHide and doUnHide, so that a hidden row can leave the list when the display
    // filter leaves hidden rows out.
    auto hiddenOrShown = foreachSelectionItems(
        std::move(rows), [this, show](MessageRowPtr r, CCopyInfo& p) { return show ? doUnHide(std::move(r), p) : doHide(std::move(r), p); },
        param, 0);
    co_await hiddenOrShown;
    Q_EMIT view().commandFinished();
}

// ---- What the reading pane asks -----------------------------------------------------------------------------------

bool CMainClientViewItems::listShowsCalendar() const
{
    // Without the grid the answer is false; the two getters below return null in that case.
    return view().subViewGrid() && view().subViewGrid()->getViewType() == CMainClientSubViewRightPane::Calendar;
}

ICalendarPane* CMainClientViewItems::listCalendar() const { return view().subViewGrid() ? view().subViewGrid()->calendarView() : nullptr; }

// Looks the row up by record number and not by index, which changes as rows come and go.
MessageRowPtr CMainClientViewItems::listRowOfRecord(uint32_t recordNo) const
{
    return view().subViewGrid() ? view().subViewGrid()->list().copyItemWithRecordRetained(recordNo) : MessageRowPtr();
}
