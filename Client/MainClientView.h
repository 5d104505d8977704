#pragma once
// The content view of the client's main window and its controller: the main split view (vertical
// dividers) holding the left area (news ticker above or below the navigator), the right pane with
// the folder's list and the content pane with the reading pane, side by side or with list and
// reading pane stacked in a second split view. The user's choices of preview position, side of the
// left area, navigator, ticker and reading pane rearrange them; the split layouts are kept in the
// preferences. A folder selected in the navigator is loaded into the right pane and watched for
// server events; the list's selection reaches the reading pane.
//
// The item commands, the reactions to server events and internal messages, the timers' work and the
// folder and new-document commands come with the next step (marked "next step" where they meet).
#include "Client/ArchiveTreeCtrlData.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/SplitView.h"
#include "Client/HorizontalSplitView.h"
#include "Client/MainClientSubViewContent.h"
#include "Client/MainClientSubViewLeftPane.h"
#include "Client/MainClientSubViewNavigator.h"
#include "Client/MainClientSubViewRightPane.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewSeam.h"
#include "Common/TimerController.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QWidget>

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

class CMainClientView : public QWidget,
                        public IMainView,
                        public IMessageListActions,
                        public IMessageViewActions,
                        public IArchiveTreeActions,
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
    // Next step: new items and the ticker's commands.
    void newItem(NewItem) override {}
    void onRSSFeedUrl() override {}
    void onRSSLocalFolder() override {}
    void onOptionsNewsTicker() override {}

    // ---- Panes and layouts ----------------------------------------------------------------------------------
    void changeChangeTickerAbove(bool above);
    bool saveSplitViews() const { return !m_fInHtmlLayout && m_arranging == 0; }
    uint32_t internalViewType() const { return m_InternalViewType; }
    CMainClientSubViewNavigator* subViewNavigator() const { return m_SubViewNavigator; }
    CMainClientSubViewRightPane* subViewGrid() const { return m_SubViewRightPane; }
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
    void checkRSS(bool reload);
    void showRSSWindow(bool show);
    void switchToMessageGrid(const CArchiveTreeCtrlData* descriptor, uint32_t type, bool visible, uint32_t view);
    void switchToAddressView(const CArchiveTreeCtrlData* descriptor, uint32_t view);
    void switchToCalenderView();
    bool isCalendarView() const;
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

    // The record number of the item now selected, or -1.
    int32_t moveSelectionEx(const QString& path, int32_t position, bool moveUp, int kindFilter, QString* newArchive);
    void moveSelection(const QString& path, int32_t position, bool markRead);
    bool checkRegistered(const QString& path, int32_t position);

    void updateToolbarItems();
    void updateButtonBar(CButtonBarController* bar);

    // Next step: the item commands; the panes send none of them until then.
    bool respondsTo(MessageViewAction) const override { return false; }
    void perform(MessageViewAction) override {}

    // Timers: cancelled by every folder load.
    CTimerController& timerController() { return m_TimerController; }
    // Whether a record read for the reading pane is still on its way.
    bool isPreviewPending() const { return m_previewPending > 0; }

Q_SIGNALS:
    // A folder was loaded into the right pane (its path).
    void folderLoaded(const QString& path);
    // One of the view's numbered timers fired.
    void timerFired(quint32 number);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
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
    void internalNotification(int message, QObject* parameter);
    void serverEvent(const CApiNotificationEvent& event);
    void updateButtonBarForMessagePreview(CButtonBarController* bar);
    std::optional<CArchiveTreeCtrlData> selectedNodeData() const;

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
    bool m_oldVerticalGridRectKept = false;
    QDateTime mCurrentCalendarDate;
    bool m_fInHtmlLayout = false;
    bool m_fTickerAbove = true;
    bool m_contentInitialized = false;
    // Rearranging: no layout is stored meanwhile.
    int m_arranging = 0;
    std::unique_ptr<CSessionWorker> m_worker;
    int m_previewGeneration = 0;
    int m_previewPending = 0;
};
