/*
 * Shows one of three views in the same frame, a message list, a task grid or a calendar, above or
 * below which a strip holds the search field, the selection counter and, in view order 1, a button
 * bar. The message list is kept and hidden while another view is shown; the other two are built on
 * each switch and deleted on the next. m_CurrentView says which one counts, and signals from a
 * list that is not shown are ignored. Setting a folder only marks a selection as pending; model
 * signals complete it once the rows have arrived. Frames are computed bottom-left and converted
 * with toQt when applied.
 */
#include "Client/MainWindow/MainClientSubViewRightPane.h"

#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridRequests.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/EmptyListNotice.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"
#include "Common/Notification.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kJobListDisplay = 3;
constexpr uint8_t kAddressDisplay = 4;
constexpr uint8_t kCalendarDisplay = 6;
const QColor kStripLine = QColor::fromRgbF(0.77f, 0.77f, 0.77f);

}  // namespace

CMainClientSubViewRightPane::CMainClientSubViewRightPane(CAccount* session, QWidget* parent)
    : CMainClientSubView(parent),
      m_session(session),
      m_list(std::make_unique<CMainClientSubViewRightPaneList>(*this)),
      m_quickFinder(std::make_unique<CMainClientSubViewRightPaneQuickFinder>(*this))
{
    setObjectName(QStringLiteral("rightPane"));
    // The bar keeps its distance to the top and right edges.
    m_ButtonBar2->setResizingMask(ViewCustom::Autoresizing::MinXMargin | ViewCustom::Autoresizing::MinYMargin);
    QPointer<CMainClientSubViewRightPane> self(this);
    // The pane itself is the key under which the observer is registered. The QPointer covers a
    // call that arrives once the pane is gone, and the thread test drops notifications delivered
    // on another thread, as widgets may only be touched on their own.
    NotificationCenter::defaultCenter().addObserver(kNotifyCalendar, this, [self](const BusNotification& n) {
        if (self && QThread::currentThread() == self->thread() && n.message() == kCalendarSelectionChanged)
            self->calendarDidChanged(n.parameter().toInt());
    });
}

// Removes the observer the constructor registered under this same key.
CMainClientSubViewRightPane::~CMainClientSubViewRightPane() { NotificationCenter::defaultCenter().removeObserver(this); }

// ---- Geometry ----------------------------------------------------------------------------------------------------

CMainClientSubView::Geometry CMainClientSubViewRightPane::paneGeometry(const QSize& size, uint32_t viewOrder, bool favoritesBarAtBottom)
{
    const int w = size.width(), h = size.height();
    Geometry g;
    g.detail = QRect(0, h - kDetailHeight, w, kDetailHeight);
    // Coordinates are bottom-left, so raising y by the margin and shortening the height by the
    // same amount frees a gap at the bottom edge and leaves the top edge where it was. paintEvent
    // passes the same condition to drawShadowRows; the two have to stay in step.
    g.hosted = favoritesBarAtBottom && viewOrder == 2 ? QRect(0, kFavoritesMargin, w, h - kDetailHeight - kFavoritesMargin)
                                                      : QRect(0, 0, w, h - kDetailHeight);
    g.segment = QRect(0, 0, w, 0);
    return g;
}

QRect CMainClientSubViewRightPane::searchFieldFrame(const QSize& size)
{
    const int sy = size.height() - kDetailHeight;
    // Centres a height of 19 in the strip, rounding down. The field ends at x = 130 and the label
    // starts at 135; labelFrame uses the same centring but sits one point lower.
    const int c = (kDetailHeight - 19) / 2;
    return QRect(5, sy + c - 1, 125, 19);
}

QRect CMainClientSubViewRightPane::labelFrame(const QSize& size)
{
    const int sy = size.height() - kDetailHeight;
    const int c = (kDetailHeight - 19) / 2;
    return QRect(135, sy + c - 2, 150, 19);
}

QRect CMainClientSubViewRightPane::tableFrame() const
{
    return toQt(paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).hosted);
}

// ---- Building ------------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::initializeContentViews()
{
    // A second call rebuilds the pane from nothing. The views held by members are deleted and
    // their pointers reset first, so the sweep over the direct children meets only what is left.
    deleteViews(nullptr);
    delete m_MessageList;
    m_quickFinder->deleteField();
    delete m_LabelInfo;
    m_MessageList = nullptr;
    m_LabelInfo = nullptr;
    m_ButtonBar2->removeAllButtons();
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);

    m_quickFinder->createField(toQt(searchFieldFrame(size())));

    // release() gives up the owning pointer; from setParent on the pane owns the label.
    m_LabelInfo = CCustomControls::newInlineLabelWithFrame(toQt(labelFrame(size())), 0, QString()).release();
    m_LabelInfo->setParent(this);
    m_LabelInfo->setObjectName(QStringLiteral("selectionLabel"));
    m_LabelInfo->show();

    m_MessageList = new CMessageGrid(this);
    m_MessageList->setSession(m_session);
    m_MessageList->setGeometry(tableFrame());
    m_MessageList->setFrameShape(QFrame::NoFrame);
    // View order 2 lays each message out over several lines, any other order on a single one.
    if (m_ViewOrder == 2)
        m_MessageList->columns().initMultiLineUsage();
    else
        m_MessageList->columns().initSingleLineUsage();
    m_MessageList->show();
    m_CurrentView = MessageList;
    // Comes after both the search field and the list have been created anew.
    m_quickFinder->applyFilterColumns();
    watchList(m_MessageList);
}

// Connects one list to the pane. It runs for the message list when the pane is built and for every
// new task grid, so two lists can be connected at the same time. The handlers hold the list in a
// QPointer and do nothing once it is deleted, since the pane they are bound to lives longer than a
// task grid.
void CMainClientSubViewRightPane::watchList(CMessageGrid* list)
{
    QPointer<CMessageGrid> watched(list);
    list->requests().setRemoveUserHoldOffered(true);
    connect(&list->requests(), &CMessageGridRequests::itemsAction, this, &CMainClientSubViewRightPane::itemsAction);
    connect(list, &CMessageGrid::selectionDidChange, this, [this, watched] {
        if (watched)
            listSelectionDidChange(watched);
    });
    CMessageGridModel* model = list->gridModel();
    // Only the list shown selects.
    const auto whenShown = [this, watched](bool batchArrived) {
        // Yields a handler with the flag fixed in it: false for signals that only tell of numbers
        // or of an opened folder, true for those after which rows can be selected without asking
        // for them first.
        return [this, watched, batchArrived] {
            if (watched && watched == currentGrid())
                selectFirstWhenRowsCome(batchArrived);
        };
    };
    connect(model, &CMessageGridModel::numbersArrived, this, whenShown(false));
    connect(model, &CMessageGridModel::archiveOpened, this, whenShown(false));
    connect(model, &CMessageGridModel::rowsLoaded, this, whenShown(true));
    connect(&model->sortFilter(), &CMessageGridSortFilter::filterFinished, this, whenShown(true));

    // The counter follows rows that come and go, not only a change of the selection.
    const auto recount = [this, watched] {
        // Compares with the list shown, so a hidden message list that still receives rows does not
        // overwrite the counter of the task grid.
        if (watched && watched == currentGrid())
            updateLabel(m_list->getSelectedRow(), watched->getItemCount(), m_list->getSelectedCount());
    };
    // An empty list says why it is empty once the folder's numbers are all known.
    auto* notice = new CEmptyListNotice(list);
    const auto explain = [watched, notice] {
        if (!watched)
            return;
        const CMessageGridModel* m = watched->gridModel();
        const CMessageGridSortFilter& order = m->sortFilter();
        // While the folder is not open, its numbers are incomplete or a sort or filter is running,
        // having no rows proves nothing, so the notice stays blank. After that a non-empty filter
        // is named as the reason before the folder itself.
        const char* key = !m->isOpened() || !m->allNumbersKnown() || order.isBusy() ? nullptr
                          : order.filter() && !order.filter()->isEmpty()             ? "IDS_LIST_NO_MATCH"
                                                                                     : "IDS_LIST_EMPTY";
        notice->setNotice(key ? StringCustom::newWithResourceKey(QString::fromLatin1(key)) : QString());
    };
    // The notice is the context object of its own connections, so they end when it is deleted; the
    // recount is bound to the pane.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, recount);
        connect(model, signal, notice, explain);
    }
    connect(model, &QAbstractItemModel::modelReset, this, recount);
    connect(model, &QAbstractItemModel::layoutChanged, this, recount);
    for (auto signal : {&CMessageGridModel::numbersArrived, &CMessageGridModel::rowsLoaded})
        connect(model, signal, notice, explain);
    for (auto signal : {&CMessageGridSortFilter::sortFinished, &CMessageGridSortFilter::filterFinished})
        connect(&model->sortFilter(), signal, notice, explain);
    connect(model, &CMessageGridModel::archiveOpened, notice, explain);
    connect(model, &QAbstractItemModel::modelReset, notice, explain);
}

// ---- Switching the list -----------------------------------------------------------------------------------------------

CMessageGrid* CMainClientSubViewRightPane::currentGrid() const
{
    // Null while the calendar is shown, which is how callers tell the calendar case apart. Any
    // value other than TaskList and Calendar means the message list.
    if (m_CurrentView == TaskList)
        return m_pTaskGrid;
    if (m_CurrentView == Calendar)
        return nullptr;
    return m_MessageList;
}

// Deletes the task grid and the calendar except for the one passed as keep; null deletes both. The
// message list is left alone.
void CMainClientSubViewRightPane::deleteViews(QWidget* keep)
{
    if (m_pTaskGrid && m_pTaskGrid != keep) {
        delete m_pTaskGrid.data();
        m_pTaskGrid = nullptr;
    }
    // The calendar is deleted through its widget. The pointer is cleared at once because
    // resizeEvent and calendarDidChanged test it for null.
    if (m_CalendarView && m_CalendarView->widget() != keep) {
        delete m_CalendarView->widget();
        m_CalendarView = nullptr;
    }
}

void CMainClientSubViewRightPane::switchToMessageGrid(int32_t value)
{
    if (m_MessageList)
        m_MessageList->show();
    // The message list is neither of the two views deleteViews looks at, so both of them go. Its
    // frame needs no setting here, as resizeEvent keeps it current even while it is hidden.
    deleteViews(m_MessageList);
    m_CurrentView = value;
}

void CMainClientSubViewRightPane::switchToTaskView(int32_t value, const CArchiveTreeCtrlData*)
{
    deleteViews(nullptr);
    const auto& factory = MainViewPaneFactories::installed().taskGrid;
    CMessageGrid* tasks = factory ? factory(this, m_session) : new CMessageGrid(this);
    tasks->setParent(this);
    // Only the built-in grid gets its name and session here; an installed factory is handed the
    // session and has to see to both itself.
    if (!factory) {
        tasks->setObjectName(QStringLiteral("taskgrid"));
        tasks->setSession(m_session);
    }
    tasks->columns().initSingleLineUsage();
    tasks->setFrameShape(QFrame::NoFrame);
    tasks->setGeometry(tableFrame());
    m_pTaskGrid = tasks;
    // Hidden rather than deleted, so switching back only has to show it again.
    if (m_MessageList)
        m_MessageList->hide();
    tasks->show();
    watchList(tasks);
    m_CurrentView = value;
}

void CMainClientSubViewRightPane::switchToCalenderView()
{
    deleteViews(nullptr);
    const auto& factory = MainViewPaneFactories::installed().calendar;
    m_CalendarView = factory ? factory(this, m_session) : new CCalendarDayFrame(m_session, this);
    QWidget* view = m_CalendarView->widget();
    // These signals belong to CCalendarDayFrame, so a calendar of another class from a factory is
    // not connected here. Its selection can still reach the pane through the calendar notification
    // the constructor observes.
    if (auto* pane = dynamic_cast<CCalendarDayFrame*>(m_CalendarView)) {
        connect(pane, &CCalendarDayFrame::itemsAction, this, &CMainClientSubViewRightPane::itemsAction);
        connect(pane, &CCalendarDayFrame::newItemRequested, this, &CMainClientSubViewRightPane::newItemRequested);
        connect(pane, &CCalendarDayFrame::printRequested, this, &CMainClientSubViewRightPane::printRequested);
        // The counter follows entries that come and go, not only a change of the selection.
        connect(pane, &CCalendarDayFrame::entriesChanged, this, [this, pane] {
            // Entries may change while this calendar is being set up or after another view has
            // taken over; the counter then belongs to someone else. With nothing selected the row
            // is -1, which the counter shows as 0.
            if (m_CalendarView != pane || m_CurrentView != Calendar)
                return;
            const std::vector<int> selected = pane->selectedRowIndexes();
            updateLabel(selected.empty() ? -1 : selected.front(), pane->getItemCount(), int(selected.size()));
        });
    }
    view->setParent(this);
    view->setGeometry(tableFrame());
    if (m_MessageList)
        m_MessageList->hide();
    view->show();
    m_CurrentView = Calendar;
}

// ---- Loading -----------------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::setArchive(const CArchiveTreeCtrlData& data, uint32_t flags, uint32_t displayType, bool update)
{
    // Opens a folder in the view shown. Search text, pending selection and pending record belong
    // to the old folder and are dropped first, otherwise dropping the filter or resetting the
    // model could trigger a selection meant for it.
    m_quickFinder->clear();
    m_selectFirstPending = false;
    m_recordPending.reset();
    if (CMessageGrid* grid = currentGrid()) {
        // The old folder's rows are about to go: the filter is dropped without selecting among them.
        grid->search(std::make_shared<CQuickFinderSearch>(QString()), 0);
        grid->setArchive(data, flags, displayType);
        // The rows come from the server: the first is selected when they are there.
        m_selectFirstPending = true;
        // Signals sent during setArchive found nothing pending and were ignored, so the state is
        // checked once by hand in case the rows are already there.
        selectFirstWhenRowsCome(false);
    } else if (m_CalendarView) {
        m_CalendarView->setArchive(data, flags, displayType, update);
        // The calendar is asked for its first item at once, without the pending step the lists go
        // through.
        m_CalendarView->selectFirstItem();
    }
    m_quickFinder->rebuildMenu();
}

// Completes a pending selection, or returns and leaves it pending for the next signal. For a
// folder of 200 messages, numbersArrived finds row 0 not yet read and requests it; rowsLoaded then
// calls again with batchArrived set, and the row is selected.
void CMainClientSubViewRightPane::selectFirstWhenRowsCome(bool batchArrived)
{
    CMessageGrid* grid = currentGrid();
    if (!m_selectFirstPending || !grid)
        return;
    CMessageGridModel* model = grid->gridModel();
    // The rows of a search still running would be replaced, and with them the selection.
    if (model->sortFilter().isFiltering())
        return;
    // No rows in a folder not yet open means keep waiting. In an open one it means there is
    // nothing to select, so no selection signal will follow; the counter is cleared and the
    // delegate told directly.
    if (model->rowCount() == 0) {
        if (!model->isOpened())
            return;
        m_selectFirstPending = false;
        updateLabel(-1, 0, 0);
        if (m_MessageListDelegate)
            m_MessageListDelegate->onMessageListSelectionDidChanged(grid);
        return;
    }
    int at = 0;
    if (m_recordPending) {
        // The record asked for may lie among numbers still to come, so a miss counts only once all
        // are known. Then the request is dropped and the first row taken instead.
        at = model->indexOfPosition(*m_recordPending, QString());
        if (at < 0 && !model->allNumbersKnown())
            return;
        if (at < 0) {
            m_recordPending.reset();
            at = 0;
        }
    }
    // The row is selected once it is read, so that what the selection reads follows the list's
    // first screen instead of competing with it.
    if (!batchArrived && !model->rowAt(at)->isLoaded()) {
        grid->loadItem(at);
        return;
    }
    // Cleared before anything is selected, because selecting raises signals that can lead back
    // here.
    m_selectFirstPending = false;
    if (!m_recordPending) {
        grid->selectFirstItem();
        return;
    }
    m_recordPending.reset();
    // The old selection is removed first so that the record asked for ends up as the only one
    // selected.
    m_list->deselectAll();
    m_list->selectItemAtIndex(uint32_t(at));
    m_list->scrollRowToVisible(at);
}

// ---- The selection label ---------------------------------------------------------------------------------------------

QString CMainClientSubViewRightPane::selectionText(int selectedRow, int itemCount, int selectedCount)
{
    // Each call fills one placeholder and its result is the template of the next, so the order
    // must be row, total, selected. Rows count from 0 but are shown from 1: row 4 of 200 with one
    // selected gives 5, 200 and 1.
    QString text = StringCustom::newWithResourceKey(QStringLiteral("IDS_SEL_MARKED"));
    text = StringCustom::stringWithFormat(text, (long long)(selectedRow + 1));
    text = StringCustom::stringWithFormat(text, StringCustom::stringFromNumber(itemCount));
    return StringCustom::stringWithFormat(text, StringCustom::stringFromNumber(selectedCount));
}

void CMainClientSubViewRightPane::fitLabel()
{
    // As wide as its text, but within the pane: a narrow pane elides the counter rather than cut it.
    const int wanted = QFontMetrics(m_LabelInfo->font()).horizontalAdvance(m_LabelInfo->text()) + 4;
    // Leaves 4 points free at the right edge: a pane 300 wide with the label at x = 135 has room
    // for 161. The max covers a pane that ends before the label starts.
    const int room = std::max(0, width() - m_LabelInfo->x() - 4);
    m_LabelInfo->resize(std::min(wanted, room), m_LabelInfo->height());
}

void CMainClientSubViewRightPane::updateLabel(int selectedRow, int itemCount, int selectedCount)
{
    if (!m_LabelInfo)
        return;
    // An empty list shows no counter at all instead of zeros.
    if (itemCount <= 0) {
        m_LabelInfo->clear();
        return;
    }
    const QString text = selectionText(selectedRow, itemCount, selectedCount);
    m_LabelInfo->setText(text);
    fitLabel();
    // The button bar's visible part begins where the label ends, so it has to follow the label's
    // new width.
    viewFrameChanged();
}

void CMainClientSubViewRightPane::listSelectionDidChange(CMessageGrid* list)
{
    if (list != currentGrid())
        return;
    // The counter is brought up to date before the delegate acts on the selection.
    updateLabel(m_list->getSelectedRow(), list->getItemCount(), m_list->getSelectedCount());
    if (m_MessageListDelegate)
        m_MessageListDelegate->onMessageListSelectionDidChanged(list);
}

void CMainClientSubViewRightPane::calendarDidChanged(int selected)
{
    // The notification does not say which calendar sent it, so it counts only while this pane
    // shows one.
    if (!m_CalendarView || m_CurrentView != Calendar)
        return;
    updateLabel(selected, m_CalendarView->getItemCount(), int(m_CalendarView->selectedRowIndexes().size()));
    if (m_MessageListDelegate)
        m_MessageListDelegate->onMessageCalendarSelectionDidChanged(m_CalendarView->widget());
}

// ---- The button bar ------------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::initializeButtonBar(const CArchiveTreeCtrlData& data)
{
    // In view order 1 the folder's display type picks the set of buttons, with the message buttons
    // for types not listed. View order 2 empties the bar; any other value leaves it as it is.
    if (m_ViewOrder == 1) {
        const uint8_t type = data.getDisplayType();
        m_ButtonBar2->createBarWithIdentifier(type == kJobListDisplay    ? CButtonBarController::identifierJobPreview()
                                              : type == kAddressDisplay  ? CButtonBarController::identifierAddressPreview()
                                              : type == kCalendarDisplay ? CButtonBarController::identifierCalendarPreview()
                                                                         : CButtonBarController::identifierMessagePreview());
        placeBar();
    } else if (m_ViewOrder == 2) {
        m_ButtonBar2->removeAllButtons();
    }
}

void CMainClientSubViewRightPane::placeBar()
{
    const QRect strip = paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).detail;
    const QSize needed = m_ButtonBar2->neededSize();
    // Right-aligned and centred in the strip. Half points are rounded down, also below zero: a bar
    // 3 points taller than its strip gets -2, where a plain cast would give -1.
    m_ButtonBar2->insertBarAtPoint(QPoint(strip.x() + strip.width() - needed.width(),
                                          strip.y() + int(std::floor((strip.height() - needed.height()) / 2.0))));
    viewFrameChanged();
}

void CMainClientSubViewRightPane::viewFrameChanged()
{
    if (m_ButtonBar2->buttonCount() == 0)
        return;
    const QRect strip = paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).detail;
    // QRect::right() is the last column inside, hence the + 1: a label at x = 135 and 100 wide
    // ends at 234, and the bar may show from 235 on. A wide label thus hides part of the bar
    // instead of being overlapped by it.
    const int left = m_LabelInfo ? BottomLeft::fromTopLeft(m_LabelInfo->geometry(), height()).right() + 1 : 0;
    m_ButtonBar2->setVisibleFrame(QRect(left, strip.y(), strip.x() + strip.width() - left, strip.height()));
}

void CMainClientSubViewRightPane::onButtonBar(QWidget* button)
{
    if (!button)
        return;
    // A tag that stands for no action yields an empty optional, and the delegate is asked whether
    // it handles the action before being told to perform it.
    const std::optional<MessageViewAction> action = MessageViewActionForTag(ViewCustom::tag(button));
    if (action && m_MessageViewDelegate && m_MessageViewDelegate->respondsTo(*action))
        m_MessageViewDelegate->perform(*action);
}

// ---- Geometry and drawing -------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::resizeEvent(QResizeEvent* event)
{
    // All existing views get the frame, hidden ones too, so that switching views needs no new
    // layout.
    const QRect table = tableFrame();
    if (m_MessageList)
        m_MessageList->setGeometry(table);
    if (m_pTaskGrid)
        m_pTaskGrid->setGeometry(table);
    if (m_CalendarView)
        m_CalendarView->widget()->setGeometry(table);
    if (QLineEdit* field = m_quickFinder->searchField())
        field->setGeometry(toQt(searchFieldFrame(size())));
    if (m_LabelInfo) {
        // Only the position comes from labelFrame; the width depends on the text and the room
        // left, so fitLabel sets it again.
        m_LabelInfo->move(toQt(labelFrame(size())).topLeft());
        fitLabel();
    }
    CMainClientSubView::resizeEvent(event);
    // Last, because it reads the label's final geometry.
    viewFrameChanged();
}

void CMainClientSubViewRightPane::resetFrame()
{
    if (m_MessageList)
        m_MessageList->setGeometry(tableFrame());
}

void CMainClientSubViewRightPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool bottom = favoritesBarAtBottom();
    drawDetailStrip(p, paneGeometry(size(), m_ViewOrder, bottom).detail);
    // In bottom-left coordinates y = 0 is the lowest row, so this line runs along the pane's
    // bottom edge.
    if (m_ViewOrder == 1)
        p.fillRect(toQt(QRect(0, 0, width(), 1)), kStripLine);
    drawShadowRows(p, bottom && m_ViewOrder == 2);
}
