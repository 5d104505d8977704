#pragma once
// What the main window's panes use of the parts that come in their own places: the reading pane, the
// message composer, the calendar pane, the task list, the news ticker and the HTML pane. Each is made
// through a factory the owning part installs; until then the reading pane and the calendar pane have
// plain stand-ins, the task list is a message list with the task column set, and the composer, the
// ticker and the HTML pane are absent (the panes then do what their Parts say for "none").
//
// Also the requests the panes send to their owner (the main view).
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAccount;
class CApiAccount;
struct CArchiveTreeDropItem;
class CItem;
class CArchiveTreeCtrlData;
class CMessageGrid;
class CMessageGridItem;
class CQuickFinderSearch;

// The item the reading pane shows.
struct PreviewMessage
{
    TSendRec sendRec;
    QString archivePath;
    int32_t recordNo = -1;
    bool viewed = false;
};

// The reading pane.
class IMessageViewPreview
{
public:
    virtual ~IMessageViewPreview() = default;
    virtual QWidget* widget() = 0;
    // The view type in force (1 below the list, 2 beside it).
    virtual void setViewType(uint32_t type) = 0;
    // Shows the item of the 430-byte record of the archive (record type 34, 9 for the job list).
    virtual void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account,
                              uint32_t type) = 0;
    virtual void refresh() = 0;
    // The shown record was marked read on the server; what is on screen stays.
    virtual void noteViewed() {}
    virtual void clearContent() = 0;
    virtual bool isChatExpanded() const { return false; }
    virtual void expandChatView(bool /*animate*/) {}
    virtual void collapseChatView(bool /*animate*/) {}
    // The shown item; none while nothing is shown.
    virtual std::optional<PreviewMessage> currentMessage() const = 0;
    // 1 and 3 are text previews.
    virtual int previewType() const = 0;
    virtual bool quoteAvailable() const { return false; }
    virtual void doQuote() {}
    virtual bool onClose() { return true; }
};

// The message composer embedded in the content pane.
class IMessageViewEditor
{
public:
    virtual ~IMessageViewEditor() = default;
    virtual QWidget* widget() = 0;
    virtual void startEditorNew() = 0;
    virtual void startEditor(const TSendRec& record, uint32_t type, const QString& path) = 0;
    virtual bool startEditorReply(const TSendRec& record, uint32_t type, const QString& path, bool replyAll) = 0;
    virtual void startEditorForward(const TSendRec& record, uint32_t type, const QString& path) = 0;
    virtual void startEditorForwardFax(const TSendRec& record, const QString& path) = 0;
    virtual void startEditorForwardVoice(const TSendRec& record, const QString& path) = 0;
    virtual void addFaxAttachment(int32_t recordNo, const QString& path, const TSendRec& record) = 0;
    virtual void addVoiceAttachment(int32_t recordNo, const QString& path, const TSendRec& record) = 0;
    // True when sent (or saved); false keeps the composer.
    virtual bool sendMessage() = 0;
    virtual bool onFileSave() = 0;
    // False when the user cancelled the question about unsaved changes.
    virtual bool onClose() = 0;
    // What follows once the message went (or was saved): its host takes the composer away.
    virtual void setFinished(std::function<void()> /*finished*/) {}
};

// The calendar shown in the right pane, with the list operations the pane forwards.
class ICalendarPane
{
public:
    virtual ~ICalendarPane() = default;
    virtual QWidget* widget() = 0;
    virtual void setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType, bool update) = 0;
    virtual void selectFirstItem() = 0;
    virtual int getItemCount() const = 0;
    virtual std::vector<int> selectedRowIndexes() const = 0;
    // The selected entry; null without a selection.
    virtual std::shared_ptr<CItem> copySelectedItem() = 0;
    virtual void search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t flags) = 0;
    virtual QDateTime currentDate() const = 0;
    virtual void setCurrentViewType(int type, const QDateTime& date) = 0;
    virtual void setColor(int index) = 0;
    virtual void reloadData() = 0;
    // The selected time range (server seconds); false without one.
    virtual bool getSelectedRange(int32_t& /*start*/, int32_t& /*stop*/) const { return false; }
    // The first and last second (server times) of the range the calendar shows; false when it shows none.
    virtual bool getRange(int32_t& /*start*/, int32_t& /*stop*/) const { return false; }
    virtual void goToDate(const QDateTime& /*date*/) {}
    // The shown name of the shared calendar the selected entry comes from; empty for the own calendar.
    virtual QString getSelectedItemSharedShowName() const { return QString(); }
};

// The news ticker of the left area.
class IMainClientSubViewTicker
{
public:
    virtual ~IMainClientSubViewTicker() = default;
    virtual QWidget* widget() = 0;
    virtual void loadRSS(CAccount* account, bool refresh) = 0;
    virtual void clear() = 0;
    virtual void close() = 0;
};

// The HTML pane that takes the list's place for a web page.
class IHtmlPane
{
public:
    virtual ~IHtmlPane() = default;
    virtual QWidget* widget() = 0;
    virtual void setDestination(const QString& url, uint32_t paneOptions, const std::shared_ptr<void>& item) = 0;
    virtual void resetFrame() {}
    virtual void printView() {}
    // What the pane's close button does; its owner sets it (the main view shows the folder again).
    virtual void setCloseAction(std::function<void()> /*action*/) {}
};

// The factories; an empty one leaves the stand-in or nothing.
struct MainViewPaneFactories
{
    std::function<IMessageViewPreview*(QWidget* parent)> preview;
    std::function<IMessageViewEditor*(QWidget* parent)> editor;
    std::function<ICalendarPane*(QWidget* parent, CAccount* session)> calendar;
    std::function<CMessageGrid*(QWidget* parent, CAccount* session)> taskGrid;
    std::function<IMainClientSubViewTicker*(QWidget* parent)> ticker;
    std::function<IHtmlPane*(QWidget* parent)> htmlPane;

    static MainViewPaneFactories& installed();
};

// The reading pane's and the lists' button actions that the main view carries out.
enum class MessageViewAction {
    Reply,
    ReplyAll,
    Forward,
    Delete,
    LiveComments,
    RemoveUserHold,
    Print,
    Read,
    CalendarToday,
    CalendarToggleShared,
    CalendarStartWizard,
    CalendarPrint,
    CalendarDelete,
    Quote,
};

// The action of a button tag of the panes' bars (2001 to 2014); none for another tag.
std::optional<MessageViewAction> MessageViewActionForTag(int tag);

// What the reading pane asks of the main view it lies in (the nearest among its parents).
class IMessageViewPreviewHost
{
public:
    virtual ~IMessageViewPreviewHost() = default;
    // Whether the list pane shows the calendar, and that calendar (null while none is made).
    virtual bool listShowsCalendar() const = 0;
    virtual ICalendarPane* listCalendar() const = 0;
    // The list's row of the record, retained; null when the list has none.
    virtual std::shared_ptr<CMessageGridItem> listRowOfRecord(uint32_t recordNo) const = 0;
    virtual void openListRow(const std::shared_ptr<CMessageGridItem>& row) = 0;
    virtual void editListRow(const std::shared_ptr<CMessageGridItem>& row) = 0;
};

// What the panes send to the main view.
class IMessageViewActions
{
public:
    virtual ~IMessageViewActions() = default;
    // Whether the view carries the action out (a pane sends only those).
    virtual bool respondsTo(MessageViewAction action) const = 0;
    virtual void perform(MessageViewAction action) = 0;
};

class IMessageListActions
{
public:
    virtual ~IMessageListActions() = default;
    virtual void onMessageListSelectionDidChanged(QObject* sender) = 0;
    virtual void onMessageCalendarSelectionDidChanged(QObject* sender) = 0;
};

class IArchiveTreeActions
{
public:
    virtual ~IArchiveTreeActions() = default;
    virtual void onArchiveTreeSelectionDidChanged(QObject* sender) = 0;
    virtual void onArchiveTreeDoubleClick(QObject* sender) = 0;
    virtual void onArchiveSetSelection(const CArchiveTreeCtrlData& data) = 0;
    // The folder commands of the tree's context menu, and a rename typed into a row (the row shows
    // the new name already, `previous` the one it showed before; `parent` is the node data of the
    // row's parent, null at the top).
    virtual void onArchiveNewFolder() {}
    virtual void onArchiveDelete() {}
    virtual void onArchiveRenameFolder(const std::shared_ptr<CArchiveTreeCtrlData>& /*node*/, const QString& /*name*/,
                                       const QString& /*previous*/, const std::shared_ptr<CArchiveTreeCtrlData>& /*parent*/)
    {
    }
    // Rows dropped on a folder; whether records were moved, copied or linked.
    virtual bool onArchiveTreeDropMessage(const CArchiveTreeDropItem& /*drop*/) { return false; }
};
