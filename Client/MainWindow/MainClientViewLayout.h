#pragma once
// The main view's panes and their arrangement: the main split view (vertical dividers) holding the
// left area (news ticker above or below the navigator), the right pane with the folder's list and the
// content pane with the reading pane, side by side or with list and reading pane stacked in a second
// split view. The user's choices of preview position, side of the left area, navigator, ticker and
// reading pane rearrange them; the split layouts are kept in the preferences. A web page may take the
// list's place for a while (the HTML layout).
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/SplitView.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientViewPart.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>

#include <memory>

class CArchiveTreeCtrlData;
class CHorizontalSplitView;
class CMainClientSubViewLeftPane;
class CMainSplitView;
class IHtmlPane;
class IMainClientSubViewTicker;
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

class CMainClientViewLayout : public CMainClientViewPart, public ISplitViewDelegate
{
public:
    // The user's choices, set before the view is built and changed through the change functions.
    struct Choices
    {
        uint32_t viewType = 1;  // 1 reading pane below the list, 2 beside it
        uint32_t layoutType = 1;  // 1 normal, 2 left-handed
        bool navigator = true;
        bool preview = true;
        bool ticker = true;
        bool tickerAbove = true;
    };

    explicit CMainClientViewLayout(CMainClientView& view);
    ~CMainClientViewLayout() override;

    Choices& choices() { return m_choices; }
    const Choices& choices() const { return m_choices; }
    // Builds the panes for the choices in force and lays them out.
    void build();
    bool isBuilt() const { return m_contentInitialized; }

    void changeViewType(int type);
    void changeLayoutType(int type);
    void changeShowNavigator(bool on);
    void changeShowTicker(bool on);
    void changeChangeTickerAbove(bool above);
    void changeShowPreview(bool on);
    // Stores the split layouts.
    void checkLayout();
    void resizeContentSubviews();
    void adjustMainFrame();
    // The main split view follows the view's size.
    void fitMainSplit();

    bool saveSplitViews() const { return !m_fInHtmlLayout && m_arranging == 0; }
    uint32_t internalViewType() const { return m_InternalViewType; }
    CMainClientSubViewNavigator* subViewNavigator() const { return m_SubViewNavigator; }
    CMainClientSubViewRightPane* subViewGrid() const { return m_SubViewRightPane; }
    CMainClientSubViewContent* subViewContent() const { return m_SubViewContent; }
    // The panes that Tab visits, in order: tree, list, reading pane, find field; those shown only.
    std::vector<QWidget*> tabPanes() const;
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
    // The calendar's date, kept while another folder is shown.
    QDateTime& calendarDate() { return mCurrentCalendarDate; }
    void openRSSFeed(const std::shared_ptr<void>& item, const QString& url);
    void setHtmlViewLayout(const std::shared_ptr<void>& item, const QString& url, bool browserMode, uint32_t aniFlags,
                           uint32_t capFlags, uint32_t paneOptions);
    void restoreOriginalLayout(bool);

    // ISplitViewDelegate: the list-preview split and the left area's split.
    int constrainMinCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    int constrainMaxCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    void splitViewDidResizeSubviews(SplitView* splitView) override;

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
    bool tickerShown() const;

    Choices m_choices;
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
    uint32_t m_InternalViewType = 1;
    QRect mOldVerticalGridRect;
    // The main split's panes and their lengths before a web page took the list's place.
    QList<QWidget*> m_panesBeforeHtml;
    QList<int> m_lengthsBeforeHtml;
    bool m_oldVerticalGridRectKept = false;
    QDateTime mCurrentCalendarDate;
    bool m_fInHtmlLayout = false;
    bool m_contentInitialized = false;
    // Rearranging: no layout is stored meanwhile.
    int m_arranging = 0;
};
