#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/ClientContentViews/MessageGridMultilineCell.h"
#include "Client/ClientContentViews/MessageGridRequests.h"
#include "Client/ClientContentViews/MessageGridSingleLineHeader.h"
#include "Client/ClientContentViews/MessageGridSinglelineCell.h"
#include "Common/Notification.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>

namespace {

constexpr uint32_t kReadRight = 64;
constexpr uint32_t kHiddenShownFilter = 0x10;
constexpr uint32_t kReadItemsFilter = 0x20;
constexpr uint32_t kAscendingQuery = 0x40000000;
constexpr uint32_t kTrusteeOption = 0x4;
constexpr uint32_t kLayoutFlags = 0xF0;
constexpr int kSpecialInBox = 2;
constexpr int kSpecialOutBox = 3;
constexpr int kSpecialPublicAddresses = 118;

}  // namespace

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
    : QTableView(parent), m_model(new CMessageGridModel(this)), m_headerView(new CMessageGridHeaderView(this)),
      m_requests(std::make_unique<CMessageGridRequests>(*this))
{
    setObjectName(QStringLiteral("messagegrid"));
    setModel(m_model);
    setHorizontalHeader(m_headerView);
    m_headerView->setFixedHeight(0);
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
    connect(m_headerView, &QHeaderView::sectionClicked, this, &CMessageGrid::didClickTableColumn);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMessageGrid::selectionDidChange);
    connect(m_model, &CMessageGridModel::modelReset, this, [this] {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMessageGrid::selectionDidChange,
                Qt::UniqueConnection);
    });
    connect(m_model, &CMessageGridModel::sortFinished, this, &CMessageGrid::onSortFinished);
    m_model->setJobFieldIDs(multiLineFields(uint32_t(CArchiveDescriptor::kJobType)));
    connect(m_model, &CMessageGridModel::archiveOpened, this, [this](bool readable) {
        // The compact list keeps the order the user chose for it.
        if (readable && m_compactSort && !m_IsSingleLine && m_CurrentHeader)
            m_model->sortBy(*m_compactSort, m_CurrentHeader->sortAscending());
    });
    // Preview texts are announced on the preview worker's thread: only a redraw is asked for here.
    QPointer<CMessageGrid> self(this);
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
    initSingleLineUsage();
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

// ---- Layouts ---------------------------------------------------------------------------------------------

void CMessageGrid::initSingleLineUsage()
{
    m_IsSingleLine = true;
    verticalHeader()->setDefaultSectionSize(kSingleLineHeight);
    verticalHeader()->setMinimumSectionSize(kSingleLineHeight);
    setAlternatingRowColors(true);
    m_headerView->setStretchLastSection(false);
    setItemDelegate(new CMessageGridSinglelineCell(this));
    if (!m_corner) {
        m_corner = new CMessageGridSingleLineHeader(this);
        m_corner->hide();
    }
}

void CMessageGrid::initMultiLineUsage()
{
    m_IsSingleLine = false;
    m_headerView->setFixedHeight(0);
    m_headerView->hide();
    if (m_corner)
        m_corner->hide();
    verticalHeader()->setMinimumSectionSize(kMultiLineJobHeight);
    verticalHeader()->setDefaultSectionSize(kMultiLineHeight);
    setAlternatingRowColors(false);
    setItemDelegate(new CMessageGridMultilineCell(this));
    CMessageGridModel::Column column;
    column.headerKey = QStringLiteral("messagegrid:multi");
    m_model->setColumns({column});
    m_headerView->setStretchLastSection(true);
    m_model->setFieldIDs(multiLineFields(m_saType));
}

void CMessageGrid::setHeader(CMessageGridHeaderInfo* header)
{
    m_CurrentHeader = header;
    m_model->setHeader(header);
}

void CMessageGrid::resetColumns()
{
    if (!m_IsSingleLine)
        return;
    m_headerView->show();
    m_headerView->setFixedHeight(CMessageGridHeaderView::kHeight);
    if (!m_CurrentHeader)
        return;
    std::vector<CMessageGridModel::Column> columns;
    for (const CMessageGridHeaderInfoItem* row : m_CurrentHeader->shownColumns()) {
        CMessageGridModel::Column c;
        c.subItem = row->subItem;
        c.index = row->index;
        c.width = row->width;
        c.flags = row->flags | (row->subItem != 7 ? 0x800 : 0);
        c.alignment = row->alignment;
        c.headerKey = QString::fromLatin1(row->headerKey);
        c.headerImage = row->headerImage;
        columns.push_back(c);
    }
    m_model->setColumns(columns);
    for (int i = 0; i < int(columns.size()); ++i)
        m_headerView->resizeSection(i, columns[size_t(i)].width);
    m_headerView->setSortColumn(-1, true);
    m_CurrentHeader->initMappings();
    m_model->setFieldIDs(m_CurrentHeader->fieldIDs());
    updateGeometries();
}

void CMessageGrid::transferHeaderState()
{
    if (!m_CurrentHeader)
        return;
    if (m_IsSingleLine && m_model->columnCount() > 0) {
        for (CMessageGridHeaderInfoItem& row : m_CurrentHeader->infoItem())
            if (!row.isTerminator())
                row.position = -1;
        for (int logical = 0; logical < m_model->columnCount(); ++logical) {
            const int32_t subItem = m_model->columns()[size_t(logical)].subItem;
            if (CMessageGridHeaderInfoItem* row = m_CurrentHeader->rowForSubItem(subItem)) {
                row->position = m_headerView->visualIndex(logical);
                row->width = m_headerView->sectionSize(logical);
            }
        }
    }
    m_CurrentHeader->save();
}

void CMessageGrid::saveHeader()
{
    if (m_CurrentHeader)
        m_CurrentHeader->save();
}

void CMessageGrid::saveLayout()
{
    if (m_CurrentHeader)
        transferHeaderState();
}

void CMessageGrid::adjustRowHeightForType(uint32_t type)
{
    if (!m_IsSingleLine)
        verticalHeader()->setDefaultSectionSize(type == CArchiveDescriptor::kJobType ? kMultiLineJobHeight : kMultiLineHeight);
}

std::vector<uint32_t> CMessageGrid::multiLineFields(uint32_t type) const
{
    std::vector<uint32_t> fields = {0x2C140000, 0x10030000};
    if (type == uint32_t(CArchiveDescriptor::kJobType))
        fields.insert(fields.end(), {0x10020000, 0x10010000, 0x100C0000, 0x240F0200, 0x10050000, 0x30190000, 0x0C160000,
                                     0x10040000, 0x100B0000, 0x10060000, 0x181D0068, 0x201F000C});
    else
        fields.insert(fields.end(), {0x240F3700, 0x10010000, 0x240F3800, 0x10020000, 0x100C0000});
    fields.insert(fields.end(), {0x1C1E002F, 0});
    return fields;
}

void CMessageGrid::adjustGsriForType(uint32_t type)
{
    if (!m_IsSingleLine)
        m_model->setFieldIDs(multiLineFields(type));
}

// ---- Loading an archive ---------------------------------------------------------------------------------

void CMessageGrid::setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType)
{
    CAccount* account = session();
    m_settings = m_fixedSettings.value_or(MessageListSettings::fromApplication());
    if (account && !m_fixedSettings) {
        m_settings.userId = account->getUserID();
        m_settings.userOptions = account->getUserOptions();
    }
    m_model->setSettings(m_settings);

    uint32_t type = (flags & kJobListFlag) ? GridDisplayType::JobList : displayType;
    if (type == GridDisplayType::SpecialLayout) {
        uint32_t addInfo = 0;
        matchArchivePath(node.archivePath(), flags, addInfo);
    } else if (type == GridDisplayType::Archive && account) {
        const auto is = [&](int special) {
            const QString path = account->specialArchive(SpecialArchive(special));
            return !path.isEmpty() && path.compare(node.archivePath(), Qt::CaseInsensitive) == 0;
        };
        type = is(kSpecialInBox) ? GridDisplayType::InBox
               : is(kSpecialOutBox) ? GridDisplayType::OutBox
               : is(kSpecialPublicAddresses) ? GridDisplayType::PublicAddresses
                                             : GridDisplayType::Archive;
    }
    CMessageGridHeaderInfo* archives = MessageGridHeaderSet(HeaderIndex::Archives);
    if (type != GridDisplayType::SpecialLayout) {
        if (type != m_DisplayType || (type == 0 && m_DisplayType == 0 && m_CurrentHeader != archives) || !m_CurrentHeader) {
            transferHeaderState();
            setHeader(MessageGridHeaderSet(HeaderIndexForDisplayType(type)));
            resetColumns();
        } else {
            transferHeaderState();
            m_headerView->setSortColumn(-1, true);
        }
    }
    m_ArchiveData = node.copyBase();
    m_saType = (flags & kJobRecords) ? uint32_t(CArchiveDescriptor::kJobType) : uint32_t(CArchiveDescriptor::kItemType);
    m_ArchiveFlags = flags;
    m_DisplayType = type;
    adjustRowHeightForType(m_saType);
    adjustGsriForType(m_saType);
    if (m_IsSingleLine && m_CurrentHeader)
        m_model->setFieldIDs(m_CurrentHeader->fieldIDs());

    TExtGetRecNos query;
    query.setWord(16, 0xFFFFFFFF);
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
    const CArchiveTreeCtrlData rights = node.copyBase();
    const std::optional<bool> decided = rights.rightsWithoutServer(kReadRight, false);
    m_model->loadArchive(descriptor, query, m_settings.limit(), decided,
                         [rights](CAccount& s) { return rights.checkArchiveRights(kReadRight, &s); });
}

bool CMessageGrid::matchArchivePath(const QString& path, uint32_t& archiveFlags, uint32_t& addInfo)
{
    if (!m_IsSingleLine)
        return false;
    CAccount* account = session();
    const auto row = MatchArchivePath(path, [account](uint32_t special) {
        return account ? account->specialArchive(SpecialArchive(special)) : QString();
    });
    if (!row)
        return false;
    archiveFlags = row->archiveFlags | kLayoutFlags;
    addInfo = row->addInfo;
    transferHeaderState();
    setHeader(MessageGridHeaderSet(row->headerIndex));
    resetColumns();
    return true;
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

void CMessageGrid::rereadJobs(std::function<void(bool)> done)
{
    if (m_DisplayType != GridDisplayType::SpecialLayout || !m_model->descriptor()) {
        if (done)
            done(false);
        return;
    }
    const uint32_t filter = m_settings.displayFilter | kHiddenShownFilter;
    const uint32_t limit = m_settings.limit();
    using Jobs = std::vector<CMessageGridModel::JobState>;
    QPointer<CMessageGrid> self(this);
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
    if (m_saType == uint32_t(CArchiveDescriptor::kItemType) && !positions.empty())
        m_model->addPositions(positions);
}

void CMessageGrid::deleteItemAtIndex(int index) { m_model->removeShownAt(index); }

void CMessageGrid::deleteItemWithRecord(uint32_t position) { m_model->removePosition(position); }

void CMessageGrid::deleteItems(const std::vector<MessageRowPtr>& rows)
{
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

MessageRowPtr CMessageGrid::loadItem(int index)
{
    MessageRowPtr row = m_model->rowAt(index);
    if (row && !row->isLoaded())
        m_model->requestRows(index, index);
    return row;
}

MessageRowPtr CMessageGrid::copySelectedItem()
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row()))
        return loadItem(current.row());
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : loadItem(rows.first().row());
}

MessageRowPtr CMessageGrid::copyItemWithRecordRetained(uint32_t position) const
{
    const int at = m_model->indexOfPosition(position);
    return at < 0 ? nullptr : m_model->rowAt(at);
}

MessageRowPtr CMessageGrid::getItemWithPosition(uint32_t positionOrIndex, int how, const QString& archive)
{
    if (how == 0)
        return loadItem(int(positionOrIndex));
    if (how != 1)
        return nullptr;
    const QString path = archive.isNull() && m_ArchiveData ? m_ArchiveData->archivePath() : archive;
    for (const MessageRowPtr& row : m_model->shownRows())
        if (row->isItemEqual(path, positionOrIndex))
            return row;
    return nullptr;
}

uint32_t CMessageGrid::positionToIndex(uint32_t position, const QString& archive) const
{
    const int at = m_model->indexOfPosition(position, archive);
    return at < 0 ? kNotFound : uint32_t(at);
}

void CMessageGrid::getSelectedItems(std::vector<MessageRowPtr>& rows) const
{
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
    m_model->setFilter(std::move(search), m_CurrentHeader ? m_CurrentHeader->arrQuickFinder() : std::vector<uint32_t>{1, 7, 5});
}

void CMessageGrid::setFilterItems(std::vector<uint32_t> columns)
{
    if (m_CurrentHeader)
        m_CurrentHeader->setArrQuickFinder(std::move(columns));
}

void CMessageGrid::sort(int32_t column, bool ascending)
{
    if (m_model->rowCount() < 2 && m_model->allNumbersKnown())
        return;
    m_model->sortBy(column, ascending);
}

// ---- Titles and sorting ----------------------------------------------------------------------------------------

void CMessageGrid::didClickTableColumn(int section)
{
    if (!m_CurrentHeader || section < 0 || size_t(section) >= m_model->columns().size())
        return;
    const int32_t subItem = m_model->columns()[size_t(section)].subItem;
    m_CurrentHeader->clickSortColumn(subItem);
    const bool ascending = m_CurrentHeader->sortAscending();
    m_headerView->setSortColumn(section, ascending);
    m_rowSelectedBeforeSort = copySelectedItem();
    sort(subItem, ascending);
}

void CMessageGrid::sortByColumn(int32_t subItem)
{
    if (!m_CurrentHeader)
        return;
    m_CurrentHeader->clickSortColumn(subItem);
    if (!m_IsSingleLine)
        m_compactSort = subItem;
    m_rowSelectedBeforeSort = copySelectedItem();
    sort(subItem, m_CurrentHeader->sortAscending());
}

void CMessageGrid::onSortFinished()
{
    const MessageRowPtr row = std::exchange(m_rowSelectedBeforeSort, nullptr);
    if (!row)
        return;
    const int at = m_model->indexOfRow(row.get());
    if (at < 0)
        return;
    clearSelection();
    selectRow(at);
    scrollTo(m_model->index(at, 0));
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

void CMessageGrid::startDrag(Qt::DropActions)
{
    QPointer<CMessageGrid> self(this);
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
    if (!m_corner)
        return;
    const QScrollBar* bar = verticalScrollBar();
    const bool show = m_IsSingleLine && m_headerView->isVisible() && m_headerView->height() > 0 && bar->isVisible();
    if (show) {
        const int left = viewport()->geometry().right() + 1;
        m_corner->setGeometry(left, frameWidth(), bar->width(), m_headerView->height());
        m_corner->raise();
    }
    m_corner->setVisible(show);
}

void CMessageGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateGeometries();
}
