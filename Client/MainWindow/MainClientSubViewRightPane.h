#pragma once
// The right pane: the list of the folder the main view loaded (message list, task list or calendar)
// under a 35-point header strip with the quick-finder field, the selection label and, in view order
// 1, the reading pane's button bar. It switches the list shown, keeps the selection label and
// reports selection changes to the main view. Its parts: the operations on the list shown (list())
// and the quick finder with its column menu (quickFinder()).
//
// The message list exists for the pane's whole life; the task list and the calendar only while shown.
#include "Client/MainViewSeam.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridMenu.h"
#include "Client/ClientContentViews/MessageGridModel.h"
#include "Client/MainClientSubView.h"
#include "Client/MainViewPanes.h"
#include "Client/MainWindow/MainClientSubViewRightPaneList.h"
#include "Client/MainWindow/MainClientSubViewRightPaneQuickFinder.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class CAccount;
class QLabel;

class CMainClientSubViewRightPane : public CMainClientSubView
{
    Q_OBJECT
public:
    // What is shown (m_CurrentView).
    enum View : int32_t { MessageList = 0, AddressList = 1, TaskList = 2, Calendar = 3 };
    static constexpr int kDetailHeight = 35;
    static constexpr int kFavoritesMargin = 4;

    explicit CMainClientSubViewRightPane(CAccount* session, QWidget* parent = nullptr);
    ~CMainClientSubViewRightPane() override;

    // Detail strip, table frame (hosted) and segment frame.
    static Geometry paneGeometry(const QSize& size, uint32_t viewOrder, bool favoritesBarAtBottom);
    static QRect searchFieldFrame(const QSize& size);
    static QRect labelFrame(const QSize& size);
    // The label's text for a selection.
    static QString selectionText(int selectedRow, int itemCount, int selectedCount);

    // ---- Set-up --------------------------------------------------------------------------------------
    void initializeContentViews() override;
    void setMessageListDelegate(IMessageListActions* delegate) { m_MessageListDelegate = delegate; }
    void setMessageViewDelegate(IMessageViewActions* delegate) { m_MessageViewDelegate = delegate; }
    IMessageListActions* messageListDelegate() const { return m_MessageListDelegate; }
    IMessageViewActions* messageViewDelegate() const { return m_MessageViewDelegate; }

    // ---- What is shown -------------------------------------------------------------------------------
    void switchToMessageGrid(int32_t value);
    void switchToTaskView(int32_t value, const CArchiveTreeCtrlData* data);
    void switchToCalenderView();
    int32_t getViewType() const { return m_CurrentView; }
    CMessageGrid* messageList() const { return m_MessageList; }
    CMessageGrid* taskList() const { return m_pTaskGrid; }
    ICalendarPane* calendarView() const { return m_CalendarView; }
    void initializeButtonBar(const CArchiveTreeCtrlData& data) override;
    void setArchive(const CArchiveTreeCtrlData& data, uint32_t flags, uint32_t displayType, bool update);
    // The message list or the task list when one of them is shown.
    CMessageGrid* currentGrid() const;
    // The list shown selects its first row once its rows come.
    void awaitFirstRows()
    {
        m_selectFirstPending = true;
        m_recordPending.reset();
    }
    // The folder being loaded selects the record once its row comes, else its first row.
    void awaitRecord(uint32_t position)
    {
        m_selectFirstPending = true;
        m_recordPending = position;
    }
    void resetFrame();
    QLabel* label() const { return m_LabelInfo; }

    // ---- The parts -----------------------------------------------------------------------------------
    CMainClientSubViewRightPaneList& list() const { return *m_list; }
    CMainClientSubViewRightPaneQuickFinder& quickFinder() const { return *m_quickFinder; }

Q_SIGNALS:
    // A request of a list's context menu or double click.
    void itemsAction(MessageGridAction action, const std::vector<MessageRowPtr>& rows);
    // The calendar's requests for a new appointment (of a kind) and for printing the selected entry.
    void newItemRequested(IMainView::NewItem kind);
    void printRequested();

protected:
    void onButtonBar(QWidget* button) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect tableFrame() const;
    void listSelectionDidChange(CMessageGrid* list);
    void calendarDidChanged(int selected);
    void updateLabel(int selectedRow, int itemCount, int selectedCount);
    void fitLabel();
    void watchList(CMessageGrid* list);
    void selectFirstWhenRowsCome(bool batchArrived);
    void deleteViews(QWidget* keep);
    void placeBar();
    void viewFrameChanged();

    CAccount* m_session;
    IMessageListActions* m_MessageListDelegate = nullptr;
    IMessageViewActions* m_MessageViewDelegate = nullptr;
    CMessageGrid* m_MessageList = nullptr;
    QPointer<CMessageGrid> m_pTaskGrid;
    ICalendarPane* m_CalendarView = nullptr;
    QLabel* m_LabelInfo = nullptr;
    int32_t m_CurrentView = MessageList;
    bool m_selectFirstPending = false;
    std::optional<uint32_t> m_recordPending;
    std::unique_ptr<CMainClientSubViewRightPaneList> m_list;
    std::unique_ptr<CMainClientSubViewRightPaneQuickFinder> m_quickFinder;
};
