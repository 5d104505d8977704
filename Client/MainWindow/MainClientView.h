#pragma once
// The content view of the client's main window and its controller. It owns and coordinates its
// parts: the panes and their arrangement (CMainClientViewLayout), the folder shown and the selection
// (CMainClientViewFolders), the commands on the selected items (CMainClientViewItems), the other
// commands (CMainClientViewCommands) and the reactions to server events, messages and timers
// (CMainClientViewEvents). It answers the shell's questions and runs the keys of its panes.
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientViewCommands.h"
#include "Client/MainWindow/MainClientViewEvents.h"
#include "Client/MainWindow/MainClientViewFolders.h"
#include "Client/MainWindow/MainClientViewItems.h"
#include "Client/MainWindow/MainClientViewLayout.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewSeam.h"
#include "Client/MainViewWindows.h"
#include "Client/MainWindow/ServerSteps.h"
#include "Common/TimerController.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CAccount;
class CSessionWorker;

class CMainClientView : public QWidget, public IMainView
{
    Q_OBJECT
public:
    using Rows = std::vector<MessageRowPtr>;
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
    void setViewType(int type) override { m_layout->choices().viewType = uint32_t(type); }
    void setLayoutType(int type) override { m_layout->choices().layoutType = uint32_t(type); }
    void setShowNavigator(bool on) override { m_layout->choices().navigator = on; }
    void setShowPreview(bool on) override { m_layout->choices().preview = on; }
    void initializeContent() override;
    void checkLayout() override { m_layout->checkLayout(); }
    int viewType() const override { return int(m_layout->choices().viewType); }
    int layoutType() const override { return int(m_layout->choices().layoutType); }
    bool showNavigator() const override { return m_layout->choices().navigator; }
    bool showPreview() const override { return m_layout->choices().preview; }
    bool showTicker() const override { return m_layout->choices().ticker; }
    bool tickerAbove() const override { return m_layout->choices().tickerAbove; }
    void changeViewType(int type) override { m_layout->changeViewType(type); }
    void changeLayoutType(int type) override { m_layout->changeLayoutType(type); }
    void changeShowNavigator(bool on) override { m_layout->changeShowNavigator(on); }
    void changeShowTicker(bool on) override { m_layout->changeShowTicker(on); }
    void changeTickerAbove(bool above) override { m_layout->changeChangeTickerAbove(above); }
    void changeShowPreview(bool on) override { m_layout->changeShowPreview(on); }
    void onViewRefresh() override { m_folders->onViewRefresh(); }
    void resizeContentSubviews() override { m_layout->resizeContentSubviews(); }
    void adjustMainFrame() override { m_layout->adjustMainFrame(); }
    int32_t viewFolderDisplayType() const override { return m_folders->viewFolderDisplayType(); }
    void newItem(NewItem kind) override { m_commands->newItem(kind); }
    void onRSSFeedUrl() override { m_commands->addRSS(0); }
    void onRSSFacebook() override { m_commands->addRSS(1); }
    void onRSSTwitter() override { m_commands->addRSS(2); }
    void onRSSLocalFolder() override { m_commands->onRSSLocalFolder(); }
    void onOptionsNewsTicker() override { m_commands->onOptionsNewsTicker(); }
    void moveSelectionEx(const QString& path, int32_t position, bool moveUp, int kindFilter,
                         std::function<void(int32_t recordNo, const QString& folder)> done) override
    {
        m_folders->moveSelectionEx(path, position, moveUp, kindFilter, std::move(done));
    }
    void deleteEntry(const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done = {}) override
    {
        m_items->deleteEntry(path, position, flags, std::move(done));
    }
    void updateNavigator(const QString& path, int kind, int32_t recordNo) override;
    CArchiveTree* archiveTree() const override;
    IMessageViewPreviewHost* previewHost() override { return m_items.get(); }
    IMessageViewActions* viewActions() override { return m_items.get(); }

    // ---- The parts ---------------------------------------------------------------------------------------
    CMainClientViewLayout& layout() const { return *m_layout; }
    CMainClientViewFolders& folders() const { return *m_folders; }
    CMainClientViewItems& items() const { return *m_items; }
    CMainClientViewCommands& commands() const { return *m_commands; }
    CMainClientViewEvents& events() const { return *m_events; }
    // The panes, which many callers ask for.
    CMainClientSubViewNavigator* subViewNavigator() const { return m_layout->subViewNavigator(); }
    CMainClientSubViewRightPane* subViewGrid() const { return m_layout->subViewGrid(); }
    CMainClientSubViewContent* subViewContent() const { return m_layout->subViewContent(); }

    // ---- What the parts share ----------------------------------------------------------------------------
    CAccount* session() const;
    CSessionWorker* worker() const { return m_worker.get(); }
    // The commands waiting for the server on the worker.
    ServerSteps::Runner& steps() const { return *m_steps; }
    // Timers: cancelled by every folder load.
    CTimerController& timerController() { return m_TimerController; }
    // Whether a command waits for the server.
    bool isWaitingForServer() const { return m_steps && m_steps->waiting() > 0; }

Q_SIGNALS:
    // A folder was loaded into the right pane (its path).
    void folderLoaded(const QString& path);
    // One of the view's numbered timers fired.
    void timerFired(quint32 number);
    // The program is to end with the status.
    void clientClosing(int status);
    // The in-box's unread count as the badge shows it (empty for none).
    void userInUnreadChanged(const QString& badge);
    // An item command ended (its server work is done and the list shows the result).
    void commandFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the panes: tree, list, reading pane, find field.
    bool focusNextPrevChild(bool next) override;

private:
    // The view whose answer the main split view asks before it stores a layout.
    static CMainClientView*& hookOwner();

    QPointer<CAccount> m_session;
    CTimerController m_TimerController;
    std::unique_ptr<CSessionWorker> m_worker;
    std::unique_ptr<ServerSteps::Runner> m_steps;
    std::unique_ptr<CMainClientViewLayout> m_layout;
    std::unique_ptr<CMainClientViewFolders> m_folders;
    std::unique_ptr<CMainClientViewItems> m_items;
    std::unique_ptr<CMainClientViewCommands> m_commands;
    std::unique_ptr<CMainClientViewEvents> m_events;
};
