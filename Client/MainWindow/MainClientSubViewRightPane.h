#pragma once
// The right pane: the list of the folder the main view loaded (message list, task list or calendar)
// under a 35-point header strip with the quick-finder field, the selection label and, in view order
// 1, the reading pane's button bar. It forwards the main view's list operations to the list shown,
// filters it with the quick finder, keeps the quick finder's column menu and reports selection
// changes to the main view.
//
// The message list exists for the pane's whole life; the task list and the calendar only while shown.
#include "Client/MainViewSeam.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridMenu.h"
#include "Client/ClientContentViews/MessageGridModel.h"
#include "Client/MainClientSubView.h"
#include "Client/MainViewPanes.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <QPointer>

#include <optional>
#include <vector>

class CAccount;
class CMessageGridHeaderInfo;
class QLabel;
class QLineEdit;
class QMenu;

class CMainClientSubViewRightPane : public CMainClientSubView
{
    Q_OBJECT
public:
    // What is shown (m_CurrentView).
    enum View : int32_t { MessageList = 0, AddressList = 1, TaskList = 2, Calendar = 3 };
    static constexpr int kDetailHeight = 35;
    static constexpr int kFavoritesMargin = 4;
    static constexpr int kEveryColumnTag = -100;

    explicit CMainClientSubViewRightPane(CAccount* session, QWidget* parent = nullptr);
    ~CMainClientSubViewRightPane() override;

    // Detail strip, table frame (hosted) and segment frame.
    static Geometry paneGeometry(const QSize& size, uint32_t viewOrder, bool favoritesBarAtBottom);
    static QRect searchFieldFrame(const QSize& size);
    static QRect labelFrame(const QSize& size);
    // The row a list selects after its selected rows were deleted: the row above the first selected
    // one (first the row that was selected), or row 0; none for an address book and the calendar, or
    // when the list is empty now.
    static std::optional<int> rowAfterDeleting(int32_t view, std::optional<int> firstSelected, int rowsLeft);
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

    // ---- The list shown --------------------------------------------------------------------------------
    void selectFirstItem();
    std::optional<CArchiveTreeCtrlData> archiveData() const;
    MessageRowPtr copySelectedItem();
    // The selected row of the list shown, or the calendar's selected entry.
    std::shared_ptr<CItem> copySelectedEntry();
    MessageRowPtr copyItemWithRecordRetained(uint32_t position) const;
    MessageRowPtr copyItemAtIndex(int index);
    MessageRowPtr getItemWithPosition(uint32_t position, int how, const QString& archive = QString());
    uint32_t positionToIndex(uint32_t position, const QString& archive) const;
    void getSelectedItems(std::vector<MessageRowPtr>& rows) const;
    void updateItem(const MessageRowPtr& row);
    void updateItems(const std::vector<MessageRowPtr>& rows);
    void reloadData();
    int getSelectedRow() const;
    int getItemCount() const;
    int getSelectedCount() const;
    int getNextSelectedRow(int fallback) const;
    uint32_t displayType() const;
    void addNewItemWithPosition(uint32_t position);
    void addNewItemsWithPositions(const std::vector<uint32_t>& positions);
    void updateEntry(const QString& archive, uint32_t position);
    void deleteItems(const std::vector<MessageRowPtr>& rows);
    void deleteEntryExact(const QString& archive, uint32_t position);
    void deleteItem(const MessageRowPtr& row);
    void deleteItemWithRecord(uint32_t position);
    void selectItemAtIndex(uint32_t row);
    bool selectItemsWithArray(const std::vector<MessageRowPtr>& rows, const MessageRowPtr& main);
    void scrollRowToVisible(int row);
    void deselectAll();
    void resetArchive(const CArchiveTreeCtrlData& data);
    // The message list's TV recording jobs read again (CMessageGrid::rereadJobs).
    void rereadJobs();
    void saveLayout();
    void resetFrame();

    // ---- Quick finder -----------------------------------------------------------------------------------
    QString getQuickFinderText() const { return m_strFilter; }
    QLineEdit* searchField() const { return m_SearchField; }
    QLabel* label() const { return m_LabelInfo; }
    QMenu* quickFinderMenu() const { return m_QuickFinderMenu; }
    const std::vector<CQuickFinderSearchOption>& filterOptions() const { return m_arrFilterOptions; }
    void searchFieldDidChanged();
    void onGridNotifySearch(const QString& text, bool update);
    void buildQuickFinderMenu(QMenu* menu);
    // A choice in the column menu, by its tag.
    void onQuickFinderMenu(int tag);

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
    // The message list or the task list when one of them is shown.
    CMessageGrid* currentGrid() const;
    QRect tableFrame() const;
    CMessageGridHeaderInfo* currentHeader() const;
    void configureQuickFinderMenu();
    void applyFilterColumns();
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
    QLineEdit* m_SearchField = nullptr;
    QMenu* m_QuickFinderMenu = nullptr;
    QLabel* m_LabelInfo = nullptr;
    QString m_strFilter;
    std::vector<CQuickFinderSearchOption> m_arrFilterOptions;
    int32_t m_CurrentView = MessageList;
    bool m_selectFirstPending = false;
};
