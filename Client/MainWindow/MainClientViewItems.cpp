// The main view's commands on items: open and answer, mark read or unread, hide, delete into the
// trash or for good, release held jobs, drops of records on folders, and the keys that run them.
#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeDropItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/MainWindow/MainViewWindows.h"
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

constexpr uint32_t kDeleteRight = 16;
constexpr uint32_t kJobMoveRight = 0x2000000;
constexpr uint32_t kJobType = CAccount::kJobType;
constexpr uint32_t kItemType = CAccount::kItemType;
// Iteration flags: rows in reverse order.
constexpr uint32_t kReverse = 0x04;

// Record marks, as the server sets them: (status AND and-mask) OR or-mask.
struct StatusMasks
{
    uint32_t andMask, orMask;
};
constexpr StatusMasks kRead{0xFFFF, 0x100};
constexpr StatusMasks kUnread{0xFFFFFEFF, 0};
constexpr StatusMasks kHidden{0xFFFFFFFF, 0x800};
constexpr StatusMasks kShown{0xFFFFF7FF, 0};
constexpr StatusMasks kDeleted{0xFFFF, 0xC00};
constexpr StatusMasks kDeletedWhole{0xFFFFFFFF, 0xC00};

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int32_t serverNow() { return int32_t(std::time(nullptr)); }

// The record that names the other half of a series exception.
constexpr uint32_t kSeriesProperty = 313;

QString recordFileName(TSendRec record)
{
    QString text;
    ConvertDOSLatinUTF8(_getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), text);
    return text;
}

bool isLinkedRecurrence(const TSendRec& r) { return r.FlagsEx() & 0x2000; }

}  // namespace

void CMainClientView::serverWork(const std::function<void(CAccount&)>& work)
{
    CAccount* account = session();
    if (!account)
        return;
    DialogKit::awaitWork(window(), [&] { work(*account); });
}

CMainClientView::Rows CMainClientView::selectedRows() const
{
    Rows rows;
    if (m_SubViewRightPane)
        m_SubViewRightPane->getSelectedItems(rows);
    return rows;
}

// ---- Dispatch ---------------------------------------------------------------------------------------------

void CMainClientView::onItemsAction(MessageGridAction action, const Rows& rows)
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

bool CMainClientView::respondsTo(MessageViewAction action) const
{
    switch (action) {
    case MessageViewAction::CalendarStartWizard: return false;
    default: return true;
    }
}

void CMainClientView::perform(MessageViewAction action)
{
    const auto shown = [this]() -> std::optional<PreviewMessage> {
        IMessageViewPreview* preview = m_SubViewContent ? m_SubViewContent->messagePreview() : nullptr;
        return preview ? preview->currentMessage() : std::nullopt;
    };
    const MainViewWindows& windows = MainViewWindows::installed();
    switch (action) {
    case MessageViewAction::Reply:
    case MessageViewAction::ReplyAll:
    case MessageViewAction::Forward: {
        const std::optional<PreviewMessage> item = shown();
        if (!item)
            return;
        const QString path = item->archivePath;
        const int32_t recordNo = item->recordNo;
        serverWork([&](CAccount& s) { s.setSysStatus(path, kItemType, recordNo, kRead.andMask, kRead.orMask); });
        if (m_SubViewRightPane)
            m_SubViewRightPane->updateEntry(path, uint32_t(recordNo));
        if (action == MessageViewAction::Forward) {
            if (windows.startEditorForward)
                windows.startEditorForward(item->sendRec, kItemType, path);
        } else if (windows.startEditorReply) {
            windows.startEditorReply(item->sendRec, kItemType, path, action == MessageViewAction::ReplyAll);
        }
        return;
    }
    case MessageViewAction::Quote:
        if (IMessageViewPreview* preview = m_SubViewContent ? m_SubViewContent->messagePreview() : nullptr)
            preview->doQuote();
        return;
    case MessageViewAction::LiveComments:
        if (IMessageViewPreview* preview = m_SubViewContent ? m_SubViewContent->messagePreview() : nullptr)
            preview->isChatExpanded() ? preview->collapseChatView(true) : preview->expandChatView(true);
        return;
    case MessageViewAction::Read: {
        const std::optional<PreviewMessage> item = shown();
        const Rows rows = selectedRows();
        if (item && item->viewed)
            onItemsMarkAsUnread(rows);
        else
            onItemsMarkAsRead(rows);
        if (IMessageViewPreview* preview = m_SubViewContent ? m_SubViewContent->messagePreview() : nullptr)
            preview->refresh();
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
        return;
    }
    case MessageViewAction::Delete:
    case MessageViewAction::CalendarDelete: onItemsDelete(selectedRows()); return;
    case MessageViewAction::RemoveUserHold: onItemsRemoveUserHold(selectedRows()); return;
    case MessageViewAction::Print:
    case MessageViewAction::CalendarPrint: doPrint(nullptr); return;
    case MessageViewAction::CalendarToday: switchToCalenderDate(QDateTime::currentDateTime()); return;
    case MessageViewAction::CalendarToggleShared:
        if (CApplicationDelegate* app = GetCurrentApplication()) {
            app->setSharedCalendars(!app->isSharedCalendars());
            if (const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder())
                setArchiveSelectionChanged(*folder);
        }
        return;
    case MessageViewAction::CalendarStartWizard: return;
    }
}

// ---- Opening and answering --------------------------------------------------------------------------------

void CMainClientView::setStatus(const Rows& rows, uint32_t andMask, uint32_t orMask)
{
    Rows changed;
    serverWork([&](CAccount& s) {
        for (const MessageRowPtr& row : rows)
            if (row && row->getPosition() != uint32_t(-1)) {
                s.setSysStatus(row->getArchivePathFromItem(), kItemType, int32_t(row->getPosition()), andMask, orMask);
                changed.push_back(row);
            }
    });
    if (m_SubViewRightPane)
        m_SubViewRightPane->updateItems(changed);
    Q_EMIT commandFinished();
}

void CMainClientView::onItemsMarkAsRead(const Rows& rows) { setStatus(rows, kRead.andMask, kRead.orMask); }
void CMainClientView::onItemsMarkAsUnread(const Rows& rows) { setStatus(rows, kUnread.andMask, kUnread.orMask); }
void CMainClientView::onItemsHide(const Rows& rows) { setStatus(rows, kHidden.andMask, kHidden.orMask); }
void CMainClientView::onItemsUnhide(const Rows& rows) { setStatus(rows, kShown.andMask, kShown.orMask); }

void CMainClientView::onItemsOpen(const Rows& rows)
{
    if (rows.empty() || !rows.front())
        return;
    const MessageRowPtr row = rows.front();
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    const QString path = row->getArchivePathFromItem();
    const uint32_t type = row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (row->isAppointment()) {
        if (onCalendarOpen(record, path, 0))
            onItemsMarkAsRead({row});
        return;
    }
    if (row->isTask()) {
        const uint32_t command = record.Task().Command();
        if (IsReceived(record) && command != 0 && command != 7) {
            if (windows.openTaskViewer)
                windows.openTaskViewer(record, path);
        } else if (windows.startTaskEditor) {
            windows.startTaskEditor(record, path, 0);
        }
        onItemsMarkAsRead({row});
        return;
    }
    if (IsReceived(record) || (record.SpamStatus().raw & 0x20) || row->isFax()) {
        onItemsMarkAsRead({row});
        if (windows.openDocumentViewer)
            windows.openDocumentViewer(record, type, path);
        return;
    }
    if (windows.startEditor)
        windows.startEditor(record, type, path);
}

void CMainClientView::onItemsEdit(const Rows& rows)
{
    if (rows.empty() || !rows.front())
        return;
    TSendRec record;
    serverWork([&](CAccount&) { rows.front()->loadSendRec(&record); });
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startEditor)
        windows.startEditor(record, rows.front()->descriptor() ? uint32_t(rows.front()->descriptor()->saType) : kItemType,
                            rows.front()->getArchivePathFromItem());
}

void CMainClientView::onItemsReply(const Rows& rows, bool all)
{
    if (rows.empty() || !rows.front())
        return;
    const MessageRowPtr row = rows.front();
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    onItemsMarkAsRead({row});
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startEditorReply)
        windows.startEditorReply(record, row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType,
                                 row->getArchivePathFromItem(), all);
}

void CMainClientView::onItemsForward(const Rows& rows)
{
    if (rows.empty() || !rows.front())
        return;
    const MessageRowPtr row = rows.front();
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    onItemsMarkAsRead({row});
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startEditorForward)
        windows.startEditorForward(record, row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType,
                                   row->getArchivePathFromItem());
}

void CMainClientView::onAddressOpen(const Rows& rows)
{
    if (rows.empty() || !rows.front())
        return;
    onItemsMarkAsRead({rows.front()});
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.openAddressEditor)
        windows.openAddressEditor(rows.front()->getArchivePathFromItem(), int32_t(rows.front()->getPosition()));
}

bool CMainClientView::onCalendarOpen(const TSendRec& record, const QString& path, int32_t)
{
    CAccount* account = session();
    if (!account || IsPrivateCalendar(record, uint32_t(account->getUserID())))
        return false;
    const MainViewWindows& windows = MainViewWindows::installed();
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
    const bool calendar = isCalendarView();
    const std::optional<QDateTime> date = calendar && m_SubViewRightPane && m_SubViewRightPane->calendarView()
                                              ? std::optional<QDateTime>(m_SubViewRightPane->calendarView()->currentDate())
                                              : std::nullopt;
    if (windows.startCalendarEditor)
        windows.startCalendarEditor(record, path, !calendar && IsReceived(record) && !(record.Options() & 0x8000), date);
    return true;
}

// ---- Releasing held jobs ----------------------------------------------------------------------------------

void CMainClientView::onItemsRemoveUserHold(const Rows& rows)
{
    if (rows.empty())
        return;
    if (PelquinMessageBox(this, QStringLiteral("IDS_REMOVEUSERHOLD1"), QStringLiteral("IDS_REMOVEUSERHOLD2"), long(rows.size())) ==
        DialogResult::No)
        return;
    for (const MessageRowPtr& row : rows)
        if (row)
            removeUserHold(int32_t(row->getPosition()));
    if (m_SubViewRightPane)
        m_SubViewRightPane->reloadData();
    Q_EMIT commandFinished();
}

void CMainClientView::removeUserHold(int32_t position)
{
    if (position == -1 || !m_SubViewRightPane)
        return;
    const MessageRowPtr row = m_SubViewRightPane->copyItemWithRecordRetained(uint32_t(position));
    if (!row)
        return;
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    if (record.SpamStatus().raw & 0x20) {
        doScheduleImmediate(row);
        return;
    }
    serverWork([&](CAccount& s) { s.setSysStatus(QString(), kJobType, position, 0xFFFFFFDF, 0); });
    m_SubViewRightPane->updateItem(row);
}

bool CMainClientView::doScheduleImmediate(const MessageRowPtr& row)
{
    serverWork([&](CAccount& s) {
        TSendRec record;
        if (!row->loadSendRec(&record))
            return;
        record.setStatusTime(uint32_t(serverNow()));
        record.setOptions(record.Options() | 0x40);
        record.setStatus(record.Status() & ~0x20);
        record.setSendTime(0);
        record.setAccount(0);
        record.setDuration(0);
        record.setStopTime(0);
        s.setSysRecAbsolute(QString(), kJobType, int32_t(row->getPosition()), record.bytes(), uint32_t(TSendRec::kSize));
    });
    if (m_SubViewRightPane)
        m_SubViewRightPane->updateItem(row);
    return false;
}

// ---- Iteration --------------------------------------------------------------------------------------------

CMainClientView::Rows CMainClientView::foreachSelectionItems(const Rows& rows,
                                                            const std::function<bool(const MessageRowPtr&, CCopyInfo&)>& action,
                                                            CCopyInfo& param, uint32_t flags)
{
    m_dwFESFlags = flags;
    Rows done;
    const auto each = [&](const MessageRowPtr& row) {
        if (action(row, param))
            done.push_back(row);
    };
    if (flags & kReverse)
        std::for_each(rows.rbegin(), rows.rend(), each);
    else
        std::for_each(rows.begin(), rows.end(), each);
    if (m_SubViewRightPane)
        m_SubViewRightPane->reloadData();
    return done;
}

bool CMainClientView::doHide(const MessageRowPtr& row, CCopyInfo&)
{
    if (!row)
        return false;
    if (row->getSAType() == kJobType)
        serverWork([&](CAccount& s) { s.deleteSystemRecord(kJobType, int32_t(row->getPosition())); });
    else
        serverWork([&](CAccount&) { row->setSysStatus(kHidden.andMask, kHidden.orMask); });
    if (m_SubViewRightPane)
        m_SubViewRightPane->updateItem(row);
    CApplicationDelegate* app = GetCurrentApplication();
    if (app && !(app->getDisplayFilter() & 0x100) && m_SubViewRightPane) {
        m_SubViewRightPane->deleteItem(row);
        return true;
    }
    return false;
}

bool CMainClientView::doUnHide(const MessageRowPtr& row, CCopyInfo&)
{
    if (!row)
        return false;
    if (row->getSAType() == kJobType)
        serverWork([&](CAccount& s) { s.deleteSystemRecord(kJobType, int32_t(row->getPosition())); });
    else
        serverWork([&](CAccount&) { row->setSysStatus(kShown.andMask, kShown.orMask); });
    if (m_SubViewRightPane)
        m_SubViewRightPane->updateItem(row);
    return false;
}

// ---- Deleting ---------------------------------------------------------------------------------------------

void CMainClientView::deleteSelection() { onItemsDelete(selectedRows()); }

void CMainClientView::onItemsDelete(const Rows& rows)
{
    if (rows.empty() || !rows.front() || m_commandRunning)
        return;
    const MessageRowPtr first = rows.front();
    bool permanent = mShiftPressed;
    bool forceDeleteSeries = false;
    bool afterSeriesDialog = false;
    const MainViewWindows& windows = MainViewWindows::installed();
    const auto deniedMessage = [this](uint32_t flagsEx) {
        PelquinMessageBox(this, flagsEx & 0x8000000 ? QStringLiteral("IDS_DELETEPACKEDARCHIVE") : QStringLiteral("IDS_DELETENOTALLOWED"),
                          16);
    };
    bool mayDelete = false;
    TSendRec firstRecord;
    serverWork([&](CAccount&) {
        first->loadSendRec(&firstRecord);
        mayDelete = first->descriptor() && first->descriptor()->checkAccess(kDeleteRight);
    });
    if (rows.size() == 1 && isCalendarView() && (RecordRules::isRecurring(firstRecord) || isLinkedRecurrence(firstRecord))) {
        const SeriesChoice choice = windows.askSeriesDelete ? windows.askSeriesDelete(first->getText(1)) : SeriesChoice::Cancel;
        if (choice == SeriesChoice::Cancel)
            return;
        if (choice == SeriesChoice::Occurrence && !isLinkedRecurrence(firstRecord)) {
            if (!mayDelete) {
                TSendRec own;
                serverWork([&](CAccount& s) { s.getArchiveEntryIndex(first->getArchivePathFromItem(), &own); });
                deniedMessage(own.FlagsEx());
            } else if (windows.deleteRecurrenceInstance) {
                windows.deleteRecurrenceInstance(firstRecord, first->getArchivePathFromItem());
            }
            return;
        }
        forceDeleteSeries = choice == SeriesChoice::Series;
        afterSeriesDialog = true;
    }
    if (!mayDelete) {
        deniedMessage(firstRecord.FlagsEx());
        return;
    }
    QString trash;
    bool trashExists = false;
    CAccount* account = session();
    if (account)
        account->getSpecialArchive(SpecialArchive::Trash, trash);
    serverWork([&](CAccount& s) { trashExists = !trash.isEmpty() && s.existByString(trash); });
    const QString shownPath = first->descriptor() ? first->descriptor()->strArchivePath : QString();
    if (!trashExists || samePath(shownPath, trash))
        permanent = true;
    if (!afterSeriesDialog) {
        int answer = DialogResult::OK;
        const long count = long(rows.size());
        CApplicationDelegate* app = GetCurrentApplication();
        if (first->isMultimedia() && first->getSAType() == kJobType)
            answer = PelquinMessageBox(this, QStringLiteral("IDS_ASKSTOPRECORDING"), 76);
        else if (permanent)
            answer = PelquinMessageBox(this, QStringLiteral("IDS_ATTQUESTIONDELETE2"), QStringLiteral("IDS_ATTQUESTIONDELETE1"), count);
        else if (app ? app->isQueryDeleteEntry() : GetProfileInt32("Settings", "AskDeleteEntry", 1) != 0)
            answer = PelquinMessageBox(this, QStringLiteral("IDS_DUSTBIN1"), QStringLiteral("IDS_DUSTBIN2"), count);
        if (answer != DialogResult::OK)
            return;
    }
    m_commandRunning = true;
    CCopyInfo param;
    param.forceDeleteSeries = forceDeleteSeries;
    Rows done;
    if (permanent) {
        done = foreachSelectionItems(rows, [this](const MessageRowPtr& r, CCopyInfo& p) { return doDelete(r, p); }, param, 3);
    } else {
        param.moveFlags = MoveFlag::Trash;
        param.destinationPath = trash;
        param.deleteLink = mCtrlPressed;
        param.saType = first->descriptor() ? uint32_t(first->descriptor()->saType) : kItemType;
        done = foreachSelectionItems(rows, [this](const MessageRowPtr& r, CCopyInfo& p) { return dropMessageItem(r, p); }, param, 2);
    }
    // Only the rows whose record went leave the list.
    if (m_SubViewRightPane)
        m_SubViewRightPane->deleteItems(done);
    m_commandRunning = false;
    previewFollowsSelection();
    Q_EMIT commandFinished();
}

bool CMainClientView::taskBeforeDelete(const MessageRowPtr& row, TSendRec& record, CCopyInfo& param)
{
    if (!RecordRules::isOwnTask(record))
        return true;
    if (record.Task().Answer()) {
        serverWork([&](CAccount& s) { s.sendTaskCommand(&record, row->getPosition(), 0); });
        return true;
    }
    if (RecordRules::isAcceptedRequest(record) && IsReceived(record) && record.Task().Status() != 2)
        return checkTaskDelete(row, record, param);
    return true;
}

bool CMainClientView::checkTaskDelete(const MessageRowPtr& row, TSendRec& record, CCopyInfo& param)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (param.taskChoice == 0)
        param.taskChoice = uint32_t(windows.askTaskDelete ? windows.askTaskDelete() : 3);
    if (param.taskChoice == 3)
        return false;
    if (param.taskChoice != 1 && param.taskChoice != 2)
        return true;
    if (param.taskChoice == 1 && windows.reportTaskComplete)
        windows.reportTaskComplete(record, row->getArchivePathFromItem(), int32_t(row->getPosition()));
    else if (param.taskChoice == 2 && windows.declineTask)
        windows.declineTask(record, row->getArchivePathFromItem(), int32_t(row->getPosition()));
    TSRTaskRec task = record.Task();
    task.setStatus(2);
    record.setTask(task);
    const uint32_t type = row->descriptor() ? uint32_t(row->descriptor()->saType) : kItemType;
    serverWork([&](CAccount& s) {
        s.setSysRecAbsolute(row->getArchivePathFromItem(), type, int32_t(row->getPosition()), record.bytes(),
                            uint32_t(TSendRec::kSize));
    });
    return true;
}

bool CMainClientView::deleteAllowed(const MessageRowPtr& row)
{
    bool allowed = false;
    serverWork([&](CAccount&) { allowed = row->descriptor() && row->descriptor()->checkAccess(kDeleteRight); });
    return allowed;
}

bool CMainClientView::doDelete(const MessageRowPtr& row, CCopyInfo& param)
{
    if (!row)
        return false;
    if (isCalendarView() && !deleteAllowed(row))
        return false;
    if (row->getPosition() == uint32_t(-1))
        return true;
    if (row->getSAType() == kJobType) {
        TSendRec job;
        bool read = false;
        serverWork([&](CAccount& s) { read = s.getSystemRecord(kJobType, int32_t(row->getPosition()), job.bytes(), TSendRec::kSize); });
        if (read && RecordRules::isEmailBroadcast(job)) {
            if (!param.questionOneTime)
                PelquinMessageBox(this, QStringLiteral("IDS_CANNOTDELETE_EMAILBCAST"), 17);
            param.questionOneTime = true;
            return false;
        }
        serverWork([&](CAccount& s) { s.deleteSystemRecord(kJobType, int32_t(row->getPosition())); });
        return true;
    }
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    if (!taskBeforeDelete(row, record, param))
        return false;
    serverWork([&](CAccount&) { row->setSysStatus(kDeleted.andMask, kDeleted.orMask); });
    return true;
}

bool CMainClientView::dropMessageItem(const MessageRowPtr& row, CCopyInfo& param)
{
    if (!row)
        return false;
    TSendRec record;
    serverWork([&](CAccount&) { row->loadSendRec(&record); });
    if (row->getPosition() == uint32_t(-1))
        return !param.controlPressed;
    if (row->getSAType() == kJobType && RecordRules::isEmailBroadcast(record) && !param.controlPressed) {
        if (!param.questionOneTime)
            PelquinMessageBox(this, QStringLiteral("IDS_CANNOTDELETE_EMAILBCAST"), 17);
        param.questionOneTime = true;
        return false;
    }
    if (param.deleteLink && row->isLink())
        return doDelete(row, param);
    const QString path = row->getArchivePathFromItem();
    const int32_t position = int32_t(row->getPosition());
    if (isCalendarView()) {
        if (!deleteAllowed(row))
            return false;
        const bool meeting = (record.Flags() & SR_FLAG_CALENDAR) && record.Invite().InvOriginal();
        if (meeting && (RecordRules::isRecurring(record) || int32_t(record.SendTime()) > serverNow())) {
            const MainViewWindows& windows = MainViewWindows::installed();
            const bool declined = windows.checkAllAttendeesDeclined && windows.checkAllAttendeesDeclined(path, position);
            if (!declined) {
                const int answer = PelquinMessageBox(this, QStringLiteral("IDS_APPOINTMENT_CANCELLED"), 78);
                if (answer == DialogResult::Cancel)
                    return false;
                if (answer == DialogResult::OK && windows.regenerateEntry)
                    windows.regenerateEntry(path, position);
            }
        }
    }
    if ((param.moveFlags & MoveFlag::TaskHandling) && !taskBeforeDelete(row, record, param))
        return false;
    int32_t moved = -1;
    serverWork([&](CAccount& s) {
        moved = s.moveSREntry(param.saType, path, uint32_t(position), param.destinationPath, param.moveFlags);
        if (moved < 0 || !param.forceDeleteSeries || !(record.FlagsEx() & 0x2000))
            return;
        // The series' other record: its number is the record's property 313.
        uint32_t other = 0;
        if (SLGetProperty(s.getApiHandle().get(), recordFileName(record), kSeriesProperty, &other, sizeof other, 0) != int32_t(sizeof other))
            other = 0;
        TSendRec linked;
        if (other != 0 && s.getNewSysRecAbsolute(path, kItemType, int32_t(other), linked.bytes(), uint32_t(TSendRec::kSize)))
            s.moveSREntry(param.saType, path, other, param.destinationPath, param.moveFlags);
    });
    if (moved < 0)
        return false;
    if (!param.controlPressed && row->getSAType() != kJobType) {
        if (m_SubViewRightPane)
            m_SubViewRightPane->deleteItemWithRecord(uint32_t(position));
        return true;
    }
    return false;
}

bool CMainClientView::deleteEntry(const QString& path, int32_t position, uint32_t flags)
{
    if (path.isEmpty())
        return false;
    const auto removeRow = [&](uint32_t with) {
        if (m_SubViewRightPane)
            removeEntryFromList(m_SubViewRightPane->positionToIndex(uint32_t(position), path), with);
    };
    if (flags & 0x04) {
        removeRow(flags | 0x02);
        return true;
    }
    if (path == QLatin1String("Jobs")) {
        serverWork([&](CAccount& s) {
            if (flags & 0x08)
                s.setSysStatus(QString(), kJobType, position, kDeletedWhole.andMask, kDeletedWhole.orMask);
            else
                s.moveToTrashCan(position, QString(), kJobType);
        });
        if (flags & 0x02)
            removeRow(flags);
        return true;
    }
    bool locked = false;
    bool done = false;
    serverWork([&](CAccount& s) {
        TSendRec own;
        if (s.getArchiveEntryIndex(path, &own) >= 0 && (own.Status() & 0x8000)) {
            locked = true;
            return;
        }
        if (flags & 0x08)
            s.setSysStatus(path, kItemType, position, kDeletedWhole.andMask, kDeletedWhole.orMask);
        else
            done = s.moveToTrashCan(position, path);
    });
    if (locked)
        return false;
    if (flags & 0x02)
        removeRow(flags);
    return done || (flags & 0x08);
}

void CMainClientView::removeEntryFromList(uint32_t index, uint32_t)
{
    if (!m_SubViewRightPane || index == CMessageGrid::kNotFound)
        return;
    const int32_t view = m_SubViewRightPane->getViewType();
    if (view < CMainClientSubViewRightPane::MessageList || view > CMainClientSubViewRightPane::Calendar)
        return;
    CMessageGrid* list = view == CMainClientSubViewRightPane::TaskList ? m_SubViewRightPane->taskList()
                                                                       : m_SubViewRightPane->messageList();
    if (!list)
        return;
    const int selected = m_SubViewRightPane->getSelectedRow();
    list->deleteItemAtIndex(int(index));
    m_SubViewRightPane->reloadData();
    if (selected >= 0 && int(index) < selected)
        return;  // the selection moved up with its row
    previewFollowsSelection();
}

void CMainClientView::previewFollowsSelection()
{
    if (m_SubViewRightPane)
        onMessageListSelectionDidChanged(m_SubViewRightPane->messageList());
}

// ---- Drops on folders ---------------------------------------------------------------------------------------

bool CMainClientView::onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop)
{
    const std::vector<TSendRec> records = RecordDrag::decodeRecords(drop.data);
    auto* tree = qobject_cast<CArchiveTree*>(drop.sender.data());
    if (records.empty() || !tree || !drop.destination)
        return false;
    const CArchiveTreeItem* sourceRow = tree->getSelectedItem();
    const auto source = sourceRow ? sourceRow->archiveData() : nullptr;
    CCopyInfo param;
    param.saType = uint32_t(tree->getCurrentSAType());
    param.sourcePath = source ? source->archivePath() : QString();
    param.controlPressed = (drop.modifierFlags & RecordDrag::kControlKey) || !(drop.operation & RecordDrag::kMove);
    if (param.saType == kJobType) {
        bool allowed = true;
        serverWork([&](CAccount& s) {
            for (const TSendRec& r : records) {
                const QString folder = StringCustom::justPathName(recordFileName(r));
                if (!(s.getEffectiveRights(folder, kJobMoveRight) & kJobMoveRight)) {
                    allowed = false;
                    return;
                }
            }
        });
        if (!allowed) {
            PelquinMessageBox(this, QStringLiteral("IDS_ERRORJOBMOVE"), 17);
            return false;
        }
    }
    if (drop.operation == RecordDrag::kLink)
        param.moveFlags |= MoveFlag::KeepSource | MoveFlag::MakeLink;
    else if (drop.operation == RecordDrag::kCopy)
        param.moveFlags |= MoveFlag::KeepSource;
    if (drop.destination->isSQLAddressArchive() || (source && (source->isAnySQLArchive() || source->isSQLAddressArchive())) ||
        (drop.destination->flags() & NodeFlag::JobList))
        return false;
    param.moveFlags |= MoveFlag::WithDestination;
    param.destinationPath = drop.destination->archivePath();
    if (param.sourcePath.isEmpty() && param.saType != kJobType)
        return false;
    if (param.destinationPath.isEmpty())
        return false;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        param.sendRec = *it;
        dropMessage(param);
    }
    if (m_SubViewRightPane)
        m_SubViewRightPane->reloadData();
    Q_EMIT commandFinished();
    return true;
}

bool CMainClientView::dropMessage(CCopyInfo& param)
{
    const TSendRec record = param.sendRec;
    int32_t moved = -1;
    serverWork([&](CAccount& s) {
        moved = s.moveSREntry(param.saType, param.sourcePath, record.recno(), param.destinationPath, param.moveFlags);
    });
    bool answer = false;
    if (moved >= 0 && !param.controlPressed && param.saType != kJobType) {
        if (m_SubViewRightPane)
            m_SubViewRightPane->deleteItemWithRecord(record.recno());
        answer = true;
    }
    previewFollowsSelection();
    return answer;
}

// ---- Keys -------------------------------------------------------------------------------------------------

void CMainClientView::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (control && event->key() == Qt::Key_F) {
        perform(MessageViewAction::Forward);
        return;
    }
    if (control && event->key() == Qt::Key_R) {
        perform(shift ? MessageViewAction::ReplyAll : MessageViewAction::Reply);
        return;
    }
    // The press of a modifier key itself may not report its own modifier.
    mShiftPressed = shift || event->key() == Qt::Key_Shift;
    mCtrlPressed = control || event->key() == Qt::Key_Control;
    if (event->key() == Qt::Key_Delete) {
        onItemsDelete(selectedRows());
        mShiftPressed = mCtrlPressed = false;
        return;
    }
    QWidget::keyPressEvent(event);
}

std::vector<QWidget*> CMainClientView::tabPanes() const
{
    std::vector<QWidget*> panes;
    auto add = [&](QWidget* pane) {
        if (pane && pane->isVisibleTo(this) && pane->isEnabled())
            panes.push_back(pane);
    };
    if (m_SubViewNavigator)
        add(m_SubViewNavigator->archiveTree());
    if (m_SubViewRightPane)
        add(m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::TaskList ? m_SubViewRightPane->taskList()
                                                                                       : m_SubViewRightPane->messageList());
    if (m_SubViewContent && m_SubViewContent->messagePreview())
        add(m_SubViewContent->messagePreview()->widget());
    if (m_SubViewRightPane)
        add(m_SubViewRightPane->searchField());
    return panes;
}

bool CMainClientView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> panes = tabPanes();
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        focus = window()->focusWidget();
    if (panes.empty() || !focus || !isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);
    const int count = int(panes.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (panes[size_t(i)] == focus || panes[size_t(i)]->isAncestorOf(focus))
            at = i;
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    panes[size_t(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CMainClientView::keyReleaseEvent(QKeyEvent* event)
{
    mShiftPressed = mCtrlPressed = false;
    QWidget::keyReleaseEvent(event);
}
