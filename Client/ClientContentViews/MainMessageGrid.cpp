/*
 * Shows the records of one archive as a table and turns mouse and key input into requests on them.
 * The model keeps the rows and loads them, the columns object handles layout and row height, and
 * the requests object runs menus, opening and drag data. setArchive opens a folder: it settles
 * settings, display type and columns before it starts the load, which depends on them. Later
 * notices about new, changed or removed records name a record by its position, not by its row
 * index, which shifts as rows come and go.
 */
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlDataServer.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/ClientContentViews/MessageGridRequests.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"
#include "Common/Notification.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace {

constexpr uint32_t kReadRight = 64;
// Bits of the filter word that setArchive puts into its query; rereadJobs sets the first of them
// too.
constexpr uint32_t kHiddenShownFilter = 0x10;
constexpr uint32_t kReadItemsFilter = 0x20;
constexpr uint32_t kAscendingQuery = 0x40000000;
constexpr uint32_t kTrusteeOption = 0x4;
constexpr int kSpecialInBox = 2;
constexpr int kSpecialOutBox = 3;
constexpr int kSpecialPublicAddresses = 118;

}  // namespace

// Types 0 to 4 are their own header index, so 3 gives 3; apart from Tasks, the higher types share
// the Archives header.
int HeaderIndexForDisplayType(uint32_t displayType)
{
    if (displayType <= 4)
        return int(displayType);
    if (displayType == GridDisplayType::Tasks)
        return HeaderIndex::Tasks;
    return HeaderIndex::Archives;
}

QModelIndex CMessageGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last row, as in every desktop list, not to the row's ends.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

CMessageGrid::CMessageGrid(QWidget* parent)
    : QTableView(parent), m_model(new CMessageGridModel(this)), m_requests(std::make_unique<CMessageGridRequests>(*this))
{
    auto* headerView = new CMessageGridHeaderView(this);
    setObjectName(QStringLiteral("messagegrid"));
    setModel(m_model);
    setHorizontalHeader(headerView);
    headerView->setFixedHeight(0);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next pane rather than walking its cells.
    setTabKeyNavigation(false);
    m_clock = [] { return fltime(); };
    // The selection model for m_model exists only once setModel has run, so this connection must
    // come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMessageGrid::selectionDidChange);
    connect(m_model, &CMessageGridModel::modelReset, this, [this] {
        // UniqueConnection makes a repeat for the same selection model do nothing, so
        // selectionDidChange is not called twice for one change.
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMessageGrid::selectionDidChange,
                Qt::UniqueConnection);
    });
    m_columns = std::make_unique<CMessageGridColumns>(*this, *m_model, *headerView);
    m_model->setJobFieldIDs(CMessageGridColumns::multiLineFields(uint32_t(CArchiveDescriptor::kJobType)));
    // Preview texts are announced on the preview worker's thread: only a redraw is asked for here.
    QPointer<CMessageGrid> self(this);
    // self is tested only inside the queued call, on the application's thread, so a notice still
    // waiting when the grid is destroyed does nothing.
    m_busObserver = NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        const int message = n.message();
        QMetaObject::invokeMethod(
            qApp,
            [self, message] {
                if (self)
                    self->internalMessage(message);
            },
            Qt::QueuedConnection);
    });
    m_columns->initSingleLineUsage();
}

CMessageGrid::~CMessageGrid() { NotificationCenter::defaultCenter().removeObserver(this); }

void CMessageGrid::setSession(CAccount* session) { m_model->setSession(session); }

CAccount* CMessageGrid::session() const { return m_model->session(); }

int32_t CMessageGrid::now() const { return m_clock ? m_clock() : fltime(); }

void CMessageGrid::internalMessage(int message)
{
    if (message == JixMessage::PreviewText)
        viewport()->update();
}

// ---- Loading an archive ---------------------------------------------------------------------------------

void CMessageGrid::setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType)
{
    CAccount* account = session();
    // Fixed settings are used exactly as given; only the application's own are completed with the
    // account's user.
    m_settings = m_fixedSettings.value_or(MessageListSettings::fromApplication());
    if (account && !m_fixedSettings) {
        m_settings.userId = account->getUserID();
        m_settings.userOptions = account->getUserOptions();
    }
    m_model->setSettings(m_settings);

    uint32_t type = (flags & kJobListFlag) ? GridDisplayType::JobList : displayType;
    if (type == GridDisplayType::SpecialLayout) {
        uint32_t addInfo = 0;
        m_columns->matchArchivePath(node.archivePath(), flags, addInfo);
    } else if (type == GridDisplayType::Archive && account) {
        // A plain archive may be one of the account's special ones; it then takes that one's type
        // and so its columns. Paths are compared without case, and an empty special path does not
        // match.
        const auto is = [&](int special) {
            const QString path = account->specialArchive(SpecialArchive(special));
            return !path.isEmpty() && path.compare(node.archivePath(), Qt::CaseInsensitive) == 0;
        };
        type = is(kSpecialInBox) ? GridDisplayType::InBox
               : is(kSpecialOutBox) ? GridDisplayType::OutBox
               : is(kSpecialPublicAddresses) ? GridDisplayType::PublicAddresses
                                             : GridDisplayType::Archive;
    }
    // matchArchivePath has already dealt with the special layout. m_DisplayType still holds the
    // type of the folder before, which showColumnsFor is given next to the new one, so it must be
    // set only after this call.
    if (type != GridDisplayType::SpecialLayout)
        m_columns->showColumnsFor(type, m_DisplayType);
    m_ArchiveData = node.copyBase();
    m_saType = (flags & kJobRecords) ? uint32_t(CArchiveDescriptor::kJobType) : uint32_t(CArchiveDescriptor::kItemType);
    m_ArchiveFlags = flags;
    m_DisplayType = type;
    // These follow the record type just stored, and the row height must be settled before the
    // number of visible rows is worked out below.
    m_columns->adjustRowHeightForType(m_saType);
    m_columns->adjustGsriForType(m_saType);
    if (m_columns->isSingleLine() && m_columns->currentHeader())
        m_model->setFieldIDs(m_columns->currentHeader()->fieldIDs());

    TExtGetRecNos query;
    query.setWord(16, 0xFFFFFFFF);
    // For example, a display filter of 0x30 on job records without the trustee option becomes
    // 0x20; sorting upwards makes it 0x40000020, and bit 0x1 of the node's flags then clears 0x20
    // and leaves 0x40000000.
    uint32_t filter = m_settings.displayFilter;
    if (m_saType == uint32_t(CArchiveDescriptor::kJobType) && !(m_settings.userOptions & kTrusteeOption))
        filter &= ~kHiddenShownFilter;
    if (node.isSortUp())
        filter |= kAscendingQuery;
    if (node.addFlags() & 0x1)
        filter &= ~kReadItemsFilter;
    query.setWord(20, filter);

    auto descriptor = std::make_shared<CArchiveDescriptor>();
    descriptor->strArchivePath = node.archivePath();
    descriptor->saType = int32_t(m_saType);
    descriptor->account = account;
    // The lambda below holds its own copy of the node data, so it does not depend on how long the
    // caller's node lives.
    const CArchiveTreeCtrlData rights = node.copyBase();
    const std::optional<bool> decided = ArchiveTreeCtrlDataServer::rightsWithoutServer(rights, kReadRight, false);
    // At least 1, as it is a divisor. A viewport 600 high with rows of 20 gives 31: the extra row
    // covers one cut off at the lower edge.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    m_model->loadArchive(descriptor, query, m_settings.limit(), decided,
                         [rights](CAccount& s) { return ArchiveTreeCtrlDataServer::checkArchiveRights(rights, kReadRight, &s); },
                         size_t(viewport()->height() / rowHeight + 1));
}

// ---- Rows ---------------------------------------------------------------------------------------------------

void CMessageGrid::addNewItemWithRecord(uint32_t position) { m_model->addPositions({position}); }

void CMessageGrid::addNewItemJobWithRecord(uint32_t position) { m_model->addJobPositions({position}); }

namespace {

// A job that records a TV programme (state bits 2, kind 5 with the programme's document type, and
// no calendar entry).
bool IsTvRecordingJob(const TSendRec& job)
{
    return (job.Status() & 0x3) == 0x2 && !(job.Flags() & (SR_FLAG_EXT_DOC_TYPE_10 | SR_FLAG_CALENDAR))
           && job.Kind() == SR_KIND_EXTENDED
           && (job._ExtDocType() & 0xF0) == SR_EXT_TV_PROGRAM;
}

}  // namespace

// Reads the job numbers again, keeps the TV recording jobs and hands them to the model to
// reconcile its rows. It applies only to the special layout with an archive loaded. When it gives
// up, done is called with false, provided the caller gave one.
void CMessageGrid::rereadJobs(std::function<void(bool)> done)
{
    if (m_DisplayType != GridDisplayType::SpecialLayout || !m_model->descriptor()) {
        if (done)
            done(false);
        return;
    }
    // Jobs behind the hidden filter bit are asked for whatever the settings say.
    const uint32_t filter = m_settings.displayFilter | kHiddenShownFilter;
    const uint32_t limit = m_settings.limit();
    using Jobs = std::vector<CMessageGridModel::JobState>;
    QPointer<CMessageGrid> self(this);
    // Noted before the work starts, so that the result can be told from one for a folder opened in
    // the meantime.
    const int generation = m_model->generation();
    const bool started = m_model->loader().run<Jobs>(
        CMessageGridLoader::kRowsPriority,
        [filter, limit](CAccount& session) {
            CUIntArray numbers;
            session.records().getArchiveDatRecNos(QString(), numbers, filter, 0, limit, CArchiveDescriptor::kJobType);
            Jobs kept;
            for (uint32_t i = 0; i < numbers.count(); ++i) {
                const uint32_t n = numbers.objectAtIndex(i);
                TSendRec job;
                // A number of -1 is passed over before any read, and a record that cannot be read
                // is left out of the result.
                if (int32_t(n) == -1 || !session.records().getSystemRecord(CArchiveDescriptor::kJobType, int32_t(n), job.bytes(),
                                                                 uint32_t(TSendRec::kSize)))
                    continue;
                if (IsTvRecordingJob(job))
                    kept.push_back({n, job.StatusTime()});
            }
            return kept;
        },
        [self, generation, done](Jobs kept) {
            // Another folder since: its rows are not these jobs' business.
            if (!self || self->m_model->generation() != generation) {
                if (done)
                    done(false);
                return;
            }
            self->m_model->reconcileJobRows(std::move(kept), done);
        },
        [done] {
            if (done)
                done(false);
        });
    if (!started && done)
        done(false);
}

void CMessageGrid::addNewItemsWithPositions(const std::vector<uint32_t>& positions)
{
    if (m_saType != uint32_t(CArchiveDescriptor::kItemType) || positions.empty())
        return;
    // A record named new again was written again (an entry's parts are stored one after the other,
    // each announced): the row the first notice made is read anew, not kept as it was then.
    std::vector<MessageRowPtr> again;
    // Gathered before addPositions, so that positions new in this call are not mistaken for
    // repeats. A repeat may be hidden by a filter or still arriving, hence the second look-up.
    for (const uint32_t p : positions) {
        if (!m_model->hasPosition(p))
            continue;
        MessageRowPtr known = getItemWithPosition(p, 1, QString());
        if (!known)
            known = hiddenItemWithPosition(p, QString());
        if (known)
            again.push_back(known);
    }
    m_model->addPositions(positions);
    if (!again.empty())
        m_model->updateRows(again);
}

void CMessageGrid::deleteItemAtIndex(int index) { m_model->removeShownAt(index); }

void CMessageGrid::deleteItemWithRecord(uint32_t position) { m_model->removePosition(position); }

void CMessageGrid::deleteItems(const std::vector<MessageRowPtr>& rows)
{
    // Removal by position still finds the right record after earlier removals have shifted the row
    // indexes.
    for (const MessageRowPtr& row : rows)
        if (row)
            m_model->removePosition(row->getPosition());
}

void CMessageGrid::deleteAllItems() { m_model->clear(); }

void CMessageGrid::updateItem(const MessageRowPtr& row)
{
    if (row)
        m_model->updateRows({row});
}

void CMessageGrid::updateItems(const std::vector<MessageRowPtr>& rows) { m_model->updateRows(rows); }

// A row not yet loaded is requested and returned all the same, so callers cannot take its data for
// granted. Where the model has no row, the result is null.
MessageRowPtr CMessageGrid::loadItem(int index)
{
    MessageRowPtr row = m_model->rowAt(index);
    if (row && !row->isLoaded())
        m_model->requestRows(index, index);
    return row;
}

// The current row is preferred, but only if it is selected, since the two can differ, as after a
// Ctrl-click that deselects it. Otherwise the first row Qt lists is taken; with no selection the
// result is null.
MessageRowPtr CMessageGrid::copySelectedItem()
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row()))
        return loadItem(current.row());
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : loadItem(rows.first().row());
}

// Unlike loadItem, this asks for no loading, so the row may still be without its data.
MessageRowPtr CMessageGrid::copyItemWithRecordRetained(uint32_t position) const
{
    const int at = m_model->indexOfPosition(position);
    return at < 0 ? nullptr : m_model->rowAt(at);
}

// The value of how decides what the number means: 0 is a row index, 1 a record position in the
// given archive, and other values find nothing. The search by position covers shown rows only.
MessageRowPtr CMessageGrid::getItemWithPosition(uint32_t positionOrIndex, int how, const QString& archive)
{
    if (how == 0)
        return loadItem(int(positionOrIndex));
    if (how != 1)
        return nullptr;
    const QString path = pathOr(archive);
    for (const MessageRowPtr& row : m_model->shownRows())
        if (row->isItemEqual(path, positionOrIndex))
            return row;
    return nullptr;
}

// Finds a row that the model holds but does not show. Rows still arriving come first; without a
// filter no others count as hidden, so the walk over all rows is spared.
MessageRowPtr CMessageGrid::hiddenItemWithPosition(uint32_t position, const QString& archive) const
{
    const QString path = pathOr(archive);
    if (MessageRowPtr arriving = m_model->arrivingRow(position, path))
        return arriving;
    if (!m_model->sortFilter().filter())
        return nullptr;
    for (const MessageRowPtr& row : m_model->allRows())
        if (row->isItemEqual(path, position) && m_model->indexOfRow(row.get()) < 0)
            return row;
    return nullptr;
}

void CMessageGrid::recordChanged(uint32_t position, const QString& archive)
{
    m_model->recordChanged(position, pathOr(archive));
}

// A null string stands for the open archive, while an empty one that is not null is passed on as
// it is. Before the first setArchive there is no archive data, and null stays null.
QString CMessageGrid::pathOr(const QString& archive) const
{
    return archive.isNull() && m_ArchiveData ? m_ArchiveData->archivePath() : archive;
}

uint32_t CMessageGrid::positionToIndex(uint32_t position, const QString& archive) const
{
    const int at = m_model->indexOfPosition(position, archive);
    return at < 0 ? kNotFound : uint32_t(at);
}

void CMessageGrid::getSelectedItems(std::vector<MessageRowPtr>& rows) const
{
    // Qt promises no order for the selected rows, so they are sorted from top to bottom; the
    // result is added to whatever the caller's vector already holds.
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : selected)
        if (MessageRowPtr row = m_model->rowAt(i.row()))
            rows.push_back(row);
}

void CMessageGrid::selectFirstItem()
{
    clearSelection();
    if (m_model->rowCount() > 0) {
        selectRow(0);
        scrollTo(m_model->index(0, 0));
    }
}

void CMessageGrid::search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t)
{
    // The fields searched come from the header in use; the fixed list stands in when there is
    // none.
    const CMessageGridHeaderInfo* header = m_columns->currentHeader();
    m_model->sortFilter().setFilter(std::move(search), header ? header->arrQuickFinder() : std::vector<uint32_t>{1, 7, 5});
}

std::shared_ptr<const CQuickFinderSearch> CMessageGrid::filter() const { return m_model->sortFilter().filter(); }

void CMessageGrid::sort(int32_t column, bool ascending)
{
    // With fewer than two rows there is nothing to order, unless record numbers are still to come;
    // then the order is set for the rows that follow.
    if (m_model->rowCount() < 2 && m_model->allNumbersKnown())
        return;
    m_model->sortFilter().sortBy(column, ascending);
}

// ---- Input -----------------------------------------------------------------------------------------------------

void CMessageGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right press on a row that is not selected selects it alone; on a selected row the
        // selection stays as it is.
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) {
            if (!selectionModel()->isRowSelected(at.row()))
                selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // NoUpdate moves the current row without touching the selection, so copySelectedItem
            // returns the row under the pointer. The base class is left out, as its own press
            // handling could change the selection.
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void CMessageGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_requests->runContextMenu(event->globalPos()))
        QTableView::contextMenuEvent(event);
}

void CMessageGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (indexAt(event->position().toPoint()).isValid())
        m_requests->onTableViewDoubleClick();
}

void CMessageGrid::keyPressEvent(QKeyEvent* event)
{
    // Return opens the selected row as a double click does, as lists on the desktop do.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is let through; with Ctrl, Shift
    // or Alt held the key goes to Qt.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && selectionModel()->hasSelection()) {
        m_requests->onTableViewDoubleClick();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CMessageGrid::startDrag(Qt::DropActions)
{
    QPointer<CMessageGrid> self(this);
    // The data comes through a callback, so the grid may be gone or the button released by then;
    // owned frees the data on that early return. Otherwise release hands it to the QDrag, which
    // takes it over.
    m_requests->newDragData([self](QMimeData* data) {
        std::unique_ptr<QMimeData> owned(data);
        // A drag starts only while the button that began it is still held.
        if (!self || !owned || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            return;
        auto* drag = new QDrag(self);
        drag->setMimeData(owned.release());
        ModalLoop::runDrag(drag, RecordDrag::dropActionsFromOperations(RecordDrag::kAllInside));
    });
}

// ---- Geometry -----------------------------------------------------------------------------------------------------

void CMessageGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // Qt lays the view out while it is being built, before its parts are there.
    if (m_columns)
        m_columns->placeCorner();
}

void CMessageGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Run after Qt's own handling, so that the corner is placed for the new size.
    updateGeometries();
}
