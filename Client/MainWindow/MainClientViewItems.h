#pragma once
// The main view's commands on items: open and answer, mark read or unread, hide, delete into the
// trash or for good, release held jobs, drops of records on folders, and the keys that run them.
#include "Client/ClientContentViews/CopyInfo.h"
#include "Client/MainWindow/MainClientViewPart.h"
#include "Client/MainViewPanes.h"
#include "QVAPI/remote/SendRec.h"

#include <functional>

class QKeyEvent;
enum class MessageGridAction;

class CMainClientViewItems : public CMainClientViewPart, public IMessageViewActions, public IMessageViewPreviewHost
{
public:
    using Rows = CMainClientViewPart::Rows;
    explicit CMainClientViewItems(CMainClientView& view);

    bool respondsTo(MessageViewAction action) const override;
    void perform(MessageViewAction action) override;
    // What the reading pane asks of the list.
    bool listShowsCalendar() const override;
    ICalendarPane* listCalendar() const override;
    MessageRowPtr listRowOfRecord(uint32_t recordNo) const override;
    void openListRow(const MessageRowPtr& row) override { onItemsOpen({row}); }
    void editListRow(const MessageRowPtr& row) override { onItemsEdit({row}); }
    // A choice of a list's context menu or a double click.
    void onItemsAction(MessageGridAction action, const Rows& rows);
    void onItemsOpen(const Rows& rows);
    void onItemsEdit(const Rows& rows);
    void onItemsReply(const Rows& rows, bool all);
    void onItemsForward(const Rows& rows);
    void onItemsMarkAsRead(const Rows& rows);
    void onItemsMarkAsUnread(const Rows& rows);
    void onItemsHide(const Rows& rows);
    void onItemsUnhide(const Rows& rows);
    void onItemsDelete(const Rows& rows);
    void onItemsRemoveUserHold(const Rows& rows);
    void onAddressOpen(const Rows& rows);
    void onCalendarHideUnhide(const Rows& rows);
    // The menu's delete command: the selected rows.
    void deleteSelection();
    Rows selectedRows() const;
    bool onCalendarOpen(const TSendRec& record, const QString& path, int32_t startTime);
    // Rows dropped on a folder of the navigator.
    bool onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop);
    // One record for other windows: flag 0x02 also removes its row, 0x04 only removes the row, 0x08
    // marks it deleted instead of moving it to the trash.
    // `done` (when given) learns whether the record went.
    void deleteEntry(const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done = {});
    void removeEntryFromList(uint32_t index, uint32_t flags);

    // The keys of the commands; whether the key was taken.
    bool keyPressed(QKeyEvent* event);
    void keyReleased();
    // Whether Shift and Control were down at the last key press.
    bool shiftPressed() const { return mShiftPressed; }
    bool ctrlPressed() const { return mCtrlPressed; }
    // Whether an item command that must not run twice at once goes on.
    bool isCommandRunning() const { return m_commandRunning; }

    // Sets the marks of the rows' records: (status AND and-mask) OR or-mask.
    Task<> changeStatus(Rows rows, uint32_t andMask, uint32_t orMask);

    // Marks an item command as running for its lifetime (also when it ends early).
    struct CommandBusy
    {
        explicit CommandBusy(CMainClientViewItems& items);
        ~CommandBusy();
        CMainClientViewItems& items;
    };

private:
    // Performs the action with each row (in reverse order with flag 0x04), then redraws the list;
    // the rows whose action answered true.
    Task<Rows> foreachSelectionItems(Rows rows, std::function<Task<bool>(MessageRowPtr, CCopyInfo&)> action, CCopyInfo& param,
                                     uint32_t flags);
    Command setStatus(Rows rows, uint32_t andMask, uint32_t orMask);
    Command replyFromPreview(PreviewMessage item, MessageViewAction action);
    Command toggleRead(Rows rows, bool viewed);
    Command openItem(MessageRowPtr row);
    Command editItem(MessageRowPtr row);
    Command answerItem(MessageRowPtr row, int how);
    Command openAddress(MessageRowPtr row);
    Command releaseHeld(Rows rows);
    Command deleteRows(Rows rows);
    Command deleteOne(QString path, int32_t position, uint32_t flags, std::function<void(bool)> done);
    Command dropRecords(std::vector<TSendRec> records, CCopyInfo param, bool checkJobRights);
    Command hideOrShow(Rows rows, bool show);
    Command calendarHideOrShow(Rows rows, bool show);
    Task<bool> doHide(MessageRowPtr row, CCopyInfo& param);
    Task<bool> doUnHide(MessageRowPtr row, CCopyInfo& param);
    // Whether the row's folder lets the user delete it (asked off the GUI thread).
    Task<bool> deleteAllowed(MessageRowPtr row);
    Task<bool> doDelete(MessageRowPtr row, CCopyInfo& param);
    Task<bool> dropMessageItem(MessageRowPtr row, CCopyInfo& param);
    // Before the organiser's meeting goes (to the trash or for good): whether to send its attendees
    // the cancellation; false when the user cancelled the delete.
    Task<bool> offerMeetingCancellation(TSendRec record, QString path, int32_t position);
    Task<bool> dropMessage(CCopyInfo& param);
    Task<bool> checkTaskDelete(MessageRowPtr row, TSendRec& record, CCopyInfo& param);
    // The task's answer or the task question before an own task is deleted; false keeps it.
    Task<bool> taskBeforeDelete(MessageRowPtr row, TSendRec& record, CCopyInfo& param);
    Task<> removeUserHold(int32_t position);
    Task<> doScheduleImmediate(MessageRowPtr row);

    bool mShiftPressed = false;
    bool mCtrlPressed = false;
    // The `m_dwFESFlags` of the selection command going on.
    uint32_t m_dwFESFlags = 0;
    bool m_commandRunning = false;
};
