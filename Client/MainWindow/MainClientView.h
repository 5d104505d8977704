#pragma once
// The content view of the client's main window and its controller: the main split view (vertical
// dividers) holding the left area (news ticker above or below the navigator), the right pane with
// the folder's list and the content pane with the reading pane, side by side or with list and
// reading pane stacked in a second split view. The user's choices of preview position, side of the
// left area, navigator, ticker and reading pane rearrange them; the split layouts are kept in the
// preferences. A folder selected in the navigator is loaded into the right pane and watched for
// server events; the list's selection reaches the reading pane.
//
// It also carries out the commands on the selected items (open, answer, mark, hide, delete, release,
// drops on folders), the folder and new-document commands, and the reactions to server events,
// internal messages and its timers.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/CopyInfo.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/SplitView.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewSeam.h"
#include "Client/MainViewWindows.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/ServerSteps.h"
#include "Common/TimerController.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAccount;
class CApiNotificationEvent;
class CButtonBarController;
class CSessionWorker;
class PrioritySplitViewDelegate;

// Panes of the main split view, and the arrangement of the nine cases (left area shown, layout type,
// view type in force, preview shown): the panes left to right with their priority and minimum length.
enum class MainPane { Split, List, Preview, LeftArea };
struct MainPaneSlot
{
    MainPane pane;
    int priority;
    int minimum;
    bool operator==(const MainPaneSlot&) const = default;
};
std::vector<MainPaneSlot> MainViewArrangement(bool leftAreaShown, int layoutType, int viewType, bool previewShown);

// What the versions the server reports after a reconnect allow: the client's internal version must reach
// the version the server requires (when it requires one), and a server that reports a version must
// be new enough for this client.
enum class ReconnectCheck { Ok, ClientTooOld, ServerTooOld };
ReconnectCheck CheckReconnectVersions(uint32_t clientVIntern, int32_t requiredClient, uint32_t serverVIntern);

class CRestartConnectionController;
class CRSSServerConfigEntry;

class CMainClientView : public QWidget,
                        public IMainView,
                        public IMessageListActions,
                        public IMessageViewActions,
                        public IArchiveTreeActions,
                        public IMessageViewPreviewHost,
                        public ISplitViewDelegate
{
    Q_OBJECT
public:
    // Layout names of the stored split layouts.
    static inline const QString kLayoutSplitHor = QStringLiteral("MainLayoutSplitHor");
    static inline const QString kLayoutSplitVert = QStringLiteral("MainLayoutSplitVert");
    static inline const QString kLayoutListPreview = QStringLiteral("MainClientViewSplitViewNew");
    static inline const QString kLayoutLeftArea = QStringLiteral("MainClientViewLeftArea");
    // Timers of the view.
    static constexpr quint32 kTimerJobList = 4342;
    static constexpr quint32 kTimerReconnect = 4715;
    static constexpr quint32 kTimerUpdate = 4719;
    // A received mail shown this long in the reading pane becomes read (seconds).
    static constexpr quint32 kTimerMarkRead = 4731;
    static constexpr double kMarkReadDelay = 2.0;
    // The most of the main split view the left area keeps when the window is made smaller than the
    // width.
    static constexpr double kLeftAreaMaximumShare = 1.0 / 3.0;
    static constexpr int kSmallWindowWidth = 900;

    explicit CMainClientView(CAccount* session, QWidget* parent = nullptr);
    ~CMainClientView() override;

    // ---- IMainView ---------------------------------------------------------------------------------------
    QWidget* widget() override { return this; }
    void setViewType(int type) override { m_ViewType = uint32_t(type); }
    void setLayoutType(int type) override { m_LayoutType = uint32_t(type); }
    void setShowNavigator(bool on) override { mShowNavigator = on; }
    void setShowPreview(bool on) override { mShowPreview = on; }
    void initializeContent() override;
    void checkLayout() override;
    int viewType() const override { return int(m_ViewType); }
    int layoutType() const override { return int(m_LayoutType); }
    bool showNavigator() const override { return mShowNavigator; }
    bool showPreview() const override { return mShowPreview; }
    bool showTicker() const override { return mShowTicker; }
    bool tickerAbove() const override { return m_fTickerAbove; }
    void changeViewType(int type) override;
    void changeLayoutType(int type) override;
    void changeShowNavigator(bool on) override;
    void changeShowTicker(bool on) override;
    void changeTickerAbove(bool above) override { changeChangeTickerAbove(above); }
    void changeShowPreview(bool on) override;
    void onViewRefresh() override;
    void resizeContentSubviews() override;
    void adjustMainFrame() override;
    int32_t viewFolderDisplayType() const override;
    void newItem(NewItem kind) override;
    void onRSSFeedUrl() override { addRSS(0); }
    void onRSSFacebook() override { addRSS(1); }
    void onRSSTwitter() override { addRSS(2); }
    void onRSSLocalFolder() override;
    void onOptionsNewsTicker() override;
    // A new feed of the kind (0 an address, 1 a page, 2 tweets) from the feed properties dialog.
    void addRSS(int32_t kind);

    // ---- Panes and layouts ----------------------------------------------------------------------------------
    void changeChangeTickerAbove(bool above);
    bool saveSplitViews() const { return !m_fInHtmlLayout && m_arranging == 0; }
    uint32_t internalViewType() const { return m_InternalViewType; }
    CMainClientSubViewNavigator* subViewNavigator() const { return m_SubViewNavigator; }
    CMainClientSubViewRightPane* subViewGrid() const { return m_SubViewRightPane; }
    void updateNavigator(const QString& path, int kind, int32_t recordNo) override
    {
        if (m_SubViewNavigator)
            m_SubViewNavigator->update(path, kind, recordNo);
    }
    CArchiveTree* archiveTree() const override { return m_SubViewNavigator ? m_SubViewNavigator->archiveTree() : nullptr; }
    bool listShowsCalendar() const override;
    ICalendarPane* listCalendar() const override;
    MessageRowPtr listRowOfRecord(uint32_t recordNo) const override;
    void openListRow(const MessageRowPtr& row) override { onItemsOpen({row}); }
    void editListRow(const MessageRowPtr& row) override { onItemsEdit({row}); }
    CMainClientSubViewContent* subViewContent() const { return m_SubViewContent; }
    CMainClientSubViewLeftPane* leftArea() const { return m_Area; }
    CMainSplitView* mainSplitView() const { return mSplitViewMain; }
    CHorizontalSplitView* listPreviewSplit() const { return mSplitViewHorizontal; }
    PrioritySplitViewDelegate* mainSplitDelegate() const { return mSplitViewDelegateCustom.get(); }
    IMainClientSubViewTicker* ticker() const { return m_RssTickerView ? m_RssTicker : nullptr; }
    IHtmlPane* htmlPane() const { return m_htmlView ? m_pHtmlPane : nullptr; }
    bool isInHtmlLayout() const { return m_fInHtmlLayout; }
    bool showLeftPane() const;
    void resetDelegateAndViews();
    void checkLeftPane();
    // The left area's stored division, or by default a strip for the ticker and the rest for the tree.
    void loadLeftAreaLayout();
    void checkRSS(bool reload);
    void showRSSWindow(bool show);
    void switchToMessageGrid(const CArchiveTreeCtrlData* descriptor, uint32_t type, bool visible, uint32_t view);
    void switchToAddressView(const CArchiveTreeCtrlData* descriptor, uint32_t view);
    void switchToCalenderView();
    bool isCalendarView() const;
    // The calendar's date; the calendar (when shown) goes to it.
    void switchToCalenderDate(const QDateTime& date);
    const QDateTime& currentCalendarDate() const { return mCurrentCalendarDate; }
    void openRSSFeed(const std::shared_ptr<void>& item, const QString& url);
    void setHtmlViewLayout(const std::shared_ptr<void>& item, const QString& url, bool browserMode, uint32_t aniFlags,
                           uint32_t capFlags, uint32_t paneOptions);
    void restoreOriginalLayout(bool);

    // Initial frames (bottom-left in the view) for the view type in force.
    QRect getMainFrame() const;
    QRect getSplitFrame() const;
    QRect getArchiveFrame() const;
    QRect getGridFrame() const;
    QRect getContentFrame() const;

    // ISplitViewDelegate: the list-preview split and the left area's split.
    int constrainMinCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    int constrainMaxCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    void splitViewDidResizeSubviews(SplitView* splitView) override;

    // ---- Folders and selection --------------------------------------------------------------------------------
    void loadArchive(const CArchiveTreeCtrlData& descriptor, uint32_t displayType);
    void setArchiveSelectionChanged(const CArchiveTreeCtrlData& descriptor);
    void resetArchive(const CArchiveTreeCtrlData& descriptor);
    std::optional<CArchiveTreeCtrlData> getSelectedFolder() const;
    QString getSelectedFolderPath() const;
    std::optional<CArchiveTreeCtrlData> getViewFolder() const;
    void setCalendarColor();
    // The folder shown and watched.
    const QString& shownArchive() const { return m_strArchive; }
    uint32_t gridDisplayType() const { return m_GridDisplayType; }
    bool isLoadingArchive() const { return m_LoadingArchive; }

    void onArchiveTreeSelectionDidChanged(QObject* sender) override;
    void onArchiveTreeDoubleClick(QObject* sender) override;
    void onArchiveSetSelection(const CArchiveTreeCtrlData& data) override;
    void onMessageListSelectionDidChanged(QObject* sender) override;
    void onMessageCalendarSelectionDidChanged(QObject* sender) override;

    // Selects the next (or previous) row of the kinds that the user may open; `done` gets the record
    // number of the item now selected and its folder, or -1.
    void moveSelectionEx(const QString& path, int32_t position, bool moveUp, int kindFilter,
                         std::function<void(int32_t recordNo, const QString& folder)> done) override;
    void moveSelection(const QString& path, int32_t position, bool markRead);

    void updateToolbarItems();
    void updateButtonBar(CButtonBarController* bar);

    // ---- Item commands -----------------------------------------------------------------------------------
    using Rows = std::vector<MessageRowPtr>;
    bool respondsTo(MessageViewAction action) const override;
    void perform(MessageViewAction action) override;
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
    // The menu's delete command: the selected rows.
    void deleteSelection();
    Rows selectedRows() const;
    bool onCalendarOpen(const TSendRec& record, const QString& path, int32_t startTime);
    bool onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop) override;
    // One record for other windows: flag 0x02 also removes its row, 0x04 only removes the row, 0x08
    // marks it deleted instead of moving it to the trash.
    // `done` (when given) learns whether the record went.
    void deleteEntry(const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done = {}) override;
    void removeEntryFromList(uint32_t index, uint32_t flags);
    // Whether Shift and Control were down at the last key press.
    bool shiftPressed() const { return mShiftPressed; }
    bool ctrlPressed() const { return mCtrlPressed; }

    // ---- Folder, calendar and new-document commands ------------------------------------------------------------
    void newStartMessageEx(const NewMessageStart& start);
    void doPrint(QObject* sender);
    void onDropDownSharedCalendars(int tag);
    void onCalendarHideUnhide(const Rows& rows);
    // Where a new appointment starts: the calendar's selected range, else today at the start of the
    // working day for half an hour (no folder then).
    struct CalendarStart
    {
        int32_t start = 0, stop = 0;
        QString folder;
    };
    CalendarStart newAppointmentRange() const;
    void onArchiveNewFolder() override;
    void onArchiveDelete() override;
    void onArchiveRenameFolder(const std::shared_ptr<CArchiveTreeCtrlData>& node, const QString& name,
                               const std::shared_ptr<CArchiveTreeCtrlData>& parent) override;

    // ---- Server events, messages and counts ------------------------------------------------------------------
    void dispatchNotification(const CApiNotificationEvent& event);
    // A folder's unread count for the navigator, the favourites bar and (the in-box) the badge.
    void setUnreadCount(const QString& path, int32_t unread);
    void updateUserIn(int32_t count, uint32_t type);
    void updateOtlArchive(const QString& path, int32_t count);
    void onEditorNotify(int message, const QVariant& parameter);
    // Arms the question about a newer client when an update may run now.
    void queryUpdate();
    // Ends the program with the status (the application's own end).
    void closeClient(int status);
    CRestartConnectionController* restartController() const { return m_restart.get(); }
    int32_t userInUnread() const { return m_userInUnread; }

    // Timers: cancelled by every folder load.
    CTimerController& timerController() { return m_TimerController; }
    // Whether a record read for the reading pane is still on its way.
    bool isPreviewPending() const { return m_previewPending > 0; }
    // Whether a command waits for the server.
    bool isWaitingForServer() const { return m_steps && m_steps->waiting() > 0; }
    // Whether an item command that must not run twice at once goes on.
    bool isCommandRunning() const { return m_commandRunning; }

Q_SIGNALS:
    // A folder was loaded into the right pane (its path).
    void folderLoaded(const QString& path);
    // One of the view's numbered timers fired.
    void timerFired(quint32 number);
    // The program is to end with the status.
    void clientClosing(int status);
    // The in-box's unread count as the badge shows it (empty for none).
    void userInUnreadChanged(const QString& badge);

Q_SIGNALS:
    // An item command ended (its server work is done and the list shows the result).
    void commandFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the panes: tree, list, reading pane, find field.
    bool focusNextPrevChild(bool next) override;

private:
    // The panes that Tab visits, in order; those shown only.
    std::vector<QWidget*> tabPanes() const;
    void initializeSplitViewMain();
    void initializeSplitViewHorizontal();
    void initializeRightPane();
    void initializeContentView();
    void initializeLeftPane();
    void initializeRssTicker();
    void initializeNavigatorView();
    void recreateListPanes();
    QWidget* widgetFor(MainPane pane) const;
    QString mainLayoutName() const;
    CAccount* session() const;
    // The view whose answer the main split view asks before it stores a layout.
    static CMainClientView*& hookOwner();
    bool tickerShown() const;
    void onTimer(quint32 number);
    void apiNotification();
    void internalNotification(int message, QObject* parameter, const QVariant& value);
    void connectionBack();
    void updateButtonBarForMessagePreview(CButtonBarController* bar);
    std::optional<CArchiveTreeCtrlData> selectedNodeData() const;
    using Command = ServerSteps::Command;
    template <class T = void>
    using Task = ServerSteps::Task<T>;
    // Marks an item command as running for its lifetime (also when it ends early).
    struct CommandBusy
    {
        explicit CommandBusy(CMainClientView* view);
        ~CommandBusy();
        CMainClientView* view;
    };
    void newCalendarItem(NewItem kind);
    // Ranks, adds and stores a new feed (after `complete` filled it in on the worker) and tells the ticker.
    Command addFeed(std::shared_ptr<CRSSServerConfigEntry> entry, std::function<void(CAccount&, CRSSServerConfigEntry&)> complete);
    // Performs the action with each row (in reverse order with flag 0x04), then redraws the list;
    // the rows whose action answered true.
    Task<Rows> foreachSelectionItems(Rows rows, std::function<Task<bool>(MessageRowPtr, CCopyInfo&)> action, CCopyInfo& param,
                                     uint32_t flags);
    Task<> changeStatus(Rows rows, uint32_t andMask, uint32_t orMask);
    Command setStatus(Rows rows, uint32_t andMask, uint32_t orMask);
    Command replyFromPreview(PreviewMessage item, MessageViewAction action);
    Command toggleRead(Rows rows, bool viewed);
    Command markShownRead(MessageRowPtr row);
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
    Command settingsChanged();
    Command reconnected();
    Command jobListTick();
    Command renameFolder(std::shared_ptr<CArchiveTreeCtrlData> node, QString name, std::shared_ptr<CArchiveTreeCtrlData> parent);
    Command deleteFolder();
    Command printSelected(QPointer<QObject> sender);
    Command moveSelectionSteps(QString path, int32_t position, bool moveUp, int kindFilter,
                               std::function<void(int32_t, const QString&)> done);
    Task<bool> checkRegistered(QString path, int32_t position);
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
    void previewFollowsSelection();

    QPointer<CAccount> m_session;
    QString m_strArchive;
    uint32_t m_GridDisplayType = 0;
    // The panes live in the split views, which take their children along when they go.
    QPointer<CMainClientSubViewRightPane> m_SubViewRightPane;
    QPointer<CMainClientSubViewNavigator> m_SubViewNavigator;
    QPointer<CMainClientSubViewContent> m_SubViewContent;
    IHtmlPane* m_pHtmlPane = nullptr;
    QPointer<QWidget> m_htmlView;
    QPointer<CMainClientSubViewLeftPane> m_Area;
    IMainClientSubViewTicker* m_RssTicker = nullptr;
    QPointer<QWidget> m_RssTickerView;
    std::unique_ptr<PrioritySplitViewDelegate> mSplitViewDelegateCustom;
    QPointer<CMainSplitView> mSplitViewMain;
    QPointer<CHorizontalSplitView> mSplitViewHorizontal;
    bool m_LoadingArchive = false;
    bool mShiftPressed = false;
    bool mCtrlPressed = false;
    uint32_t m_ViewType = 1;
    uint32_t m_InternalViewType = 1;
    uint32_t m_LayoutType = 1;
    uint32_t m_lLastJobWrite = 0xFFFFFFFF;
    bool mShowNavigator = true;
    bool mShowPreview = true;
    bool mShowTicker = true;
    CTimerController m_TimerController;
    QRect mOldVerticalGridRect;
    // The main split's panes and their lengths before a web page took the list's place.
    QList<QWidget*> m_panesBeforeHtml;
    QList<int> m_lengthsBeforeHtml;
    bool m_oldVerticalGridRectKept = false;
    QDateTime mCurrentCalendarDate;
    bool m_fInHtmlLayout = false;
    bool m_fTickerAbove = true;
    bool m_contentInitialized = false;
    // Rearranging: no layout is stored meanwhile.
    int m_arranging = 0;
    std::unique_ptr<CSessionWorker> m_worker;
    // The commands waiting for the server on the worker.
    std::unique_ptr<ServerSteps::Runner> m_steps;
    int m_previewGeneration = 0;
    // The `m_dwFESFlags` of the selection command going on.
    uint32_t m_dwFESFlags = 0;
    bool m_commandRunning = false;
    std::unique_ptr<CRestartConnectionController> m_restart;
    int32_t m_userInUnread = 0;
    int m_previewPending = 0;
    // The row the reading pane shows while the mark-read timer runs.
    MessageRowPtr m_markReadRow;
};
